/*
 * Follows one captured line from the text function that joins it to a note, through the choice of
 * a target email, to the model that adds it and the store that writes it. The model takes one of
 * two routes: straight to the store, or through the editor when its window shows the same email,
 * where the unsaved draft has to survive. Tests of overlapping work set `store.hold`, which leaves
 * store calls pending until they are released in order. Such a test needs the hold lifted again
 * before it expects a call to finish at once.
 */
#include "Notes/Editor/EditorFixture.h"
#include "Notes/QuickCapture/QuickCapture.h"
#include "Notes/QuickCapture/QuickCaptureModel.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

using Target = QuickCaptureModel::Target;
using Outcome = QuickCaptureModel::Outcome;

// The columns are the line, the note's text before and the text expected after; a missing result
// means there is nothing to add. The line is trimmed at both ends but keeps its inner breaks, and
// white space ending the note, Unicode separators included, gives way to a single line break. So
// "Notes  \n\n \t" with "Call back" becomes "Notes\nCall back".
TEST(QuickCapture, AppendsOneTrimmedLine) {
    const std::tuple<const char*, std::optional<const char*>, std::optional<const char*>> rows[] = {
        {"  Call back \n", std::nullopt, "Call back"},
        {"Call back", "", "Call back"},
        {"Call back", " \n\t\n", "Call back"},
        {"Call back", "Notes", "Notes\nCall back"},
        {"Call back", "Notes  \n\n \t", "Notes\nCall back"},
        {"Call back", "- [ ] one\n\n", "- [ ] one\nCall back"},
        {"Call back", "Notes\u2028\u00A0", "Notes\nCall back"},
        {"a\nb", "x", "x\na\nb"},
        {"   ", "Notes", std::nullopt},
        {"\n\t", std::nullopt, std::nullopt},
    };
    for (const auto& [line, existing, expected] : rows) {
        const auto before = existing ? std::optional(QString::fromUtf8(*existing)) : std::nullopt;
        const auto after = expected ? std::optional(QString::fromUtf8(*expected)) : std::nullopt;
        EXPECT_EQ(QuickCapture::appended(QString::fromUtf8(line), before), after) << line;
    }
}

TEST(QuickCapture, TargetsOfEveryReading) {
    // The other two fields of the observation stay fixed, so the rows differ in the mail access
    // alone.
    const auto observed = [](MailAccess access) {
        return std::optional(MailObservation{std::move(access), 0.1, Clock::WallTime{}});
    };
    const auto unavailable = [](const char* text) {
        return Target{QuickCaptureModel::Unavailable{QString::fromUtf8(text)}};
    };
    // Without an account ID the email has no identity to file a note under, so the target is
    // unavailable. A subject that cannot be read is a smaller loss: the target stays ready and
    // merely has no subject to show.
    SelectedMessage noAccount = selectedMessage(QStringLiteral("a"));
    noAccount.accountID = Field<QString>::empty();
    SelectedMessage noSubject = selectedMessage(QStringLiteral("a"));
    noSubject.subject = Field<QString>::unavailable(-1);
    const std::pair<std::optional<MailObservation>, Target> rows[] = {
        {std::nullopt, unavailable("Select one email in Mail Stand-in first.")},
        {observed(MailAccess::multipleSelected(2)),
         unavailable("Select one email in Mail Stand-in, not several.")},
        {observed(MailAccess::message(selectedMessage(QStringLiteral("a")))),
         QuickCaptureModel::Ready{identityOf(QStringLiteral("a")), QStringLiteral("Subject a")}},
        {observed(MailAccess::message(noSubject)),
         QuickCaptureModel::Ready{identityOf(QStringLiteral("a")), std::nullopt}},
        {observed(MailAccess::message(noAccount)),
         unavailable("Vantel can't tell this email apart from others, so it can't hold a note.")},
        {observed(MailAccess::mailNotRunning()),
         unavailable("Open Mail Stand-in and select an email first.")},
        {observed(MailAccess::permissionDenied()),
         unavailable(
             "Vantel needs permission to read Mail Stand-in's selection. Allow Vantel in Mail Stand-in.")},
        {observed(MailAccess::noSelection()), unavailable("Select one email in Mail Stand-in first.")},
        {observed(MailAccess::timedOut()), unavailable("Select one email in Mail Stand-in first.")},
        {observed(MailAccess::failed(-1)), unavailable("Select one email in Mail Stand-in first.")},
    };
    // A timeout, a failed reading, an empty selection and no observation at all share one message,
    // while the cases the user can act on differently have their own.
    for (const auto& [observation, expected] : rows)
        EXPECT_EQ(QuickCaptureModel::targetOf(observation), expected);
}

class QuickCaptureAdd : public EditorFixture {
protected:
    // Handed out by the callback given to `capture`, so a test can assign a new target later and
    // the next add uses it.
    Target target = QuickCaptureModel::Ready{identityOf(QStringLiteral("a")), QStringLiteral("Subject a")};
    QuickCaptureModel capture{[this] { return target; }, store, &model};

    // Starts an add; its result lands in `result` once it finishes.
    void start(const QString& line, std::optional<QuickCaptureModel::Result>& result) {
        // The lambda captures nothing and takes its state as parameters, because those live in the
        // coroutine frame while the closure is gone after this statement. `line` is copied for
        // that reason; `capture` and `result` are references and must outlive the add. The
        // returned task is dropped, and the coroutine runs on without it.
        [](QuickCaptureModel& capture, QString line,
           std::optional<QuickCaptureModel::Result>& result) -> QCoro::Task<void> {
            auto adding = capture.add(line);
            result = co_await adding;
        }(capture, line, result);
    }
    QuickCaptureModel::Result added(const QString& line) {
        std::optional<QuickCaptureModel::Result> result;
        start(line, result);
        // With no hold on the store the add completes inside `start`. An empty result means it is
        // suspended, and the fallback below lets the test report that instead of reading an empty
        // optional.
        EXPECT_TRUE(result) << "the add did not finish at once";
        return result.value_or(QuickCaptureModel::Result{});
    }
};

TEST_F(QuickCaptureAdd, ThroughTheStore) {
    EXPECT_EQ(added(QStringLiteral("  First line ")).outcome, Outcome::added);
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("First line"));
    // The trailing blank lines show that the add trims the stored text before joining: "Kept\n\n
    // " and "Second" give "Kept\nSecond".
    storeNote(QStringLiteral("a"), QStringLiteral("Kept\n\n  "));
    EXPECT_EQ(added(QStringLiteral("Second")).outcome, Outcome::added);
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Kept\nSecond"));
    EXPECT_EQ(added(QStringLiteral(" \n ")).outcome, Outcome::nothingToAdd);
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Kept\nSecond"));
    store.failUnknownNext = true;
    EXPECT_EQ(added(QStringLiteral("Third")).outcome, Outcome::failed);
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Kept\nSecond"));
    // A failure has to end the running state too, or later adds would be turned away as
    // overlapping.
    EXPECT_FALSE(capture.adding());

    target = QuickCaptureModel::Unavailable{QStringLiteral("Open Mail Stand-in and select an email first.")};
    EXPECT_EQ(added(QStringLiteral("x")),
              (QuickCaptureModel::Result{Outcome::unavailable,
                                         QStringLiteral("Open Mail Stand-in and select an email first.")}));
}

// The line joins the draft, not the older stored text, and both are saved together, which leaves
// the editor clean.
TEST_F(QuickCaptureAdd, ThroughADirtyEditorKeepsTheDraft) {
    showNote(QStringLiteral("a"), QStringLiteral("Stored"));
    model.setDraft(QStringLiteral("Stored and typed  \n"));
    EXPECT_EQ(added(QStringLiteral("Call back")).outcome, Outcome::added);
    EXPECT_EQ(model.draft(), QStringLiteral("Stored and typed\nCall back"));
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Stored and typed\nCall back"));
}

// A line the store refuses never reaches the draft: the user's unsaved typing stays as it
// was, nothing is left for autosave to keep failing on, and the window shows no error.
TEST_F(QuickCaptureAdd, AFailedAddThroughTheEditorLeavesTheDraftAsItWas) {
    // As long as a note may be, so joining it to the 16 characters of "Stored and typed" with a
    // line break goes 17 over the limit.
    const QString tooLong(NoteStore::maxContentScalars, u'x');
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "too long" : "store failure");
        // A separate email for each pass keeps the text autosaved in the first out of the second.
        const QString name = refused ? QStringLiteral("a") : QStringLiteral("b");
        target = QuickCaptureModel::Ready{identityOf(name), std::nullopt};
        showNote(name, QStringLiteral("Stored"));
        model.setDraft(QStringLiteral("Stored and typed"));
        // Armed in the second pass alone; in the first the length is what makes the store refuse.
        store.failUnknownNext = !refused;
        const int saves = store.saves;
        EXPECT_EQ(added(refused ? tooLong : QStringLiteral("Call back")).outcome, Outcome::failed);
        // One attempt reaches the store in both cases, so the refusal comes from there and is not
        // retried.
        EXPECT_EQ(store.saves, saves + 1);
        EXPECT_EQ(model.draft(), QStringLiteral("Stored and typed"));
        EXPECT_TRUE(model.isDirty());
        EXPECT_EQ(model.operationError(), std::nullopt);
        EXPECT_FALSE(model.isSaving());
        EXPECT_EQ(storedContent(name), QStringLiteral("Stored"));
        // The typing autosaves as before.
        advance(std::chrono::seconds(1));
        // The autosave writes the typing without the refused line.
        EXPECT_EQ(storedContent(name), QStringLiteral("Stored and typed"));
        EXPECT_FALSE(model.isDirty());
    }
}

// Typing while the line is being saved is kept, with the line after it.
TEST_F(QuickCaptureAdd, TypingWhileTheLineIsSavedIsKept) {
    showNote(QStringLiteral("a"), QStringLiteral("Stored"));
    store.hold = true;
    std::optional<QuickCaptureModel::Result> result;
    // The held save carries "Stored\nCall back", built from the draft as it is now. The typing
    // that follows changes the draft but not that save.
    start(QStringLiteral("Call back"), result);
    model.setDraft(QStringLiteral("Stored, typed"));
    advance(std::chrono::seconds(2));  // no autosave comes between
    // Two seconds are longer than the one second that autosave needs below, yet the add's save is
    // still the sole pending call.
    EXPECT_EQ(store.heldCount(), 1);
    store.releaseNext();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::added);
    // On success the line is appended to the draft of that moment, so the draft is ahead of the
    // store until the next autosave.
    EXPECT_EQ(model.draft(), QStringLiteral("Stored, typed\nCall back"));
    store.hold = false;
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Stored\nCall back"));
    advance(std::chrono::seconds(1));
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Stored, typed\nCall back"));
}

TEST_F(QuickCaptureAdd, ASecondAddWhileOneRunsAddsNothing) {
    store.hold = true;
    std::optional<QuickCaptureModel::Result> first, second;
    start(QStringLiteral("one"), first);
    // Turned away at once while the first add is pending, without touching the store or waiting
    // its turn.
    start(QStringLiteral("two"), second);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->outcome, Outcome::nothingToAdd);
    EXPECT_TRUE(capture.adding());
    // The first release answers the add's read, which makes it issue a save that is held in turn;
    // the second release answers that save.
    store.releaseAll();
    store.releaseAll();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->outcome, Outcome::added);
    store.hold = false;
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("one"));
}

// The window comes to show the email while the line is being written: its unsaved work
// takes the line too, so its next save does not drop it; without unsaved work it takes
// the stored note.
TEST_F(QuickCaptureAdd, AWindowThatOpensTheEmailMeanwhileKeepsTheLine) {
    for (const bool dirty : {true, false}) {
        store.hold = false;
        storeNote(QStringLiteral("a"), QStringLiteral("Stored"));
        // Moves the window off email "a", so the add starts on the route straight to the store.
        select(QStringLiteral("b"));
        store.hold = true;
        std::optional<QuickCaptureModel::Result> result;
        start(QStringLiteral("Call back"), result);  // reads the note: held
        select(QStringLiteral("a"));                 // the window's load: held
        store.releaseNext();                         // the add's read answers; its save is held
        store.releaseNext();                         // the window shows "Stored"
        ASSERT_TRUE(model.session());
        if (dirty) model.setDraft(QStringLiteral("Stored, edited"));
        store.releaseNext();  // the add's save answers
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, Outcome::added);
        store.hold = false;
        EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Stored\nCall back"));
        // A dirty draft takes the line behind its own edit and stays dirty, since the store still
        // has "Stored\nCall back". A clean one simply matches the stored text.
        EXPECT_EQ(model.draft(),
                  dirty ? QStringLiteral("Stored, edited\nCall back") : QStringLiteral("Stored\nCall back"))
            << dirty;
        EXPECT_EQ(model.isDirty(), dirty);
        // Drops the unsaved edit of the dirty pass, so the next pass starts from a clean editor.
        model.revert();
    }
}

// The callback gets the current content, or nothing for a new note, and returns the new content.
// Returning nothing leaves the note alone, and blank content is refused with an exception that
// also leaves it as it was.
TEST(NoteStoreChange, ReadsAndWritesInOneStep) {
    TemporaryFolder folder;
    NoteStore store(folder.file(QStringLiteral("vantel.sqlite")));
    const ResolvedIdentity a = identityOf(QStringLiteral("a"));
    // The inner lambda copies `line`, because it is returned and outlives the reference.
    const auto append = [](const QString& line) {
        return
            [line](const std::optional<QString>& content) { return QuickCapture::appended(line, content); };
    };
    ASSERT_TRUE(store.change(a, append(QStringLiteral("one"))));
    const auto changed = store.change(a, append(QStringLiteral("two")));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->content, QStringLiteral("one\ntwo"));
    EXPECT_EQ(store.note(a)->content, QStringLiteral("one\ntwo"));
    EXPECT_EQ(store.change(a, append(QStringLiteral("  "))), std::nullopt);
    EXPECT_EQ(store.note(a)->content, QStringLiteral("one\ntwo"));
    EXPECT_THROW(store.change(a, [](const std::optional<QString>&) { return QStringLiteral(" \n"); }),
                 NoteStoreError);
    EXPECT_EQ(store.note(a)->content, QStringLiteral("one\ntwo"));
    // The first change had no text to replace and the second recorded "one"; the skipped and the
    // refused change added no version.
    EXPECT_EQ(store.versions(a).size(), 1u);  // the change recorded the text it replaced
}

}  // namespace
}  // namespace vantel::test
