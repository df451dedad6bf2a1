/*
 * Pins the wording the note editor shows when it can't show, save or delete a note, along with its
 * live status, the quit alert and its date texts. Most tests are tables: a reason or an error goes
 * in, and the returned text and flags are compared row by row. The model test instead drives the
 * fixture's model, store and timers through one note's life, so each of its steps depends on the
 * state the one before left. Locale, zone and current time are passed in where texts depend on
 * them, which keeps the results the same on every machine.
 */
#include "EditorFixture.h"
#include "Mail/ChosenThunderbird.h"
#include "Notes/Editor/EditorDateText.h"
#include "Notes/Editor/NoteStatus.h"
#include "Notes/Editor/QuitAlertContent.h"

namespace vantel::test {
namespace {

using Reason = NoteEditorModel::Unavailable;
using Severity = UnavailableContent::Severity;
using namespace std::chrono_literals;

TEST(NoteEditorStatusTest, PlaceholderOfEveryReason) {
    struct Row {
        Reason reason;
        const char* symbol;
        QString title;
        // Compared as a prefix, so a row can stop before the rest of a longer message.
        QString messageStart;
        Severity severity;
        bool progress;
    };
    // Severity sorts the rows: waiting for states that pass by themselves or with the user's next
    // step in the mail client, attention for a denied permission, an unreadable reply or an
    // uncertain match, and error for each storage failure. Values in a reason reach the text, as
    // ambiguous(2) gives "2 messages selected" and unreadableReply gives "(Error -3)". The last
    // two storage rows have no wording of their own and share one general text.
    const std::vector<Row> rows = {
        {Reason::of(Reason::Case::notStarted), "envelope", "Waiting for Mail Stand-in",
         "Select a message in Mail Stand-in to read or write its private note.", Severity::waiting, false},
        {Reason::of(Reason::Case::mailNotRunning), "moon.zzz", "Mail Stand-in isn't open",
         "Open Mail Stand-in and select a message. Vantel never opens it for you.", Severity::waiting, false},
        {Reason::of(Reason::Case::noSelection), "envelope", "No message selected",
         "Select a message in Mail Stand-in to read or write its private note.", Severity::waiting, false},
        {Reason::of(Reason::Case::permissionDenied), "lock", "Allow Vantel to read Mail Stand-in",
         "Vantel needs permission to see which message", Severity::attention, false},
        {Reason::of(Reason::Case::timedOut), "hourglass", "Mail Stand-in isn't responding",
         "Vantel will keep trying. Your notes are safe.", Severity::waiting, true},
        {Reason::ambiguous(2), "rectangle.stack", "2 messages selected", "With several messages selected",
         Severity::waiting, false},
        {Reason::providerError(MailAccess::unreadableReply), "exclamationmark.circle",
         "Couldn't read Mail Stand-in's selection", "Vantel will try again automatically. (Error -3)",
         Severity::attention, false},
        {Reason::identityIssue(IdentityIssue::noAccountContext()), "questionmark.circle",
         "No confident match for this message",
         "Mail Stand-in didn't say which account this message is in. Vantel won't guess, so no note is shown "
         "or saved "
         "for it.",
         Severity::attention, false},
        {Reason::identityIssue(IdentityIssue::insufficientFallbackData({"sender", "subject"})),
         "questionmark.circle", "No confident match for this message",
         "Mail Stand-in didn't give this message a Message-ID, and its other details aren't enough to "
         "identify it. "
         "Vantel "
         "won't guess",
         Severity::attention, false},
        {Reason::storage(NoteStoreError::unsupportedFutureSchema(9, 7)),
         "externaldrive.badge.exclamationmark", "Notes were saved by a newer Vantel",
         "Update Vantel to open them.", Severity::error, false},
        {Reason::storage(NoteStoreError::migrationFailed(4)), "externaldrive.badge.exclamationmark",
         "Notes couldn't be upgraded", "The upgrade was rolled back", Severity::error, false},
        {Reason::storage(NoteStoreError::corrupt()), "externaldrive.badge.exclamationmark",
         "Your notes file can't be read", "It failed an integrity check.", Severity::error, false},
        {Reason::storage(NoteStoreError::cannotPrepareStorage()), "externaldrive.badge.exclamationmark",
         "Vantel can't safely open its notes", "Vantel couldn't prepare the local notes database.",
         Severity::error, false},
        {Reason::storage(NoteStoreError::openLockTimedOut()), "externaldrive.badge.exclamationmark",
         "Notes are open in another copy of Vantel", "Quit the other copy", Severity::error, false},
        {Reason::storage(NoteStoreError::database(11, "disk image is malformed")),
         "externaldrive.badge.exclamationmark", "Notes aren't available right now",
         "Vantel will try again when you select another message.", Severity::error, false},
        {Reason::storage(NoteStoreError::contentTooLong(100000)), "externaldrive.badge.exclamationmark",
         "Notes aren't available right now", "Vantel will try again when you select another message.",
         Severity::error, false},
    };
    for (const Row& row : rows) {
        const UnavailableContent content = row.reason.content();
        // The rows share one set of expectations, so the title in the trace tells which of them
        // failed.
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_EQ(content.symbol, row.symbol);
        EXPECT_EQ(content.title, row.title);
        EXPECT_TRUE(content.message.startsWith(row.messageStart)) << content.message.toStdString();
        // One storage row carries the raw text "disk image is malformed". Database wording like
        // this must stay out of what the user reads.
        EXPECT_FALSE(content.message.contains("malformed"));
        EXPECT_EQ(content.severity, row.severity);
        EXPECT_EQ(content.showsProgress, row.progress);
        // A denied permission is the one reason here that the user can settle from the
        // placeholder, so it alone offers an action and two details. Every other row must have
        // neither.
        const bool permission = row.reason.which == Reason::Case::permissionDenied;
        EXPECT_EQ(content.action.has_value(), permission);
        EXPECT_EQ(content.details.size(), permission ? 2 : 0);
        EXPECT_FALSE(content.addToOutlook);
    }
}

TEST(NoteEditorStatusTest, PlaceholdersNameThunderbirdWhenItIsTheClient) {
    // The reasons take no client argument, so this object is what makes the texts name
    // Thunderbird. Its fields are changed further down to move from added, to switched off, to not
    // installed.
    ChosenThunderbird thunderbird;
    struct Row {
        Reason reason;
        QString title;
        QString messageStart;
    };
    // Prefixes again, this time only for reasons whose wording depends on the client. The
    // permission row differs most: access comes through an add-on, so its title asks the user to
    // add Vantel and not to allow it.
    const std::vector<Row> rows = {
        {Reason::of(Reason::Case::notStarted), "Waiting for Thunderbird", "Select a message in Thunderbird"},
        {Reason::of(Reason::Case::mailNotRunning), "Thunderbird isn't open",
         "Open Thunderbird and select a message."},
        {Reason::of(Reason::Case::timedOut), "Thunderbird isn't responding", "Vantel will keep trying."},
        {Reason::of(Reason::Case::mailStarting), "Thunderbird is starting",
         "Vantel follows the message you select as soon as Thunderbird is ready."},
        {Reason::of(Reason::Case::permissionDenied), "Add Vantel to Thunderbird",
         "Vantel sees the message you select in Thunderbird through its Vantel add-on"},
    };
    for (const Row& row : rows) {
        const UnavailableContent content = row.reason.content();
        EXPECT_EQ(content.title, row.title);
        EXPECT_TRUE(content.message.startsWith(row.messageStart)) << content.message.toStdString();
        // Automation is the macOS permission for controlling another app. Thunderbird is read
        // through the add-on, so naming that setting would send the user to the wrong place.
        EXPECT_FALSE(content.message.contains("Automation")) << row.title.toStdString();
        // Vantel opens Thunderbird for Open in Mail and message links.
        EXPECT_FALSE(content.message.contains("never opens it")) << row.title.toStdString();
    }
    const UnavailableContent addOn = Reason::of(Reason::Case::permissionDenied).content();
    // The same permissionDenied case offers a different step for this client, while the number of
    // details stays at two.
    EXPECT_EQ(addOn.action, UnavailableContent::Action::addToThunderbird);
    EXPECT_EQ(addOn.details.size(), 2);
    // In Thunderbird but switched off: adding it again would do nothing.
    thunderbird.switchedOff = true;
    // The advice text is carried into the message, so the expectation below looks for this very
    // sentence.
    thunderbird.advice = QStringLiteral("Switch Vantel on in Add-ons and Themes.");
    const UnavailableContent off = Reason::of(Reason::Case::permissionDenied).content();
    EXPECT_EQ(off.title, "Vantel is switched off in Thunderbird");
    EXPECT_TRUE(off.message.contains("Switch Vantel on in Add-ons and Themes.")) << off.message.toStdString();
    EXPECT_FALSE(off.action.has_value());
    // Not being installed changes the title for mailNotRunning, but the held draft notice keeps
    // the "isn't open" sentence, as the next two expectations show.
    thunderbird.installed = false;
    EXPECT_EQ(Reason::of(Reason::Case::mailNotRunning).content().title, "Thunderbird isn't installed");
    EXPECT_EQ(Reason::of(Reason::Case::mailNotRunning).heldDraftNotice(),
              "Thunderbird isn't open. Your unsaved note stays with the message above.");
}

TEST(NoteEditorStatusTest, HeldDraftNoticeOfEveryReason) {
    // Every notice is one sentence about the cause followed by this fixed ending. The leading
    // space joins the two, so the sentences below must end without one.
    const QString tail = " Your unsaved note stays with the message above.";
    // These notices say less than the placeholders: the provider error shows no code, and a
    // corrupt store gives only "Notes storage has a problem." The count is kept, so ambiguous(3)
    // starts with "3 messages are selected".
    const std::vector<std::pair<Reason, QString>> rows = {
        {Reason::ambiguous(3), "3 messages are selected in Mail Stand-in."},
        {Reason::providerError(1), "Vantel couldn't read Mail Stand-in's selection."},
        {Reason::identityIssue(IdentityIssue::noMessageID()),
         "Mail Stand-in is showing a message Vantel has no confident match for."},
        {Reason::storage(NoteStoreError::corrupt()), "Notes storage has a problem."},
        {Reason::of(Reason::Case::notStarted), "Vantel is waiting for Mail Stand-in."},
        {Reason::of(Reason::Case::mailNotRunning), "Mail Stand-in isn't open."},
        {Reason::of(Reason::Case::noSelection), "No message is selected in Mail Stand-in."},
        {Reason::of(Reason::Case::permissionDenied), "Vantel can't read Mail Stand-in's selection."},
        {Reason::of(Reason::Case::timedOut), "Mail Stand-in isn't responding."},
    };
    for (const auto& [reason, sentence] : rows) EXPECT_EQ(reason.heldDraftNotice(), sentence + tail);
}

// The text depends on both the error and the operation that met it. A missing note during a delete
// says the note is still saved, while the same error with no operation says it no longer exists.
TEST(NoteEditorStatusTest, OperationFailureTexts) {
    using Op = NoteEditorModel::FailedOperation;
    // The limit is formatted by locale, so 100000 reads "100,000" only with US English grouping.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    struct Row {
        NoteStoreError error;
        std::optional<Op> during;
        QString text;
    };
    // Two kinds of save failure must stay apart: those the user has to retry, such as code 10, and
    // those caused by a lock, which promise that Vantel saves by itself. Code 517 is 2 * 256 + 5,
    // so its low byte is the same 5 as in the row before it, and it must give the same text. A
    // timed out opening lock joins that group.
    const std::vector<Row> rows = {
        {NoteStoreError::notFound(), Op::delete_,
         "The note couldn't be deleted. It is still saved. Try Delete again."},
        {NoteStoreError::contentTooLong(100000), Op::save,
         "This note is too long (the limit is 100,000 characters). Your draft is still here."},
        {NoteStoreError::emptyContent(), Op::save, "A note can't be empty. Use Delete to remove a note."},
        {NoteStoreError::notFound(), std::nullopt, "This note no longer exists. Your draft is still here."},
        {NoteStoreError::database(10, "disk I/O error"), Op::save,
         "Your note couldn't be saved, but your draft is still here. Try Save again."},
        // The model tries again by itself under another program's lock.
        {NoteStoreError::database(5, "busy"), Op::save,
         "Your note couldn't be saved yet, but your draft is still here. Vantel saves it by itself as soon "
         "as it "
         "can."},
        {NoteStoreError::database(517, "busy snapshot"), std::nullopt,
         "Your note couldn't be saved yet, but your draft is still here. Vantel saves it by itself as soon "
         "as it "
         "can."},
        {NoteStoreError::openLockTimedOut(), Op::save,
         "Your note couldn't be saved yet, but your draft is still here. Vantel saves it by itself as soon "
         "as it "
         "can."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StorageMessage::operationFailure(row.error, row.during, us), row.text);
}

// GoogleTest doesn't allow TEST and TEST_F under one suite name, so the test that needs the
// fixture gets a suite of its own.
class NoteEditorStatusModelTest : public EditorFixture {};

// Takes one note through new, edited, saving, saved, failed, deleting and deleteFailed. Steps
// can't be moved or dropped without changing what the later ones see.
TEST_F(NoteEditorStatusModelTest, StatusFollowsTheModel) {
    using C = NoteStatus::Case;
    // With no message selected there is no status at all, which differs from the status of a new,
    // empty note.
    EXPECT_FALSE(NoteStatus::of(model));
    select("a");
    EXPECT_EQ(NoteStatus::of(model)->which, C::new_);
    model.setDraft("typed");
    EXPECT_EQ(NoteStatus::of(model)->which, C::edited);
    // Holding the store keeps the save unfinished, so the saving state can be seen. No save is
    // called here: one second after the typing the model starts it by itself.
    store.hold = true;
    advance(1s);
    EXPECT_EQ(NoteStatus::of(model)->which, C::saving);
    store.releaseAll();
    // The saved status carries the time from the stored note and no error, while the failed ones
    // below carry the error and no time.
    EXPECT_EQ(NoteStatus::of(model), (NoteStatus{C::saved, model.session()->saved->updatedAt, {}}));
    store.hold = false;
    // The draft isn't empty, yet the store is told to answer with emptyContent. The status must
    // pass on the store's error and not judge the draft itself.
    store.inner.failNext = NoteStoreError::emptyContent();
    model.setDraft("again");
    advance(1s);
    EXPECT_EQ(NoteStatus::of(model), (NoteStatus{C::failed, {}, NoteStoreError::emptyContent()}));
    // Drops the draft whose save failed, so the statuses that follow come from the delete.
    model.revert();
    model.deleteNoteUndoably();
    // The undoable delete is still only pending here. The hold must be in place before commitNow
    // sends it to the store, or the delete would finish before the deleting state could be
    // checked.
    store.hold = true;
    model.deletes().commitNow();
    EXPECT_EQ(NoteStatus::of(model)->which, C::deleting);
    // Set while the delete is already held. It still takes effect, because the held call gets its
    // result only when it is released.
    store.inner.failNext = NoteStoreError::database(8, "readonly");
    store.releaseAll();
    EXPECT_EQ(NoteStatus::of(model),
              (NoteStatus{C::deleteFailed, {}, NoteStoreError::database(8, "readonly")}));
}

TEST(NoteEditorStatusTest, QuitAlertContent) {
    using Choice = QuitGuard::Choice;
    // The first argument says whether the draft can be saved, the second is the message's subject.
    // The button order is checked as well, since an answer is turned into a choice by its button.
    const auto saveable = QuitAlertContent::make(true, QString("Offer"));
    EXPECT_EQ(saveable.message, "Do you want to save your note on \u201COffer\u201D?");
    EXPECT_EQ(saveable.informative, "Your changes will be lost if you don't save them.");
    ASSERT_EQ(saveable.buttons.size(), 3u);
    EXPECT_EQ(saveable.buttons[0], (QuitAlertContent::Button{"Save", Choice::save}));
    EXPECT_EQ(saveable.buttons[1], (QuitAlertContent::Button{"Cancel", Choice::cancel}));
    EXPECT_EQ(saveable.buttons[2], (QuitAlertContent::Button{"Don't Save", Choice::discard}));
    // A missing subject drops the whole phrase, while an empty one keeps the quotation marks with
    // nothing between them.
    EXPECT_EQ(QuitAlertContent::make(true, std::nullopt).message, "Do you want to save your note?");
    EXPECT_EQ(QuitAlertContent::make(true, QString("")).message,
              "Do you want to save your note on \u201C\u201D?");
    // A draft that can't be saved gets no Save button, so Cancel moves to the first place and two
    // buttons remain.
    const auto blank = QuitAlertContent::make(false, QString("Offer"));
    EXPECT_EQ(blank.message, "Your note on \u201COffer\u201D can't be saved as it is.");
    EXPECT_TRUE(blank.informative.startsWith("A note can't be empty, so there's nothing to keep."));
    ASSERT_EQ(blank.buttons.size(), 2u);
    EXPECT_EQ(blank.buttons[0].choice, Choice::cancel);
    // With two buttons, 1001 means discard, while 1002 names no button and gives cancel, as -1
    // does with three. An unknown answer therefore keeps the draft.
    EXPECT_EQ(blank.choice(1001), Choice::discard);
    EXPECT_EQ(blank.choice(1002), Choice::cancel);  // closed some other way
    EXPECT_EQ(saveable.choice(-1), Choice::cancel);
}

// Reads the fields as UTC, with months counted from 1. The test formats in the same zone, so an
// hour passed in here is the hour expected in the text.
Clock::WallTime utc(int year, int month, int day, int hour, int minute) {
    const QDateTime time(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
    return Clock::WallTime(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

TEST(NoteEditorStatusTest, MessageDateAndSavedTimeTexts) {
    const QTimeZone zone = QTimeZone::utc();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Five minutes past midnight on the second day of a year puts today, yesterday and last year
    // all within reach of small steps back.
    const auto now = utc(2026, 1, 2, 0, 5);
    // U+202F is the narrow no-break space that US English formatting sets before AM and PM. An
    // ordinary space in the expected text would not match.
    EXPECT_EQ(MessageDateText::string(utc(2026, 1, 2, 0, 1), now, zone, us), "Today, 12:01\u202FAM");
    // Only 15 minutes before now, but on the previous date: the wording goes by calendar day and
    // not by elapsed time.
    EXPECT_EQ(MessageDateText::string(utc(2026, 1, 1, 23, 50), now, zone, us), "Yesterday, 11:50\u202FPM");
    // Another year shows the year and leaves out the time. Within the same year, as in the next
    // case, it is the other way round.
    EXPECT_EQ(MessageDateText::string(utc(2025, 12, 31, 9, 0), now, zone, us), "Dec 31, 2025");
    EXPECT_EQ(MessageDateText::string(utc(2026, 3, 4, 9, 0), utc(2026, 5, 1, 9, 0), zone, us),
              "Mar 4, 9:00\u202FAM");
    // Unlike the message date, the saved time has no "Today" in front, and it keeps the time even
    // for a date in another year.
    EXPECT_EQ(SavedTime::string(utc(2026, 1, 2, 0, 1), now, zone, us), "12:01\u202FAM");
    EXPECT_EQ(SavedTime::string(utc(2025, 12, 31, 9, 0), now, zone, us), "Dec 31, 2025, 9:00\u202FAM");
    // The order of day and month and the 24-hour clock come from the locale, so no AM or PM is
    // left.
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(MessageDateText::string(utc(2026, 3, 4, 9, 0), utc(2026, 5, 1, 9, 0), zone, de),
              "4. März, 09:00");
}

}  // namespace
}  // namespace vantel::test
