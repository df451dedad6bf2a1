/*
 * Drives the organizer's widgets as a user would, by typed keys, clicks and menu actions, and
 * checks their texts, their accessibility values and what reaches the store. Data goes into an
 * in-memory store, a model loads it when an email is shown, and the widgets read that model. So a
 * test that changes the store directly has to show the subject again before the widgets can
 * reflect it. Actions may finish asynchronously, which is why many of them are followed by
 * settle() before the result is read.
 */
#include "OrganizerViewFixture.h"

#include "Appearance/Views/InlineNotice.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelSheet.h"
#include "Notes/Organizer/DueDay.h"
#include "Notes/Organizer/Views/ChainMenuButton.h"
#include "Notes/Organizer/Views/DueDateSheet.h"
#include "Notes/Organizer/Views/FlowLayout.h"
#include "Notes/Organizer/Views/NamePromptView.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Notes/Organizer/Views/TagStatusBar.h"
#include "ViewSnapshot/SheetBounds.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorosignal.h>

using namespace vantel;
using namespace vantel::testing;
using Lines = std::vector<std::string>;

namespace {

// Runs a fixed three passes, so that work posted during one pass can run in the next. It doesn't
// wait for anything that needs more time than that.
[[maybe_unused]] void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Reports exactly the size it was given, so the layout's arithmetic can be checked to the pixel
// without fonts or styles playing a part.
class Box : public QWidget {
public:
    explicit Box(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

}  // namespace

// --- Flow layout ---

TEST(FlowLayoutTest, WrapsTopAlignedAndReportsItsWidestLine) {
    struct Case {
        const char* name;
        std::vector<QSize> sizes;
        // None means that no width limits the line.
        std::optional<int> width;
        QSize expected;
        std::vector<QPoint> origins;
    };
    // The spacing is 8. In the worked example two boxes take 40 + 8 + 40 = 88, and a third would
    // need 136, more than 100, so it wraps to y = 20 + 8 = 28 and the total height is 48. A box
    // wider than the limit keeps its width, and the reported width grows with it to 150.
    const std::vector<Case> cases{
        {"no children", {}, 100, {0, 0}, {}},
        {"worked example", {{40, 20}, {40, 20}, {40, 20}}, 100, {88, 48}, {{0, 0}, {48, 0}, {0, 28}}},
        {"too wide: alone, unshrunk", {{30, 20}, {150, 20}}, 100, {150, 48}, {{0, 0}, {0, 28}}},
        {"no width: one line",
         {{40, 20}, {40, 20}, {40, 20}},
         std::nullopt,
         {136, 20},
         {{0, 0}, {48, 0}, {96, 0}}},
        {"tops align", {{20, 20}, {20, 30}}, 100, {48, 30}, {{0, 0}, {28, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* flow = new FlowLayout(8, &host);
        for (QSize size : c.sizes) flow->addWidget(new Box(size));
        EXPECT_EQ(flow->sizeFor(c.width), c.expected);
        // With no width given, 1000 is ample for the 136 that the single line needs, so nothing
        // wraps here either.
        const auto frames = flow->placements(QRect(0, 0, c.width.value_or(1000), 500));
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(frames.size(), c.origins.size());
        for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], QRect(c.origins[i], c.sizes[i]));
    }
}

// --- Name prompt ---

namespace {

// Supplies prompts whose submit handler is under the test's control: it records the text, can be
// held open to imitate slow work, and then returns the chosen answer.
struct PromptTest : ::testing::Test {
    RecordingAnnouncer announcer;
    std::vector<QString> submitted;
    // Empty means the submit succeeded and the prompt may close. A notice keeps it open and is
    // shown in it.
    std::optional<OrganizerNotice> answer;
    QPushButton gate;  // while `holding`, a submit waits for a click on it
    bool holding = false;

    std::unique_ptr<NamePromptView> prompt(NamePromptView::Kind kind = NamePromptView::Kind::name) {
        auto view = std::make_unique<NamePromptView>(
            "New list", "List name", "Create and Add", kind, QString(),
            [this](QString text) -> QCoro::Task<std::optional<OrganizerNotice>> {
                // Recorded before any waiting, so a held submit is already counted while the
                // prompt is still working.
                submitted.push_back(text);
                if (holding) co_await qCoro(&gate, &QPushButton::clicked);
                // Read after the wait, so the answer that counts is the one set when the gate is
                // clicked. The fixture has to outlive a held submit.
                co_return answer;
            },
            announcer);
        // Shown at once because isVisible() on a child, such as the notice, is false while its
        // window is hidden.
        view->show();
        return view;
    }
};

}  // namespace

TEST_F(PromptTest, ConfirmFollowsTheNameAndTitleRules) {
    struct Case {
        NamePromptView::Kind kind;
        QString text;
        bool valid;
    };
    // A name needs visible text, at most 80 characters and no control characters, though a tab
    // passes as spacing. A title only has to be more than blank in these rows: 501 characters are
    // accepted.
    const std::vector<Case> cases{
        {NamePromptView::Kind::name, "", false},
        {NamePromptView::Kind::name, "   ", false},
        {NamePromptView::Kind::name, "  two   words  ", true},
        {NamePromptView::Kind::name, QString(80, 'a'), true},
        {NamePromptView::Kind::name, QString(81, 'a'), false},
        {NamePromptView::Kind::name, "two\twords", true},
        {NamePromptView::Kind::name, QString("bell") + QChar(0x07), false},
        {NamePromptView::Kind::title, " \n  ", false},
        {NamePromptView::Kind::title, QString(500, 'x') + "!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto view = prompt(c.kind);
        view->field()->setText(c.text);
        EXPECT_EQ(view->sheet()->primaryButton()->isEnabled(), c.valid);
        // Return has to obey the same rule as the button, or a name the button refuses could be
        // submitted from the keyboard.
        QTest::keyClick(view->field(), Qt::Key_Return);
        EXPECT_EQ(submitted.size(), c.valid ? 1u : 0u);
        // The list belongs to the fixture and would otherwise carry one row's submit into the next
        // row's count.
        submitted.clear();
    }
}

TEST_F(PromptTest, ReturnTwiceWhileWorkingSubmitsOnceAsTyped) {
    // Holds the first submit open, so the second Return and the click arrive while it is still
    // running and must be ignored.
    holding = true;
    answer = OrganizerNotice::nameTaken;
    auto view = prompt();
    QSignalSpy finished(view.get(), &NamePromptView::finished);
    view->field()->setText("  Job   hunt ");
    QTest::keyClick(view->field(), Qt::Key_Return);
    QTest::keyClick(view->field(), Qt::Key_Return);
    view->sheet()->primaryButton()->click();
    // The prompt passes the text on exactly as typed. It judges the name with the spaces put aside
    // but doesn't tidy it.
    EXPECT_EQ(submitted, std::vector<QString>{"  Job   hunt "});
    EXPECT_TRUE(view->isWorking());
    EXPECT_FALSE(view->sheet()->primaryButton()->isEnabled());
    // Cancel stays available while the work runs, so a slow store can't trap the user in the
    // prompt.
    EXPECT_TRUE(view->sheet()->cancelButton()->isEnabled());

    // Lets the held submit go on to its nameTaken answer. The prompt must then stay open with the
    // text untouched, so the user can correct it.
    gate.click();
    settle();
    EXPECT_FALSE(view->isWorking());
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(view->problemView()->isVisible());
    EXPECT_EQ(view->problemView()->kind(), InlineNotice::Kind::attention);
    EXPECT_EQ(view->problemView()->text(), text(OrganizerNotice::nameTaken));
    EXPECT_EQ(view->text(), "  Job   hunt ");
    // Any edit makes the refusal out of date, so the first typed key hides it.
    QTest::keyClick(view->field(), Qt::Key_S);
    EXPECT_FALSE(view->problemView()->isVisible());
}

TEST_F(PromptTest, FailureShowsAsAnErrorAndNoNoticeCloses) {
    answer = OrganizerNotice::failure;
    auto view = prompt();
    QSignalSpy finished(view.get(), &NamePromptView::finished);
    view->field()->setText("Job hunt");
    // The handler doesn't suspend while holding is false, so the outcome can be read straight
    // after go(), without settle().
    view->go();
    EXPECT_EQ(view->problemView()->kind(), InlineNotice::Kind::error);
    EXPECT_EQ(finished.count(), 0);
    // With no notice to return, the same prompt now succeeds and closes.
    answer.reset();
    view->go();
    EXPECT_EQ(finished.count(), 1);
    // The third call must be ignored: only the failed submit and the successful one are counted.
    view->go();
    EXPECT_EQ(submitted.size(), 2u) << "a closed prompt submits nothing more";
    QTest::keyClick(view->field(), Qt::Key_Escape);
    auto other = prompt();
    QSignalSpy cancelled(other.get(), &NamePromptView::finished);
    // Escape emits the same finished signal as a successful submit, so the signal alone doesn't
    // tell the two apart.
    QTest::keyClick(other->field(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
}

// --- List menu button ---

namespace {

struct ListMenuTest : OrganizerViewTest {
    // Has to run before showEmail() if the model is to find the list when it loads. The email goes
    // in with an empty label.
    ChainRecord list(const QString& name, bool withEmail) {
        ChainRecord chain = store.createChain(name, std::nullopt);
        if (withEmail) store.addItem(chain.id, email, {});
        return chain;
    }
};

}  // namespace

TEST_F(ListMenuTest, MenuAndLabelFollowTheEmailsLists) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, bool>> lists;  // name, holds the email
        // In these lines "-" is a separator, "[x]" and "[ ]" are lists with and without the email,
        // and braces hold a submenu's entries, parted by "|".
        Lines menu;
        QString label;
        QString symbol;
    };
    // The label counts only the lists that hold the email, so three of four reads "In 3 lists".
    // The removal submenu offers just those three and is left out when there are none.
    const std::vector<Case> cases{
        {"no list", {}, {"~You have no lists yet", "-", "New List…"}, "Add to List", "link"},
        {"in one",
         {{"Job hunt", true}},
         {"[x] Job hunt", "-", "New List…", "Remove from…{Job hunt}"},
         "In 1 list",
         "link.circle.fill"},
        {"in three of four",
         {{"A", true}, {"B", false}, {"C", true}, {"D", true}},
         {"[x] A", "[ ] B", "[x] C", "[x] D", "-", "New List…", "Remove from…{A|C|D}"},
         "In 3 lists",
         "link.circle.fill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the contents of the same store object, so no list from the row before is left
        // when the model loads.
        store = InMemoryOrganizer(clock);
        for (const auto& [name, holds] : c.lists) list(name, holds);
        showEmail();
        ChainMenuButton button(model, true, announcer);
        EXPECT_EQ(describe(button.menuEntries()), c.menu);
        EXPECT_EQ(button.text(), c.label);
        EXPECT_EQ(button.symbol(), c.symbol);
        EXPECT_EQ(button.accessibleName(), c.label);
        // The visible label already tells the membership and serves as the accessible name, so the
        // value stays empty to avoid saying it twice.
        EXPECT_EQ(button.accessibleValue(), "");
        EXPECT_EQ(button.opacity(), 1.0);
        EXPECT_EQ(button.toolTip(), "Add this message to a list");

        // Without a label the name is the fixed "Lists", and the membership moves into the
        // accessible value.
        ChainMenuButton icon(model, false, announcer);
        EXPECT_EQ(icon.text(), "");
        EXPECT_EQ(icon.accessibleName(), "Lists");
        EXPECT_EQ(icon.accessibleValue(), c.lists.empty() ? "Not in a list" : c.label);
    }
}

TEST_F(ListMenuTest, SuggestionsComeFirstAndItemsChangeMembership) {
    const ChainRecord jobs = list("Job hunt", false);
    const ChainRecord home = list("Home", true);
    // Another email of Ann's in "Job hunt" makes it a suggestion for this one.
    store.addItem(jobs.id, ResolvedIdentity{MessageIdentity::rfc("work", "<b@example.com>"), std::nullopt},
                  MessageLabel{"Earlier", "ann@example.com", std::nullopt});
    showEmail();
    ChainMenuButton button(model, true, announcer);
    EXPECT_EQ(describe(button.menuEntries()),
              (Lines{"Suggested: add to “Job hunt”", "-", "[x] Home", "[ ] Job hunt", "-", "New List…",
                     "Remove from…{Home}"}));

    // The action follows the state the entry was built with, so the menu is asked for again before
    // each step. Home was checked, so its action removes the email.
    entryTitled(button.menuEntries(), "Home").action();
    settle();
    EXPECT_FALSE(model.memberOf().contains(home.id)) << "a checked list removes the email";
    entryTitled(button.menuEntries(), "Job hunt").action();
    settle();
    EXPECT_TRUE(model.memberOf().contains(jobs.id)) << "an unchecked list adds it";
    EXPECT_EQ(button.text(), "In 1 list");
    EXPECT_EQ(describe(button.menuEntries()).front(), "[ ] Home") << "no suggestion once the email is in it";
}

TEST_F(ListMenuTest, UnavailableButtonIsDimmedAndSaysWhy) {
    struct Case {
        const char* name;
        bool withStore;
        std::optional<OrganizerSubject> subject;  // none: nothing shown
        QString reason;
    };
    OrganizerSubject fingerprint;
    // An identity made from a fingerprint has no Message-ID to refer to, so the store can't put
    // the email in a list.
    fingerprint.identity = ResolvedIdentity{MessageIdentity::fingerprint("work", "abc123"), std::nullopt};
    fingerprint.blockedReason = OrganizerSubject::fingerprintSentence();
    const std::vector<Case> cases{
        {"no email", true, std::nullopt, "Select a message in Mail Stand-in to use lists."},
        {"no store", false, std::nullopt,
         "Lists aren't available because the notes database couldn't be opened."},
        {"no Message-ID", true, fingerprint,
         "This note is matched without a Message-ID, so it can't be added to a list or given tags."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses a model of its own, because a missing store is expressed by a null caller, which
        // the fixture's model doesn't have.
        MessageOrganizerModel shown(c.withStore ? std::make_shared<DirectOrganizerCaller>(store) : nullptr);
        // Blocks until the asynchronous load is done. The rows without a subject skip it, so the
        // missing store is reported even when no email is shown.
        if (c.subject) QCoro::waitFor(shown.show(*c.subject));
        ChainMenuButton button(shown, true, announcer);
        // The whole menu is the one line that gives the reason. The same sentence is repeated in
        // the tooltip and, after "Unavailable.", for screen readers.
        EXPECT_EQ(describe(button.menuEntries()), Lines{"~" + c.reason.toStdString()});
        EXPECT_EQ(button.opacity(), 0.5);
        EXPECT_TRUE(button.isEnabled()) << "the menu still opens to say why";
        EXPECT_EQ(button.toolTip(), c.reason);
        EXPECT_EQ(button.accessibleValue(), "Unavailable. " + c.reason);
        EXPECT_EQ(button.accessibleDescription(), "Unavailable. " + c.reason);
    }
}

TEST_F(ListMenuTest, NewListPromptClosesOnceCreatedAndStaysOnATakenName) {
    list("Job hunt", false);
    showEmail();
    ChainMenuButton button(model, true, announcer);
    entryTitled(button.menuEntries(), "New List…").action();
    ASSERT_NE(button.prompt(), nullptr);
    // Differs from the existing "Job hunt" only in case, which still counts as taken.
    button.prompt()->field()->setText("job HUNT");
    button.prompt()->go();
    settle();
    ASSERT_NE(button.prompt(), nullptr);
    EXPECT_EQ(button.prompt()->problem(), OrganizerNotice::nameTaken);
    // An empty report is the passing result. It is taken while the notice is showing, because the
    // notice adds to what the sheet has to hold.
    EXPECT_EQ(SheetBounds::report(*button.prompt()->window()), "") << "with the refusal";

    button.prompt()->field()->setText("Interviews");
    button.prompt()->go();
    settle();
    // The pointer becomes null once the prompt is gone, so callers must ask for it afresh and not
    // keep it.
    EXPECT_EQ(button.prompt(), nullptr) << "the prompt's dialog closed and went";
    // Creating the list also puts the email in it: two lists exist now, but only the new one is
    // counted and checked.
    EXPECT_EQ(button.text(), "In 1 list");
    EXPECT_EQ(describe(button.menuEntries())[0], "[x] Interviews");
}

// --- Tags and status bar ---

namespace {

struct TagsBarTest : OrganizerViewTest {
    std::unique_ptr<TagStatusBar> bar(bool showsTracking = true) {
        return std::make_unique<TagStatusBar>(model, 12, showsTracking, announcer, clock, zone);
    }
    // Valid only while the subject has a saved note. After showEmail(false) there is no id to
    // read, so those tests must not call this.
    QUuid noteID() const { return *model.subject().noteID; }
};

// Keeps the bar's order, so a test that doesn't care about order has to sort the result first.
QStringList chipNames(const TagStatusBar& bar) {
    QStringList names;
    for (QWidget* chip : bar.chips()) names << chip->accessibleName();
    return names;
}

}  // namespace

TEST_F(TagsBarTest, AddTagMenuOffersTheTagsNotOnTheNote) {
    struct Case {
        const char* name;
        QStringList tags;
        QStringList attached;
        Lines menu;
    };
    const std::vector<Case> cases{
        {"no tags", {}, {}, {"New Tag…"}},
        {"all attached", {"A", "B"}, {"B", "A"}, {"New Tag…"}},
        {"two of three", {"A", "B", "C"}, {"B", "A"}, {"C", "-", "New Tag…"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store = InMemoryOrganizer(clock);
        showEmail();
        std::map<QString, QUuid> ids;
        for (const QString& name : c.tags) ids[name] = store.createTag(name, std::nullopt).id;
        for (const QString& name : c.attached) store.attachTag(ids[name], noteID());
        // The tags were created and attached after the model had loaded the email, so the same
        // subject is shown again to pick them up.
        QCoro::waitFor(model.show(model.subject()));
        auto b = bar();
        EXPECT_EQ(describe(b->addTagMenu()), c.menu);
        // Turns the model's ids back into names. The expected order is taken from the model, so
        // the test doesn't depend on whether B or A comes first.
        QStringList inNoteOrder;
        for (const QUuid& id : model.attachedTagIDs())
            for (const auto& [name, tagID] : ids)
                if (tagID == id) inNoteOrder << name;
        // Makes sure each attached tag was found. Otherwise two equally short lists would match
        // below and hide a lost tag.
        EXPECT_EQ(inNoteOrder.size(), c.attached.size());
        EXPECT_EQ(chipNames(*b), inNoteOrder) << "chips in the note's order";
    }
}

TEST_F(TagsBarTest, ChipsAttachAndDetachThroughTheModel) {
    showEmail();
    store.createTag("Urgent", std::nullopt);
    QCoro::waitFor(model.show(model.subject()));
    auto b = bar();
    // The bar was built before this action and isn't built again, so the chip can appear only if
    // the bar follows the model's changes.
    entryTitled(b->addTagMenu(), "Urgent").action();
    settle();
    ASSERT_EQ(chipNames(*b), QStringList{"Urgent"});
    auto* remove = b->chips()[0]->findChild<QToolButton*>();
    EXPECT_EQ(remove->accessibleName(), "Remove tag Urgent");
    EXPECT_EQ(remove->toolTip(), "Remove the tag “Urgent”");
    remove->click();
    settle();
    EXPECT_TRUE(b->chips().empty());
    // Checks the store as well, since a chip could vanish from the view while the tag stayed
    // attached.
    EXPECT_TRUE(store.organization(email).tagIDs.isEmpty());
}

TEST_F(TagsBarTest, StatusTextNeverCallsADoneNoteOverdue) {
    // Noon on a fixed day in the fixture's zone, so that "today", "tomorrow" and "overdue" don't
    // depend on when the test runs.
    const QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(12, 0), zone);
    auto status = [](TrackerStatus s, std::optional<QString> due) {
        return std::optional<NoteStatusRecord>(NoteStatusRecord{{}, s, std::move(due), {}});
    };
    struct Case {
        std::optional<NoteStatusRecord> status;
        QString text;
        QString symbol;
    };
    // Cuts off the first four characters, the length of "Due ", to leave only the wording of the
    // day. The status text puts its own words before it, and the expectation needn't spell out a
    // date format.
    const QString weekAgo = DueDay::label("2026-12-08", true, now, zone).mid(4);
    // Being overdue depends on the status as well as the day: a day past reads "Overdue since" for
    // an open note but plain "Due" for a done one. A stored text that isn't a day falls back to
    // "Due date" instead of failing.
    const std::vector<Case> cases{
        {std::nullopt, "Track", "checklist"},
        {status(TrackerStatus::waiting, std::nullopt), "Waiting", "clock"},
        {status(TrackerStatus::open, "2026-12-16"), "Open · Due tomorrow", "circle"},
        {status(TrackerStatus::open, "2026-12-15"), "Open · Due today", "circle"},
        {status(TrackerStatus::done, "2026-12-08"), "Done · Due " + weekAgo, "checkmark.circle.fill"},
        {status(TrackerStatus::open, "2026-12-14"),
         "Open · Overdue since " + DueDay::label("2026-12-14", true, now, zone).mid(4), "circle"},
        {status(TrackerStatus::open, "not a day"), "Open · Due date", "circle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TagStatusBar::statusText(c.status, now, zone), c.text);
        EXPECT_EQ(TagStatusBar::statusSymbol(c.status), c.symbol);
    }
}

TEST_F(TagsBarTest, StatusMenuMarksTheCurrentStatusAndKeepsTheDueDay) {
    showEmail();
    store.setStatus(TrackerStatus::waiting, "2026-12-20", noteID());
    QCoro::waitFor(model.show(model.subject()));
    auto b = bar();
    EXPECT_EQ(describe(b->statusMenu()),
              (Lines{"Open", "Waiting", "Done", "-", "Due Date…", "Stop Tracking"}));
    std::vector<QString> symbols;
    for (const MenuEntry& e : b->statusMenu()) symbols.push_back(e.symbol);
    // The current status shows a checkmark in place of its usual clock. The separator and the two
    // commands have no symbol.
    EXPECT_EQ(symbols, (std::vector<QString>{"circle", "checkmark", "checkmark.circle.fill", "", "", ""}));
    EXPECT_EQ(b->statusButton()->accessibleName(), "Tracker status");
    EXPECT_EQ(b->statusButton()->accessibleDescription(), b->statusText());

    // Choosing another status must hand the stored due day on, or the change from waiting to done
    // would lose it.
    entryTitled(b->statusMenu(), "Done").action();
    settle();
    ASSERT_TRUE(model.status());
    EXPECT_EQ(model.status()->status, TrackerStatus::done);
    EXPECT_EQ(model.status()->dueOn, "2026-12-20");
    entryTitled(b->statusMenu(), "Stop Tracking").action();
    settle();
    EXPECT_FALSE(model.status());
    EXPECT_EQ(b->statusButton()->text(), "Track");
    EXPECT_EQ(describe(b->statusMenu()).back(), "Due Date…") << "no Stop Tracking without a status";
    // A bar made without tracking has no status button at all, so users of statusButton() must
    // allow for null.
    EXPECT_EQ(bar(false)->statusButton(), nullptr);
}

// Tags and the status are the email's, so a message without a saved note takes them too.
TEST_F(TagsBarTest, WithoutASavedNoteTagsAndTheDueDayStillOpen) {
    showEmail(false);
    auto b = bar();
    b->show();
    EXPECT_EQ(b->addTagButton()->toolTip(), "Add a tag to this note");
    // What a screen reader says of the button is so without a note as well.
    EXPECT_EQ(b->addTagButton()->accessibleDescription(), "Tags belong to the email");
    // With no note saved, the new tag has to go to the email itself, and its chip must still
    // appear in the bar.
    entryTitled(b->addTagMenu(), "New Tag…").action();
    ASSERT_NE(b->tagPrompt(), nullptr);
    b->tagPrompt()->field()->setText("Urgent");
    b->tagPrompt()->go();
    settle();
    EXPECT_EQ(chipNames(*b), QStringList{"Urgent"});
    entryTitled(b->statusMenu(), "Due Date…").action();
    EXPECT_NE(b->dueSheet(), nullptr);
    // Neither action may leave the notice that a saved note is required.
    EXPECT_FALSE(model.notice());
}

TEST_F(TagsBarTest, TheNoticeRowShowsAndDismisses) {
    showEmail(false);
    auto b = bar();
    b->show();
    // The row follows the model directly: it is visible as soon as the notice is set, with no
    // settle() in between.
    model.setNotice(OrganizerNotice::noteRequired);
    ASSERT_TRUE(b->noticeRow()->isVisible());
    EXPECT_EQ(b->noticeView()->kind(), InlineNotice::Kind::attention);
    EXPECT_EQ(b->noticeView()->text(), text(OrganizerNotice::noteRequired));
    EXPECT_EQ(b->dismissButton()->accessibleName(), "Dismiss message");
    b->dismissButton()->click();
    EXPECT_FALSE(b->noticeRow()->isVisible());
    // Dismissing clears the notice in the model too. Hiding only the row would leave the two out
    // of step.
    EXPECT_FALSE(model.notice());
    model.setNotice(OrganizerNotice::failure);
    EXPECT_EQ(b->noticeView()->kind(), InlineNotice::Kind::error);
}

TEST_F(TagsBarTest, NewTagPromptClosesOnceTheTagExists) {
    showEmail();
    auto b = bar();
    b->startCreatingTag();
    ASSERT_NE(b->tagPrompt(), nullptr);
    b->tagPrompt()->field()->setText("Urgent");
    b->tagPrompt()->go();
    settle();
    EXPECT_EQ(b->tagPrompt(), nullptr);
    EXPECT_EQ(chipNames(*b), QStringList{"Urgent"});

    // A failed second step still reports the tag as made (the model's tests), so the
    // prompt closes: here the same email, later saved, takes the next tag.
    QCoro::waitFor(model.show(subjectOf(email, store.addNote(email.primary))));
    b->startCreatingTag();
    b->tagPrompt()->field()->setText("Later");
    b->tagPrompt()->go();
    settle();
    EXPECT_EQ(b->tagPrompt(), nullptr);
    QStringList chips = chipNames(*b);
    // Sorted because this test is about both tags being present. Their order on the bar is checked
    // elsewhere.
    chips.sort();
    EXPECT_EQ(chips, (QStringList{"Later", "Urgent"}));
}

// --- Due date sheet ---

TEST_F(TagsBarTest, TheDueDateSheetWithItsClearKeepsItsButtonsInside) {
    showEmail();
    // A status has to be stored and loaded before the sheet is built, because the Clear button
    // exists only when there is one.
    store.setStatus(TrackerStatus::waiting, QString("2026-12-20"), noteID());
    QCoro::waitFor(model.show(model.subject()));
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    auto* sheet = new DueDateSheet(model, announcer, clock, zone);
    ASSERT_NE(sheet->clearButton(), nullptr);
    // A QPointer becomes null by itself if the dialog is deleted, so it can't be left dangling.
    QPointer<QDialog> dialog = PresentedSheet::present(&owner, sheet);
    EXPECT_EQ(SheetBounds::report(*dialog), "");
    dialog->close();
    // Lets the closing finish while the owner, which the dialog was presented on, is still alive.
    settle();
}

TEST_F(TagsBarTest, DueDateSheetSetsClearsAndCancels) {
    showEmail();
    struct Case {
        const char* name;
        // The outer optional is empty when there is no status, the inner one when a status has no
        // day.
        std::optional<std::pair<TrackerStatus, std::optional<QString>>> stored;
        QDate opensOn;
        bool hasClear;
    };
    // The sheet opens on the stored day, or on the clock's present day, 2026-12-15, if there is
    // none. Clear is offered whenever a status exists, even one without a day.
    const std::vector<Case> cases{
        {"waiting with a day", std::pair{TrackerStatus::waiting, std::optional<QString>("2026-12-20")},
         QDate(2026, 12, 20), true},
        {"no status", std::nullopt, QDate(2026, 12, 15), false},
        {"done without a day", std::pair{TrackerStatus::done, std::optional<QString>()}, QDate(2026, 12, 15),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store and note, so the day set by the row before has to go first.
        store.clearStatus(noteID());
        if (c.stored) store.setStatus(c.stored->first, c.stored->second, noteID());
        QCoro::waitFor(model.show(model.subject()));
        // Setting a day on a note without a status starts tracking it as open. An existing status
        // is kept.
        const TrackerStatus kept = c.stored ? c.stored->first : TrackerStatus::open;

        DueDateSheet cancelled(model, announcer, clock, zone);
        QSignalSpy cancelledSpy(&cancelled, &DueDateSheet::finished);
        EXPECT_EQ(cancelled.date(), c.opensOn);
        EXPECT_EQ(cancelled.clearButton() != nullptr, c.hasClear);
        // The date is changed first, so that Escape has something to discard. The model must still
        // hold the stored day afterwards.
        cancelled.setDate(QDate(2027, 1, 4));
        QTest::keyClick(cancelled.sheet(), Qt::Key_Escape);
        EXPECT_EQ(cancelledSpy.count(), 1);
        EXPECT_EQ(model.status() ? model.status()->dueOn : std::nullopt,
                  c.stored ? c.stored->second : std::nullopt);

        DueDateSheet setting(model, announcer, clock, zone);
        QSignalSpy setSpy(&setting, &DueDateSheet::finished);
        setting.setDate(QDate(2027, 1, 4));
        QTest::keyClick(setting.sheet(), Qt::Key_Return);
        settle();
        EXPECT_EQ(setSpy.count(), 1);
        ASSERT_TRUE(model.status());
        EXPECT_EQ(model.status()->status, kept);
        EXPECT_EQ(model.status()->dueOn, "2027-01-04");

        // Built after the day has been set, so even the row that began without a status now has a
        // Clear button.
        DueDateSheet clearing(model, announcer, clock, zone);
        QSignalSpy clearSpy(&clearing, &DueDateSheet::finished);
        ASSERT_NE(clearing.clearButton(), nullptr);
        clearing.clearButton()->click();
        settle();
        EXPECT_EQ(clearSpy.count(), 1);
        ASSERT_TRUE(model.status());
        EXPECT_EQ(model.status()->status, kept);
        // Clear removes only the day. The note stays tracked under the same status.
        EXPECT_EQ(model.status()->dueOn, std::nullopt);
    }
}

TEST_F(TagsBarTest, DueDateSheetOpensOnItsCalendarWhereArrowsMoveTheDayAndReturnSetsIt) {
    showEmail();
    QCoro::waitFor(model.show(model.subject()));
    DueDateSheet sheet(model, announcer, clock, zone);
    QSignalSpy setSpy(&sheet, &DueDateSheet::finished);
    sheet.show();
    // The application's focus widget belongs to the active window, so the sheet has to be made
    // active before the focus is read.
    QApplication::setActiveWindow(&sheet);
    settle();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The calendar may pass the focus to one of its own children, so a descendant of the picker
    // counts as well.
    ASSERT_TRUE(focus == sheet.picker() || sheet.picker()->isAncestorOf(focus))
        << focus->metaObject()->className();
    const QDate opened = sheet.date();
    // Keys go to the widget that really has the focus, not to the sheet, so the test follows the
    // path of a user's keyboard.
    QTest::keyClick(focus, Qt::Key_Right);
    EXPECT_EQ(sheet.date(), opened.addDays(1));
    // Return has to reach the sheet's own confirmation from inside the calendar. If the calendar
    // kept the key to itself, no day would be set.
    QTest::keyClick(focus, Qt::Key_Return);
    settle();
    EXPECT_EQ(setSpy.count(), 1);
    ASSERT_TRUE(model.status());
    EXPECT_EQ(model.status()->dueOn, opened.addDays(1).toString(Qt::ISODate));
}

// Screenshots for people to look at: the name prompt with a notice, the due date sheet.
TEST_F(TagsBarTest, Snapshots) {
    // Done before the views are built, so that both pictures use the same font.
    ViewSnapshot::pinFont();
    showEmail();
    store.setStatus(TrackerStatus::waiting, "2026-12-20", noteID());
    QCoro::waitFor(model.show(model.subject()));
    auto b = bar();
    b->startCreatingTag();
    ASSERT_NE(b->tagPrompt(), nullptr);
    // Created in the store only after the prompt has opened. Submitting "urgent" then clashes with
    // it, since case is ignored, and the prompt stays open with the notice that the picture should
    // show.
    store.createTag("Urgent", std::nullopt);
    b->tagPrompt()->field()->setText("urgent");
    b->tagPrompt()->go();
    settle();
    ASSERT_NE(b->tagPrompt(), nullptr);
    // Checks only that a picture was written and isn't empty. How it looks is left to the person
    // viewing it.
    EXPECT_GT(QFileInfo(ViewSnapshot::save(*b->tagPrompt(), "organizer-name-prompt-notice")).size(), 0);
    DueDateSheet sheet(model, announcer, clock, zone);
    EXPECT_GT(QFileInfo(ViewSnapshot::save(sheet, "organizer-due-date-sheet")).size(), 0);
}

TEST_F(TagsBarTest, ChipsAreOutlinedOnlyUnderIncreasedContrast) {
    showEmail();
    const TagRecord tag = store.createTag("A rather long tag name that stays on one line", std::nullopt);
    store.attachTag(tag.id, noteID());
    QCoro::waitFor(model.show(model.subject()));
    // Builds a new bar for each setting, so nothing from one appearance can carry over into the
    // other measurement.
    auto edgeInk = [&](bool contrast) {
        auto b = bar();
        KitEnvironment::setAppearance(b.get(), ThemeAppearance{false, contrast});
        // The picture itself is thrown away. Rendering the bar at a known size first lays out its
        // chips, so the chip's height and pixels can then be measured.
        ViewSnapshot::render(*b, {600, 80});
        QWidget* chip = b->chips().at(0);
        EXPECT_LE(chip->height(), 30) << "one line";
        const QImage image = ViewSnapshot::render(*chip);
        // The middle of the top edge: the capsule's fill, plus the outline when asked for.
        return qGray(image.pixel(image.width() / 2, 0));
    };
    // Grey values run from 0 for black to 255 for white, so the outlined edge must be more than 60
    // steps darker than the plain one. The margin keeps a slight difference in rendering from
    // passing as an outline.
    EXPECT_LT(edgeInk(true) + 60, edgeInk(false));
}
