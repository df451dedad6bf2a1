/*
 * Drives a note window's reminder controls in both forms, the chip with its menu and the
 * inspector's buttons, and checks the texts they show and the reminders that are stored. A choice
 * runs from a menu entry or button through NoteReminderModel to an in-memory organizer, or to an
 * exception when a test asks for one. Locale, zone and clock are pinned, so due texts such as "Wed
 * 9:00 AM" stay fixed. An email must be recorded in the organizer before its reminder can be set,
 * and the event loop has to run after an action before the view is read.
 */
#include "NoteViewFixture.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SystemAlerting.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Calendar/CalendarHandOff.h"
#include "Notes/Reminders/NoteReminderModel.h"
#include "Notes/Views/ReminderControls.h"
#include "ServiceCallsAtOnce.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

using namespace vantel;
using namespace vantel::test;
using namespace std::chrono_literals;

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);
// One hour ahead of UTC in December, so 08:00Z reads as 09:00 in the expected texts.
const QTimeZone berlin("Europe/Berlin");

// ICU puts a narrow no-break space before the day period; the texts compare on plain ones.
QString plain(QString text) {
    // The parameter is a copy, so replacing in place leaves the caller's string alone.
    return text.replace(QChar(0x202F), QLatin1Char(' '));
}

// The trailing Z in the literals makes the parsed time UTC, so the result doesn't depend on the
// zone of the machine running the tests.
FollowUpTime at(const char* isoUtc) {
    return FollowUpTime(
        std::chrono::milliseconds(QDateTime::fromString(isoUtc, Qt::ISODate).toMSecsSinceEpoch()));
}

class NoteReminders : public NoteViewFixture {
protected:
    NoteReminders() {
        QLocale::setDefault(us);
        // Tuesday 2026-12-15, 14:00 in Berlin.
        clock.setNow(
            Clock::WallTime(std::chrono::milliseconds(at("2026-12-15T13:00:00Z").time_since_epoch())));
    }
    // The default locale is shared by the whole process; without this, later tests in the same
    // binary would format with the US one.
    ~NoteReminders() override { QLocale::setDefault(QLocale::system()); }

    // The inspector preference is written before the view is built, so the window opens in the
    // wanted form.
    NoteEditorView& makeReminderView(QSize size, bool inspector = false) {
        preferences->defaults().set(NoteEditorView::showsInspectorKey, inspector);
        NoteEditorView::Options options;
        options.reminder = &reminder;
        options.zone = berlin;
        return makeView(std::move(options), {}, size);
    }
    // The organiser learns about the email, as the thread recorder does once it is saved.
    void know(const QString& name) {
        // Writes straight to the organizer, past the reminder model, so the failing switch has no
        // effect on it.
        organizer.record(identityOf(name), MessageLabel{name, std::nullopt, std::nullopt},
                         CompanyIdentity{QStringLiteral("acme.com"), QStringLiteral("Acme"), std::nullopt},
                         {});
    }
    // Handling one event can queue another, so a single pass could leave the view half updated.
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Runs the action of the first entry with this title, as a click on it would. It returns right
    // after the action, so the loop never continues over entries the action may have changed. A
    // missing title fails the test without stopping it.
    void choose(const QString& title) {
        for (const MenuEntry& entry : view->chipReminderMenu()->menuEntries())
            if (entry.title == title) {
                entry.action();
                settle();
                return;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
    }
    // Dividers become "-", so one list comparison covers both the order and the grouping of the
    // menu.
    QStringList menuTitles() const {
        QStringList titles;
        for (const MenuEntry& entry : view->chipReminderMenu()->menuEntries())
            titles << (entry.kind == MenuEntry::Kind::divider ? QStringLiteral("-") : entry.title);
        return titles;
    }
    QString chipText() const { return plain(view->chipReminderMenu()->text()); }

    // The declaration order matters from here on: direct is built from the organizer, and the
    // reminder's caller uses both failing and direct.
    InMemoryOrganizer organizer{clock};
    // Read at the time of each call, so a test can flip it between two clicks on the same view.
    bool failing = false;
    ServiceCalls<EmailFollowUpServing> direct = atOnce<EmailFollowUpServing>(organizer);
    NoteReminderModel reminder{[this](std::function<void(EmailFollowUpServing&)> body) {
        // The real body is dropped and a throwing one takes its place on the same path, so the
        // model meets the error where a store error would arise and the organizer keeps what it
        // had.
        if (failing) return direct([](EmailFollowUpServing&) { throw std::runtime_error("disk full"); });
        return direct(std::move(body));
    }};
};

}  // namespace

// Needs no window. The flag picks the follow-up wording, the chip shortens the weekday that the
// inspector writes out, and the spoken value gives the full date.
TEST(ReminderTexts, ChipInspectorAndSpokenForms) {
    const FollowUpTime wednesday = at("2026-12-16T08:00:00Z");  // 09:00 in Berlin
    EXPECT_EQ(ReminderTexts::chipLabel(std::nullopt, false, berlin, us), "Remind Me");
    EXPECT_EQ(plain(ReminderTexts::chipLabel(wednesday, false, berlin, us)), "Wed 9:00 AM");
    EXPECT_EQ(plain(ReminderTexts::chipLabel(wednesday, true, berlin, us)), "No reply by Wed 9:00 AM");
    EXPECT_EQ(plain(ReminderTexts::inspectorLabel(wednesday, false, berlin, us)), "Wednesday 9:00 AM");
    EXPECT_EQ(plain(ReminderTexts::inspectorLabel(wednesday, true, berlin, us)),
              "If no reply by Wednesday 9:00 AM");
    EXPECT_EQ(ReminderTexts::spokenValue(std::nullopt, berlin, us), "Not set");
    // spokenValue takes no follow-up flag, so a plain reminder and a wait for a reply are read out
    // in the same way.
    EXPECT_EQ(plain(ReminderTexts::spokenValue(wednesday, berlin, us)), "Set for Dec 16, 2026, 9:00 AM");
    // A 24-hour locale writes no day period.
    EXPECT_EQ(ReminderTexts::chipLabel(wednesday, false, berlin, QLocale(QLocale::German, QLocale::Germany)),
              "Mi., 09:00");
}

// Covers the way from unavailable to available within one view: recording the email changes
// nothing on screen by itself, and the save of the note is what brings the new load.
TEST_F(NoteReminders, AnUnknownEmailSaysWhyAndSavingItsFirstNoteMakesItAvailable) {
    makeReminderView({640, 560});
    select("a");
    settle();
    ASSERT_NE(view->chipReminderMenu(), nullptr);
    EXPECT_TRUE(view->chipReminderMenu()->isVisibleTo(view.get())) << "the chip row holds the reminder alone";
    EXPECT_FALSE(view->chipReminderMenu()->isEnabled());
    EXPECT_EQ(view->chipReminderMenu()->toolTip(), ReminderTexts::unavailable);
    EXPECT_EQ(view->inspectorSections(), QStringList{"Remind Me"});
    // isVisibleTo asks whether the caption would show if the buttons did, so the check works while
    // the inspector is closed.
    EXPECT_TRUE(
        view->inspectorReminderButtons()->unavailableText()->isVisibleTo(view->inspectorReminderButtons()));

    // Recorded before the autosave fires, so the load that follows the save finds the email.
    know("a");
    type("Call back");
    advance(1s);  // the autosave: the displayed session now has a note, and the load runs again
    settle();
    EXPECT_TRUE(reminder.isAvailable());
    EXPECT_TRUE(view->chipReminderMenu()->isEnabled());
    EXPECT_EQ(view->chipReminderMenu()->toolTip(), ReminderTexts::availableTip);
    EXPECT_FALSE(
        view->inspectorReminderButtons()->unavailableText()->isVisibleTo(view->inspectorReminderButtons()));
}

// Follows one email through a chain of states: unset, each menu choice in turn, cleared from the
// inspector, and set again there. Later checks build on what the earlier steps left behind.
TEST_F(NoteReminders, ChoicesSetFollowUpAndClearTheShownEmailsReminder) {
    know("a");
    makeReminderView({640, 560});
    showNote("a", "A's note");
    settle();
    ReminderMenuButton* chip = view->chipReminderMenu();
    EXPECT_EQ(chipText(), "Remind Me");
    EXPECT_EQ(chip->symbol(), "bell");
    EXPECT_EQ(chip->accessibleName(), "Remind Me");
    EXPECT_EQ(chip->accessibleValue(), "Not set");
    EXPECT_EQ(menuTitles(),
              (QStringList{"Tomorrow Morning", "In 3 Days", "Next Week", "-", "If No Reply in 3 Days"}));

    struct Case {
        QString item;
        QString chip;
    };
    // From Tuesday 14:00: Wednesday, Friday, the next Monday, all at 09:00.
    for (const Case& c : std::vector<Case>{{"Tomorrow Morning", "Wed 9:00 AM"},
                                           {"In 3 Days", "Fri 9:00 AM"},
                                           {"Next Week", "Mon 9:00 AM"},
                                           {"If No Reply in 3 Days", "No reply by Fri 9:00 AM"}}) {
        // The cases share one view and one email, so each choice replaces the reminder of the case
        // before it. The last one leaves a follow-up for the checks below.
        SCOPED_TRACE(c.item.toStdString());
        choose(c.item);
        EXPECT_EQ(chipText(), c.chip);
    }
    EXPECT_EQ(chip->symbol(), "bell.fill");
    EXPECT_EQ(plain(chip->accessibleName()), "Remind Me, No reply by Fri 9:00 AM");
    EXPECT_EQ(plain(chip->accessibleValue()), "Set for Dec 18, 2026, 9:00 AM");
    // The first five titles are the ones compared above, divider included; what follows them
    // appears once a reminder is set.
    EXPECT_EQ(menuTitles().mid(5), (QStringList{"-", "Clear Reminder"}));
    // Copied now because the organizer is asked about this email again after the reminder is
    // cleared.
    const QUuid email = *reminder.emailID();
    // Four choices leave a single reminder, since they replace each other. The assertion stops the
    // test before the next line indexes an empty list.
    ASSERT_EQ(organizer.emailReminders().size(), 1u);
    EXPECT_EQ(organizer.emailReminders()[0].schedule.status, TrackerStatus::waiting);
    // Three days from Tuesday the 15th is Friday the 18th, the same day the chip names.
    EXPECT_EQ(organizer.emailDueDay(email), "2026-12-18");

    preferences->defaults().set(NoteEditorView::showsInspectorKey, true);
    view->resize(900, 560);
    settle();
    ReminderButtons* buttons = view->inspectorReminderButtons();
    // isVisible rather than isVisibleTo: the buttons must really be on screen before they are
    // clicked.
    ASSERT_TRUE(buttons->isVisible());
    EXPECT_EQ(plain(buttons->reminderText()->text()), "If no reply by Friday 9:00 AM");
    buttons->clearButton()->click();
    settle();
    EXPECT_EQ(reminder.remindAt(), std::nullopt);
    EXPECT_FALSE(reminder.waitsForReply());
    EXPECT_EQ(organizer.emailDueDay(email), std::nullopt) << "clearing a follow-up ends the wait";
    EXPECT_FALSE(buttons->reminderRow()->isVisibleTo(buttons));
    // The inspector's shorter title leads to the same time as the menu's "Tomorrow Morning",
    // Wednesday at 09:00.
    buttons->button("Tomorrow")->click();
    settle();
    EXPECT_EQ(plain(buttons->reminderText()->text()), "Wednesday 9:00 AM");
}

// With the inspector open the chip is hidden, so a count of one shows that the hidden form doesn't
// repeat the announcement.
TEST_F(NoteReminders, AFailureShowsAndIsSpokenOnceByTheFormOnScreen) {
    know("a");
    makeReminderView({900, 560}, true);
    showNote("a", "A's note");
    settle();
    ReminderButtons* buttons = view->inspectorReminderButtons();
    ASSERT_TRUE(buttons->isVisible());
    EXPECT_FALSE(view->chipReminderMenu()->isVisible());
    // Drops what was spoken while the note opened, so the counts below start at the click.
    announcer.clear();
    failing = true;
    buttons->button("In 3 Days")->click();
    settle();
    EXPECT_TRUE(reminder.failed());
    EXPECT_TRUE(buttons->failureText()->isVisibleTo(buttons));
    EXPECT_EQ(announcer.texts().count(ReminderTexts::failure), 1);

    failing = false;
    buttons->button("In 3 Days")->click();
    settle();
    EXPECT_FALSE(buttons->failureText()->isVisibleTo(buttons));
    EXPECT_EQ(announcer.texts().count(ReminderTexts::failure), 1) << "the failure going away is not spoken";
}

// Both emails are recorded, so the controls can't be disabled for want of a record; the unfinished
// switch is the remaining cause.
TEST_F(NoteReminders, ControlsAreDisabledWhileTheEditorSwitches) {
    know("a");
    know("b");
    makeReminderView({640, 560});
    showNote("a", "A's note");
    settle();
    ASSERT_TRUE(view->chipReminderMenu()->isEnabled());
    // Holds back the store's answers, which keeps the switch to "b" half done until releaseAll().
    store.hold = true;
    select("b");
    settle();
    ASSERT_TRUE(model.isSwitching());
    EXPECT_FALSE(view->chipReminderMenu()->isEnabled());
    // isEnabledTo also counts disabled parents up to the view, so it doesn't matter whether the
    // button or a container around it was disabled.
    EXPECT_FALSE(view->inspectorReminderButtons()->button("Tomorrow")->isEnabledTo(view.get()));
    store.releaseAll();
    settle();
    EXPECT_TRUE(view->chipReminderMenu()->isEnabled());
}

// Screenshots for people to look at: the chip unset, set and as a follow-up; the
// inspector with the failure text and the unavailable caption.
TEST_F(NoteReminders, Snapshots) {
    ViewSnapshot::pinFont();
    makeReminderView({640, 400});
    // With motion reduced, no picture catches a fade half-way.
    KitEnvironment::setReducesMotion(view.get(), true);
    auto snap = [&](const QString& name, QSize size) {
        settle();
        // A missing file has size 0, so this catches a failed save; the picture's content is not
        // compared.
        EXPECT_GT(QFileInfo(ViewSnapshot::save(*view, name, size)).size(), 0);
    };
    select("unknown");
    snap("reminder-chip-unavailable", {640, 400});
    preferences->defaults().set(NoteEditorView::showsInspectorKey, true);
    snap("reminder-inspector-unavailable", {900, 400});
    preferences->defaults().set(NoteEditorView::showsInspectorKey, false);

    know("a");
    showNote("a", "Ask about the start date");
    snap("reminder-chip-unset", {640, 400});
    choose("Tomorrow Morning");
    snap("reminder-chip-set", {640, 400});
    choose("If No Reply in 3 Days");
    snap("reminder-chip-no-reply", {640, 400});
    preferences->defaults().set(NoteEditorView::showsInspectorKey, true);
    // Set only after the two choices above have succeeded, so the failure is drawn while the
    // organizer still holds the follow-up.
    failing = true;
    view->inspectorReminderButtons()->button("Next Week")->click();
    snap("reminder-inspector-failure", {900, 400});
}

// "Add Line to Calendar…" hands over the caret's line; the alerts it asks, as shown.
TEST_F(NoteReminders, AddLineToCalendarHandsOverTheCaretsLineAndItsAlertsAreDrawn) {
    QStringList lines;
    NoteEditorView::Options options;
    options.calendarLine = [&lines](const QString& line) { lines << line; };
    makeView(std::move(options), {}, {480, 400});
    showNote("a", "Prep notes\nInterview Tuesday 3pm\nBring the portfolio");
    MarkdownTextView* text = view->editor()->textView();
    // "Prep notes" and its line break take 11 characters, so offset 15 falls inside "Interview" on
    // the second line. Length 0 makes it a caret, not a selection.
    text->setSelectedRange({15, 0});
    text->addLineToCalendar();
    EXPECT_EQ(lines, QStringList{"Interview Tuesday 3pm"});

    ViewSnapshot::pinFont();
    // Runs from the pinned 14:00 to 15:00 in Berlin, so the question's text is the same on each
    // run.
    const CalendarEvent event{QStringLiteral("Interview"), clock.now(), clock.now() + 1h, false};
    for (const auto& [name, alert] : std::vector<std::pair<QString, Alert>>{
             {"calendar-alert-question", CalendarHandOff::question(event, berlin, us)},
             {"calendar-alert-no-date", CalendarHandOff::noDate()},
             {"calendar-alert-write-failed", CalendarHandOff::writeFailed()}}) {
        auto box = SystemAlerting::box(alert, nullptr);
        box->show();
        settle();
        EXPECT_GT(QFileInfo(ViewSnapshot::save(*box, name, {})).size(), 0);
    }
}
