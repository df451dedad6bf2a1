// The status label, inline notice, delayed progress and reading question.
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/VantelStyle.h"
#include "Doubles/ManualTimers.h"
#include "Notes/Views/DelayedProgress.h"
#include "Notes/Views/InlineNotice.h"
#include "Notes/Views/NoteStatusLabel.h"
#include "Notes/Views/ReadingQuestion.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

using Case = NoteStatus::Case;
// A fixed zone and locale keep the expected times and dates the same on every machine.
const QTimeZone utc = QTimeZone::utc();
const QLocale english(QLocale::English, QLocale::UnitedStates);

Clock::WallTime blockAt(const char* iso) {
    return Clock::WallTime(
        std::chrono::milliseconds(QDateTime::fromString(iso, Qt::ISODate).toMSecsSinceEpoch()));
}

// Only the two failure states carry an error. Its text, "locked", lets a test show that the label
// does not repeat it.
NoteStatus of(Case which, std::optional<Clock::WallTime> savedAt = {}) {
    std::optional<NoteStoreError> error;
    if (which == Case::failed || which == Case::deleteFailed) error = NoteStoreError::database(5, "locked");
    return {which, savedAt, error};
}

TEST(NoteWindowStatusLabel, TextsAndIndicatorOfEveryStatus) {
    // The first saved row falls on this same day and shows the time alone. The second is eight
    // days older and shows its date as well.
    const Clock::WallTime now = blockAt("2026-03-10T15:00:00Z");
    struct Row {
        NoteStatus status;
        QString visible;
        QString full;
        QString symbol;  // empty: the spinner
    };
    const std::vector<Row> rows = {
        {of(Case::saved, blockAt("2026-03-10T09:41:00Z")), "9:41 AM", "Saved 9:41 AM", "checkmark.circle"},
        {of(Case::saved, blockAt("2026-03-02T09:41:00Z")), "Mar 2, 2026, 9:41 AM",
         "Saved Mar 2, 2026, 9:41 AM", "checkmark.circle"},
        {of(Case::failed), "Couldn't save", "Couldn't save", "exclamationmark.triangle.fill"},
        {of(Case::deleteFailed), "Couldn't delete", "Couldn't delete", "exclamationmark.triangle.fill"},
        {of(Case::new_), "New note", "New note", "square.and.pencil"},
        {of(Case::edited), "Edited", "Edited", "pencil.circle"},
        {of(Case::saving), "Saving…", "Saving…", ""},
        {of(Case::deleting), "Deleting…", "Deleting…", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.full.toStdString());
        // The locale's own spaces (narrow no-break before AM) are plain ones here.
        auto plain = [](QString s) { return s.replace(QChar(0x202F), ' ').replace(QChar(0x00A0), ' '); };
        // The visible text drops the word "Saved", which only the full text carries; for the other
        // states the two are the same.
        EXPECT_EQ(plain(NoteStatusLabel::visibleText(row.status, now, utc, english)), row.visible);
        EXPECT_EQ(plain(NoteStatusLabel::fullText(row.status, now, utc, english)), row.full);
        EXPECT_EQ(NoteStatusLabel::symbol(row.status), row.symbol);
    }
}

TEST(NoteWindowStatusLabel, ShowsFailuresInRedWithoutTheErrorSentence) {
    ManualClock clock;
    NoteStatusLabel label(clock);
    label.setStatus(of(Case::failed));
    ViewSnapshot::render(label, {220, 24});
    EXPECT_EQ(label.shownText(), "Couldn't save");
    EXPECT_EQ(label.toolTip(), "Couldn't save");
    EXPECT_EQ(label.accessibleName(), "Couldn't save");
    EXPECT_FALSE(label.showsSpinner());
    EXPECT_FALSE(label.accessibleName().contains("locked"));

    // The same label moves on from a failure, so the spinner and the text must both replace what
    // was shown before.
    label.setStatus(of(Case::saving));
    EXPECT_TRUE(label.showsSpinner());
    EXPECT_EQ(label.shownText(), "Saving…");
}

TEST(NoteWindowInlineNotice, FillBorderAndSpokenText) {
    struct Row {
        InlineNotice::Kind kind;
        ThemeAppearance appearance;
        double fill;
        double border;
    };
    // The border follows the second flag alone: 0.8 when it is set, 0.35 when not. An attention
    // fill reaches 0.6 only with the first flag clear and the second set.
    const std::vector<Row> rows = {
        {InlineNotice::Kind::error, {false, true}, 0.18, 0.8},
        {InlineNotice::Kind::error, {true, true}, 0.18, 0.8},
        {InlineNotice::Kind::error, {false, false}, 0.1, 0.35},
        {InlineNotice::Kind::attention, {false, true}, 0.6, 0.8},
        {InlineNotice::Kind::attention, {true, true}, 0.35, 0.8},
        {InlineNotice::Kind::attention, {false, false}, 0.35, 0.35},
        {InlineNotice::Kind::attention, {true, false}, 0.35, 0.35},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(row.kind) << row.appearance.dark
                                        << row.appearance.increasedContrast);
        // The tolerance leaves room for an alpha rounded to eight bits: 0.35 would become 89/255,
        // about 0.349.
        EXPECT_NEAR(InlineNotice::fill(row.kind, row.appearance).alphaF(), row.fill, 0.005);
        EXPECT_NEAR(InlineNotice::border(row.kind, row.appearance).alphaF(), row.border, 0.005);
    }
    // rgb() leaves the alpha out, so this compares the hue of a faint fill with that of the solid
    // error colour.
    EXPECT_EQ(InlineNotice::fill(InlineNotice::Kind::error, {}).rgb(), VantelStyle::error().rgb());
    InlineNotice notice(InlineNotice::Kind::error, "Your note couldn't be saved.");
    EXPECT_EQ(notice.accessibleName(), "Problem: Your note couldn't be saved.");
    // The spoken prefix belongs to the kind, so a change of kind has to renew it together with the
    // sentence.
    notice.setNotice(InlineNotice::Kind::attention, "Mail Stand-in isn't open.");
    EXPECT_EQ(notice.accessibleName(), "Notice: Mail Stand-in isn't open.");
}

TEST(NoteWindowInlineNotice, LongSentenceWrapsAndTheBoxGrows) {
    const QString sentence =
        "Mail Stand-in didn't give this message a reliable ID, so this note is matched by the message's "
        "other "
        "details. "
        "That is a less certain match.";
    InlineNotice notice(InlineNotice::Kind::attention, sentence);
    const int wide = notice.heightForWidth(1200);
    const int narrow = notice.heightForWidth(240);
    // At a fifth of the width the sentence needs several lines. Asking for more than double the
    // height rules out a box that grows by a token amount.
    EXPECT_GT(narrow, wide * 2);
    // Wrapping is a matter of layout: no line breaks enter the text itself.
    EXPECT_EQ(notice.text(), sentence);
}

TEST(NoteWindowDelayedProgress, AppearsOnlyAfterAQuarterSecond) {
    ManualTimers timers;
    // Declared after the timers, so the host and the progress views it owns are destroyed while
    // the timers still exist.
    QWidget host;
    auto* dimming = new DelayedProgress("Loading note", true, timers, &host);
    auto* plain = new DelayedProgress("Loading note", false, timers, &host);
    host.resize(300, 200);
    host.show();
    // One millisecond short of the delay; the next step makes it exactly 250 and reveals both
    // views.
    timers.advance(249ms);
    EXPECT_FALSE(dimming->isRevealed());
    EXPECT_TRUE(dimming->spinner()->isHidden());
    timers.advance(1ms);
    EXPECT_TRUE(dimming->isRevealed());
    EXPECT_TRUE(plain->isRevealed());
    EXPECT_FALSE(dimming->spinner()->isHidden());
    // The view that does not dim takes only the spinner's own size, not the host's 300 by 200.
    EXPECT_EQ(plain->size(), plain->spinner()->sizeHint());
    EXPECT_EQ(plain->accessibleName(), "Loading note");

    // One removed before its time leaves nothing behind to fire.
    auto* early = new DelayedProgress("Loading note", false, timers, &host);
    // Showing it must not leave a timer behind once it is deleted. The two views above have
    // already fired, so a pending timer could only be this one's.
    early->show();
    delete early;
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(NoteWindowReadingQuestion, EachButtonRunsItsOwnAnswerAndTheTextWraps) {
    int allowed = 0, declined = 0;
    // The first callback answers Allow and the second Not Now.
    ReadingQuestion question([&] { ++allowed; }, [&] { ++declined; });
    ViewSnapshot::render(question, {560, 60});
    question.notNowButton()->click();
    // Both counters are compared after each click, so a button that ran the wrong answer, or both,
    // would show.
    EXPECT_EQ(std::pair(allowed, declined), std::pair(0, 1));
    question.allowButton()->click();
    EXPECT_EQ(std::pair(allowed, declined), std::pair(1, 1));
    EXPECT_EQ(question.allowButton()->text(), "Allow Reading");
    EXPECT_EQ(question.notNowButton()->text(), "Not Now");
    // The same text in a third of the width has to ask for more height.
    EXPECT_GT(question.heightForWidth(300), question.heightForWidth(900));
    EXPECT_EQ(ReadingQuestion::borderToken({false, true}), VantelTheme::Token::inkSecondary);
    EXPECT_EQ(ReadingQuestion::borderToken({true, false}), VantelTheme::Token::hairline);
}

}  // namespace
