/*
 * Drives the editor model through selections, typing, saves, deletes and restores, and checks both
 * what it shows and what reaches the store. Autosaves, retries and the delete window run on manual
 * timers, so a test can stop one millisecond before a deadline. Without `hold`, store calls answer
 * within the call that made them; with it they queue in order until released. `storeNote` and
 * `storedContent` use the inner store directly, so they neither wait nor change the call counts
 * the tests compare.
 */
#include "EditorFixture.h"

namespace vantel::test {
namespace {

using Reason = NoteEditorModel::Unavailable;
using namespace std::chrono_literals;

class NoteEditorModelTest : public EditorFixture {};

TEST_F(NoteEditorModelTest, ReadingsWithoutAMessageGiveTheirReasonAndLoadNothing) {
    struct Row {
        MailAccess access;
        Reason reason;
    };
    // The rows run on one model in turn, so each reading must also replace the reason of the one
    // before. The last row is a message without an ID: it resolves to no identity, so there is
    // nothing to load.
    const std::vector<Row> rows = {
        {MailAccess::noSelection(), Reason::of(Reason::Case::noSelection)},
        {MailAccess::failed(MailAccess::unreadableReply), Reason::providerError(MailAccess::unreadableReply)},
        {MailAccess::multipleSelected(3), Reason::ambiguous(3)},
        {MailAccess::mailNotRunning(), Reason::of(Reason::Case::mailNotRunning)},
        {MailAccess::permissionDenied(), Reason::of(Reason::Case::permissionDenied)},
        {MailAccess::timedOut(), Reason::of(Reason::Case::timedOut)},
        {MailAccess::message(SelectedMessage{}), Reason::identityIssue(IdentityIssue::noMessageID())},
    };
    // Checked before the first reading, as the state of a new model.
    EXPECT_EQ(model.unavailable(), Reason::of(Reason::Case::notStarted));
    for (const Row& row : rows) {
        select(row.access);
        EXPECT_EQ(model.unavailable(), row.reason);
        EXPECT_FALSE(model.session());
        EXPECT_FALSE(model.isLoading());
    }
    EXPECT_EQ(store.loads, 0);
}

TEST_F(NoteEditorModelTest, LateLoadForAnEmailNoLongerSelectedIsDropped) {
    storeNote("a", "note of a");
    storeNote("b", "note of b");
    std::vector<QString> shown;
    model.setOnMessageShown(
        [&](const ResolvedIdentity&, const MessageSummary& s) { shown.push_back(*s.subject); });
    store.hold = true;
    select("a");
    select("b");
    EXPECT_TRUE(model.isLoading());
    // Selecting b does not withdraw a's store call: both wait in the queue, a's in front.
    ASSERT_EQ(store.heldCount(), 2);
    store.releaseNext();  // a's answer arrives late
    EXPECT_FALSE(model.session());
    // Dropping a's answer must not end the loading state, which now belongs to b.
    EXPECT_TRUE(model.isLoading());
    store.releaseNext();
    ASSERT_TRUE(model.session());
    EXPECT_EQ(model.draft(), "note of b");
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.loadStartedAt());
    // The hook fires for the note that was shown, not for the load that was dropped.
    EXPECT_EQ(shown, std::vector<QString>{"Subject b"});
}

TEST_F(NoteEditorModelTest, SwitchingKeepsThePreviousNoteAsSavedWhileTheNextLoads) {
    showNote("a", "saved a");
    store.hold = true;
    select("b");
    // During a switch there is a displayed session but no open one: a's note is held over on
    // screen, so `isOpen` denies it below.
    EXPECT_TRUE(model.isSwitching());
    ASSERT_TRUE(model.displayedSession());
    EXPECT_EQ(model.displayedSession()->identity, identityOf("a"));
    EXPECT_EQ(model.draft(), "saved a");
    EXPECT_FALSE(model.isOpen(identityOf("a").primary));
    store.releaseAll();
    EXPECT_FALSE(model.previousSession());
    EXPECT_EQ(model.session()->identity, identityOf("b"));
    // Nothing is stored for b, so it gets a session without a saved note and an empty draft, not
    // an unavailable reason.
    EXPECT_FALSE(model.session()->saved);
    EXPECT_EQ(model.draft(), "");
}

// A key typed as the selection changes, while the next note loads, lands in the note on
// screen: that note comes back with it, is saved, and then the next one is shown.
TEST_F(NoteEditorModelTest, AKeyTypedAtASwitchLandsOnTheNoteOnScreen) {
    showNote("a", "saved a");
    store.hold = true;
    select("b");
    ASSERT_TRUE(model.isSwitching());
    // Typing gives up the load of b, makes a the session again and starts its save at once,
    // without waiting for the autosave delay.
    model.setDraft("saved a!");
    EXPECT_FALSE(model.isSwitching());
    ASSERT_TRUE(model.session());
    EXPECT_EQ(model.session()->identity, identityOf("a"));
    EXPECT_EQ(model.draft(), "saved a!");
    EXPECT_TRUE(model.isSavingBeforeSwitch());
    store.releaseAll();  // the dropped load of b, then the save of a
    store.releaseAll();  // b loaded again
    EXPECT_EQ(storedContent("a"), "saved a!");
    ASSERT_TRUE(model.session());
    EXPECT_EQ(model.session()->identity, identityOf("b"));
    EXPECT_EQ(model.draft(), "");
}

TEST_F(NoteEditorModelTest, ReadingOfTheShownEmailReloadsNothing) {
    showNote("a", "saved a");
    int shownCount = 0;
    // Set after the first showing, so only a repeated one would be counted.
    model.setOnMessageShown([&](auto&&...) { ++shownCount; });
    const int generation = model.loadGeneration();
    const int loads = store.loads;
    select("a");
    EXPECT_EQ(store.loads, loads);
    EXPECT_EQ(shownCount, 0);
    EXPECT_EQ(model.loadGeneration(), generation);
}

// Two messages with one Message-ID share the note; the note window names the one selected,
// a draft typed meanwhile included.
TEST_F(NoteEditorModelTest, AnotherMessageOfTheSameMessageIDIsNamedAsSelected) {
    showNote("a", "saved a");
    // The copy keeps the message ID, and with it the identity of the note; only the subject and
    // the received date differ, which belong to the summary.
    SelectedMessage copy = selectedMessage("a");
    copy.subject = Field<QString>::value(QStringLiteral("Fwd: the second copy"));
    copy.dateReceived = Field<Clock::WallTime>::value(Clock::WallTime(std::chrono::seconds(1'700'000'000)));
    const int loads = store.loads;
    select(MailAccess::message(copy));
    EXPECT_EQ(store.loads, loads) << "the same note, not loaded again";
    ASSERT_TRUE(model.session());
    EXPECT_EQ(model.session()->summary, MessageSummary::from(copy));
    model.setDraft("typed on the second");
    select("a");
    ASSERT_TRUE(model.session());
    EXPECT_EQ(model.session()->summary.subject, QStringLiteral("Subject a"));
    // Going back to the first message changes the summary alone. As the identity stays the same,
    // the unsaved draft needs no save before the switch.
    EXPECT_EQ(model.draft(), "typed on the second");
}

// Restored notes linked to this computer's accounts: the email on screen shows the note
// that came under it at once; an unsaved draft is never replaced.
TEST_F(NoteEditorModelTest, ReloadingTheShownEmailFindsTheNoteLinkedToIt) {
    select("a");
    ASSERT_TRUE(model.session());
    EXPECT_FALSE(model.session()->saved);
    // Written past the model, which goes on showing an empty note until it is told to reload.
    storeNote("a", "from the other computer");
    model.reloadShown();
    ASSERT_TRUE(model.session());
    EXPECT_EQ(model.draft(), "from the other computer");

    // The opposite case: with a dirty draft the reload leaves the text alone, although the store
    // now has a note for b.
    select("b");
    model.setDraft("typed here");
    storeNote("b", "linked");
    model.reloadShown();
    EXPECT_EQ(model.draft(), "typed here");
}

TEST_F(NoteEditorModelTest, FailedLoadsShowStorageReasons) {
    showNote("a", "saved a");
    // `failNext` strikes the next call that reaches the inner store, here the load of b.
    store.inner.failNext = NoteStoreError::corrupt();
    select("b");
    EXPECT_EQ(model.unavailable(), Reason::storage(NoteStoreError::corrupt()));
    EXPECT_FALSE(model.isLoading());
    // A failed load ends the switch too: a's note does not stay on screen under b's error.
    EXPECT_FALSE(model.previousSession());
    store.failUnknownNext = true;
    select("c");
    // An exception that is not a `NoteStoreError` is turned into a database error with code -1, so
    // the view still gets a storage reason.
    EXPECT_EQ(model.unavailable(), Reason::storage(NoteStoreError::database(-1, "unexpected error")));
}

TEST_F(NoteEditorModelTest, IsOpenMatchesPrimaryOrFallbackOnly) {
    const MessageIdentityService withFallback(IdentityPolicy{false, true});
    // A model of its own, because the fixture's model uses the default identity service and this
    // test needs an identity with a fallback.
    NoteEditorModel editor(store, withFallback, clock, timers);
    SelectedMessage m = selectedMessage("a");
    // The shared helper leaves the sender and the sent date out, so they are added here before the
    // identity is resolved.
    m.sender = Field<QString>::value("Ada <ada@example.com>");
    m.dateSent = Field<Clock::WallTime>::value(clock.now());
    const ResolvedIdentity identity = *withFallback.resolve(m).identity();
    ASSERT_TRUE(identity.fallback);
    store.hold = true;
    editor.selectionChanged({MailAccess::message(m), 0, clock.now()});
    EXPECT_FALSE(editor.isOpen(identity.primary));  // still loading
    store.releaseAll();
    EXPECT_TRUE(editor.isOpen(identity.primary));
    EXPECT_TRUE(editor.isOpen(*identity.fallback));
    EXPECT_FALSE(editor.isOpen(identityOf("b").primary));
}

TEST_F(NoteEditorModelTest, AutosaveWritesOnceOneSecondAfterTheLastEdit) {
    showNote("a", "");
    int savedHooks = 0;
    model.setOnNoteSaved([&](auto&&...) { ++savedHooks; });
    model.setDraft("one");
    advance(500ms);
    // The second edit restarts the delay: typed at 500 ms, it moves the save from 1000 ms to 1500
    // ms. The next step stops at 1499 ms, the one after it reaches the deadline.
    model.setDraft("one two");
    advance(999ms);
    EXPECT_EQ(store.saves, 0);
    advance(1ms);
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(storedContent("a"), "one two");
    EXPECT_FALSE(model.isDirty());
    EXPECT_EQ(savedHooks, 1);
    model.setDraft("one two");  // the same text schedules nothing
    advance(5s);
    EXPECT_EQ(store.saves, 1);
}

// Steady typing never pauses for a second; what was typed is still stored within three
// seconds, a few writes in all, and a pause is saved one second after its last key.
TEST_F(NoteEditorModelTest, SteadyTypingIsStoredWithinThreeSeconds) {
    showNote("a", "");
    QString typed;
    for (int key = 0; key < 50; ++key) {  // a key every 200 ms for 10 s
        // Every key typed 3 s ago or earlier (keys 0 … key - 15) is stored by now.
        const qsizetype stored = storedContent("a").value_or(QString()).size();
        // Before key 20, at 4.0 s, the keys typed up to 1.0 s must be stored: keys 0 to 5, which
        // is 20 - 14 = 6 characters. Up to key 14 the bound is zero or less and asks for nothing.
        EXPECT_GE(stored, key - 14) << "before key " << key;
        typed += QChar(u'a' + key % 26);
        model.setDraft(typed);
        advance(200ms);
    }
    // Each key restarts the one-second delay, so only the three-second limit can write here: about
    // once in three seconds over ten seconds of typing.
    EXPECT_GE(store.saves, 3);
    EXPECT_LE(store.saves, 4);  // not a write per key
    EXPECT_TRUE(model.isDirty());
    // The last key fell at 9.8 s and the loop ended at 10.0 s, so the quiet delay runs out at 10.8
    // s, 800 ms from here.
    advance(799ms);
    EXPECT_TRUE(model.isDirty());
    advance(1ms);  // one second after the last key
    EXPECT_EQ(storedContent("a"), typed);
    EXPECT_FALSE(model.isDirty());
    const int saves = store.saves;
    // Time enough for a leftover limit timer to fire; it must not write the same text again.
    advance(10s);
    EXPECT_EQ(store.saves, saves);
}

TEST_F(NoteEditorModelTest, SavesThatWriteNothing) {
    showNote("a", "saved");
    model.save();  // unedited
    // Blank text differs from the saved text, yet it is not savable: an emptied note is neither
    // written nor deleted this way.
    model.setDraft("   \n ");
    model.save();  // blank
    EXPECT_FALSE(model.canSave());
    EXPECT_EQ(store.saves, 0);
    EXPECT_FALSE(model.isSaving());
    // Without a delay autosave is off, so the edit stays dirty however long it waits.
    model.setAutosaveDelay(std::nullopt);
    model.setDraft("kept");
    advance(10s);
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(model.isDirty());
}

TEST_F(NoteEditorModelTest, TypingDuringASaveLeadsToOneMoreSave) {
    showNote("a", "");
    store.hold = true;
    model.setDraft("first");
    // The autosave starts with "first" and stops in the held store.
    advance(1s);
    EXPECT_TRUE(model.isSaving());
    model.setDraft("first and more");  // cancels nothing that runs: the save goes on
    store.releaseAll();
    EXPECT_FALSE(model.isSaving());
    // The save writes the text it started with. The draft has moved on since, so finishing the
    // save must not mark the note clean.
    EXPECT_EQ(storedContent("a"), "first");
    EXPECT_TRUE(model.isDirty());
    // The text typed during the save has its own delay of one second, and still needs a release
    // because holding stays on.
    advance(1s);
    store.releaseAll();
    EXPECT_EQ(store.saves, 2);
    EXPECT_EQ(storedContent("a"), "first and more");
    EXPECT_FALSE(model.isDirty());
}

TEST_F(NoteEditorModelTest, FailedSaveKeepsTheDraftAndTheNextEditSavesAgain) {
    showNote("a", "saved");
    // Left in place until the next inner call, which is the autosave one second later.
    store.inner.failNext = NoteStoreError::contentTooLong(100000);
    model.setDraft("edited");
    advance(1s);
    EXPECT_EQ(model.operationError(), NoteStoreError::contentTooLong(100000));
    EXPECT_EQ(model.failedOperation(), NoteEditorModel::FailedOperation::save);
    EXPECT_FALSE(model.isSaving());
    EXPECT_EQ(model.draft(), "edited");
    model.setDraft("edited again");
    advance(1s);
    // The successful save clears both the error and the operation it belonged to.
    EXPECT_FALSE(model.operationError());
    EXPECT_FALSE(model.failedOperation());
    EXPECT_EQ(storedContent("a"), "edited again");
}

// Another program holds the write lock: nothing else comes to save the held note (no key,
// no other email), so the model tries again alone, waiting twice as long each time up
// to 4 s, until the lock is gone; then the error goes and the note follows Mail.
TEST_F(NoteEditorModelTest, SaveRefusedUnderALockIsRetriedAloneWithBackOff) {
    showNote("a", "saved");
    storeNote("b", "note of b");
    // Saves 1 to 7 are refused and the eighth is written.
    store.refuseSaves = 7;
    model.setDraft("edited");
    select("b");  // the save before the switch: refused
    ASSERT_EQ(store.saves, 1);
    EXPECT_EQ(model.failedOperation(), NoteEditorModel::FailedOperation::save);
    EXPECT_EQ(model.session()->identity, identityOf("a"));
    // The first entry is the refused save made by the switch, so `triedAt` and `store.saves` are
    // equally long until a retry comes.
    std::vector<std::chrono::nanoseconds> triedAt{timers.elapsed()};
    // The time limit ends the loop if the retries stop coming; the size check below then reports
    // it.
    while (store.saves < 8 && timers.elapsed() < 200s) {
        // The expected waits are all multiples of this step, so each retry is recorded at its
        // exact time.
        advance(100ms);
        if (store.saves > static_cast<int>(triedAt.size())) triedAt.push_back(timers.elapsed());
        if (store.saves < 8) EXPECT_TRUE(model.operationError());
    }
    ASSERT_EQ(triedAt.size(), 8u);
    // Counted from the first refusal, the tries come at 1, 3, 7, 11, 15, 19 and 23 s.
    const std::vector<std::chrono::nanoseconds> waits{1s, 2s, 4s, 4s, 4s, 4s, 4s};
    for (std::size_t i = 0; i < waits.size(); ++i) EXPECT_EQ(triedAt[i + 1] - triedAt[i], waits[i]) << i;
    EXPECT_EQ(storedContent("a"), "edited");
    EXPECT_FALSE(model.operationError());
    EXPECT_FALSE(model.isSavingBeforeSwitch());
    EXPECT_EQ(model.session()->identity, identityOf("b"));
    // Far longer than the longest wait: once a save has worked, no retry is left over.
    advance(120s);
    EXPECT_EQ(store.saves, 8);
}

// Refusals that waiting cannot cure are not retried; a later refusal starts again at 1 s.
TEST_F(NoteEditorModelTest, OnlyLockRefusalsAreRetried) {
    showNote("a", "saved");
    store.inner.failNext = NoteStoreError::contentTooLong(100000);
    model.setDraft("edited");
    advance(1s);
    EXPECT_EQ(store.saves, 1);
    advance(120s);
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(model.operationError(), NoteStoreError::contentTooLong(100000));
    store.refuseSaves = 2;
    model.setDraft("edited again");
    advance(1s);  // refused
    // The retry now stops before it is refused, because the held store counts down its refusals
    // only after the release. That lets the test look at the model in the middle of a retry.
    store.hold = true;
    advance(1s);  // the retry: the refusal's notice stays while it tries
    EXPECT_TRUE(model.isSaving());
    EXPECT_TRUE(model.operationError());
    // Turned off before the release, so the following retry runs straight through.
    store.hold = false;
    store.releaseAll();  // refused again
    EXPECT_EQ(store.saves, 3);
    // The second refusal in a row doubles the wait to 2 s: nothing at 1999 ms, the save at 2000
    // ms.
    advance(1999ms);
    EXPECT_EQ(store.saves, 3);
    advance(1ms);
    EXPECT_EQ(store.saves, 4);
    EXPECT_EQ(storedContent("a"), "edited again");
    EXPECT_FALSE(model.operationError());
    // The count starts again after a save that worked.
    store.refuseSaves = 1;
    model.setDraft("third");
    // The first second brings the autosave, which is refused, and the next one the retry. Had the
    // earlier count of two refusals been kept, this wait would be 4 s.
    advance(1s);
    advance(1s);
    EXPECT_EQ(storedContent("a"), "third");
}

TEST_F(NoteEditorModelTest, DirtyNoteStaysWhileMailShowsNoUsableMessage) {
    showNote("a", "saved");
    model.setDraft("edited");
    select(MailAccess::noSelection());
    EXPECT_EQ(model.liveSelectionNote(), Reason::of(Reason::Case::noSelection));
    EXPECT_EQ(model.session()->identity, identityOf("a"));
    // A reading without a message gives nothing to switch to, so no save is forced; the edit is
    // left to its autosave.
    EXPECT_EQ(store.saves, 0);
    EXPECT_EQ(model.diagnosis(clock.now()).state,
              "Keeping this note's unsaved changes on screen; Mail Stand-in shows: noSelection.");
    // Coming back to the email of the note on screen is no switch: the draft stays and nothing
    // waits for a save.
    select("a");
    EXPECT_FALSE(model.liveSelectionNote());
    EXPECT_FALSE(model.isSavingBeforeSwitch());
}

TEST_F(NoteEditorModelTest, DirtyNoteIsSavedBeforeFollowingMail) {
    showNote("a", "saved");
    storeNote("b", "note of b");
    store.hold = true;
    model.setDraft("edited");
    select("b");
    EXPECT_TRUE(model.isSavingBeforeSwitch());
    EXPECT_TRUE(model.isSaving());
    EXPECT_EQ(model.diagnosis(clock.now()).state,
              "Saving this note's changes, then following Mail Stand-in.");
    // The selection is only remembered while the save runs; b, selected before it, is no longer
    // the target.
    select("c");  // a save already runs: no second one
    EXPECT_EQ(store.saves, 1);
    // Only the save is in the queue. Its end starts the load of c, which waits in turn because
    // holding is still on.
    store.releaseNext();  // the save
    EXPECT_FALSE(model.isSavingBeforeSwitch());
    EXPECT_EQ(storedContent("a"), "edited");
    store.releaseAll();  // the load follows Mail to where it is now
    EXPECT_EQ(model.session()->identity, identityOf("c"));
    advance(2s);  // the autosave of a's edit finds another session
    EXPECT_EQ(store.saves, 1);
}

TEST_F(NoteEditorModelTest, BlankDraftIsDroppedWithoutASaveOnSwitch) {
    showNote("a", "saved");
    model.setDraft("  \n\n ");
    select("b");
    EXPECT_EQ(store.saves, 0);
    EXPECT_EQ(model.session()->identity, identityOf("b"));
    // The blank draft is thrown away and the stored note survives, so clearing the text and
    // switching away loses nothing.
    EXPECT_EQ(storedContent("a"), "saved");
}

TEST_F(NoteEditorModelTest, FailedSaveBeforeSwitchHoldsTheNoteUntilItIsReleased) {
    showNote("a", "saved");
    model.setDraft("edited");
    // Meant for the save that the switch forces, which is the next call to reach the inner store.
    store.inner.failNext = NoteStoreError::database(5, "busy");
    select("b");
    EXPECT_TRUE(model.isSavingBeforeSwitch());
    EXPECT_EQ(model.failedOperation(), NoteEditorModel::FailedOperation::save);
    EXPECT_EQ(model.session()->identity, identityOf("a"));
    EXPECT_EQ(
        model.diagnosis(clock.now()).state,
        "Holding this note: saving its changes failed, so it won't follow Mail Stand-in until a save works.");
    // Another message while holding tries again; this time it fails too.
    store.inner.failNext = NoteStoreError::database(5, "busy");
    // A new selection retries the save at once, without waiting for the back-off; no timer moves
    // in this test.
    select("c");
    EXPECT_EQ(store.saves, 2);
    EXPECT_EQ(model.session()->identity, identityOf("a"));
    EXPECT_EQ(model.draft(), "edited");
    // Typing back to the saved text releases the hold and follows Mail.
    model.setDraft("saved");
    EXPECT_FALSE(model.operationError());
    EXPECT_EQ(model.session()->identity, identityOf("c"));
    EXPECT_EQ(storedContent("a"), "saved");
}

TEST_F(NoteEditorModelTest, HeldNoteIsSavedByALaterSuccessfulSaveThenFollowsMail) {
    showNote("a", "saved");
    model.setDraft("edited");
    store.inner.failNext = NoteStoreError::database(5, "busy");
    select("b");
    select(MailAccess::noSelection());  // the hold ends, the note stays
    EXPECT_FALSE(model.isSavingBeforeSwitch());
    EXPECT_EQ(model.liveSelectionNote(), Reason::of(Reason::Case::noSelection));
    // The failure was used up by the first try, so selecting b again saves a's edit and the switch
    // goes through.
    select("b");
    EXPECT_EQ(storedContent("a"), "edited");
    EXPECT_EQ(model.session()->identity, identityOf("b"));
}

TEST_F(NoteEditorModelTest, RevertOfAHeldNoteFollowsMail) {
    showNote("a", "saved");
    model.setDraft("edited");
    store.inner.failNext = NoteStoreError::database(5, "busy");
    select("b");
    // Reverting removes the reason for the hold: the error is cleared and the model goes on to b
    // without another save.
    model.revert();
    EXPECT_FALSE(model.operationError());
    EXPECT_EQ(model.session()->identity, identityOf("b"));
    EXPECT_EQ(storedContent("a"), "saved");
}

TEST_F(NoteEditorModelTest, RevertDoesNothingWhileSavingOrFrozen) {
    showNote("a", "saved");
    store.hold = true;
    model.setDraft("edited");
    advance(1s);
    // The save is held with "edited" under way; reverting now would leave a draft that differs
    // from what is about to be stored.
    model.revert();
    EXPECT_EQ(model.draft(), "edited");
    store.releaseAll();
    store.hold = false;
    model.setDraft("edited more");
    // From here the draft is frozen for the restore, so neither a revert nor typing may change it.
    model.beginRestore();
    model.revert();
    EXPECT_EQ(model.draft(), "edited more");
    model.finishRestore(false);
}

TEST_F(NoteEditorModelTest, NoteChangedElsewhereReachesOnlyTheCleanShownNote) {
    showNote("a", "saved");
    // Copied from the saved note to keep its identity, by which the model decides whether a change
    // concerns the note on screen.
    Note changed = *model.session()->saved;
    changed.content = "ticked";
    model.noteChangedElsewhere(changed);
    EXPECT_EQ(model.draft(), "ticked");
    Note other = changed;
    other.identity = identityOf("b").primary;
    other.content = "other";
    model.noteChangedElsewhere(other);
    EXPECT_EQ(model.draft(), "ticked");
    model.setDraft("mine");
    changed.content = "later";
    // The note is dirty now, so the outside change must not overwrite what was typed.
    model.noteChangedElsewhere(changed);
    EXPECT_EQ(model.draft(), "mine");
    EXPECT_EQ(timers.pendingCount(), 2);  // only the edit's autosave: its quiet delay and its limit
}

TEST_F(NoteEditorModelTest, DeleteThenUndoWithinTheWindowKeepsTheNote) {
    showNote("a", "saved");
    model.setDraft("edited");
    // The delete starts with an edit still waiting for its autosave, which has to pause until the
    // delete is settled.
    model.deleteNoteUndoably();
    EXPECT_TRUE(model.isDeletePending());
    EXPECT_TRUE(model.blocksRestore());
    EXPECT_EQ(announcer.texts().value(0),
              "Note deleted. Older backups may still have it. Undo is available.");
    model.setDraft("ignored while the delete waits");
    EXPECT_EQ(model.draft(), "edited");
    // One second short of the eight-second window, and well past the time the edit's autosave was
    // due.
    advance(7s);
    model.deletes().undo();
    EXPECT_FALSE(model.isDeletePending());
    EXPECT_EQ(store.deletes, 0);
    EXPECT_EQ(store.saves, 0);
    advance(1s);  // the autosave comes back
    EXPECT_EQ(storedContent("a"), "edited");
    // Passes the end of the original window: the undo has to have cancelled the delete for good.
    advance(10s);
    EXPECT_EQ(store.deletes, 0);
}

TEST_F(NoteEditorModelTest, DeleteCommitsAfterEightSecondsAndLeavesAnEmptyCleanNote) {
    showNote("a", "saved");
    model.setDraft("edited");
    int deletedHooks = 0;
    model.setOnNoteDeleted([&] { ++deletedHooks; });
    model.deleteNoteUndoably();
    advance(7999ms);
    // At 7999 ms the delete can still be undone, so the store has not been asked yet.
    EXPECT_EQ(store.deletes, 0);
    advance(1ms);
    EXPECT_EQ(store.deletes, 1);
    EXPECT_EQ(deletedHooks, 1);
    EXPECT_FALSE(storedContent("a"));
    EXPECT_FALSE(model.hasSavedNote());
    EXPECT_EQ(model.draft(), "");
    EXPECT_FALSE(model.isDirty());
    EXPECT_FALSE(model.isDeleting());
    // The edit's autosave must be gone with the note, or it would write the deleted note back.
    advance(5s);
    EXPECT_EQ(store.saves, 0);
}

TEST_F(NoteEditorModelTest, DeleteIsCommittedBeforeAnotherEmailsNoteIsRead) {
    showNote("a", "saved");
    storeNote("b", "note of b");
    model.deleteNoteUndoably();
    store.hold = true;
    // The switch commits the delete at once instead of letting the window run out.
    select("b");
    EXPECT_EQ(store.deletes, 1);
    // The one load so far is a's own.
    EXPECT_EQ(store.loads, 1);  // the read waits for the delete
    // The delete is the only call waiting; b's load is made once it has finished.
    store.releaseNext();
    EXPECT_EQ(store.loads, 2);
    store.releaseNext();
    EXPECT_EQ(model.draft(), "note of b");
    EXPECT_FALSE(storedContent("a"));
}

TEST_F(NoteEditorModelTest, DeleteWithoutAStoredNoteOrASecondDelete) {
    showNote("a", "saved");
    storeNote("b", "note of b");
    model.deleteNoteUndoably();
    // Leaving the email commits its pending delete, so the window is free again for b.
    select("b");
    EXPECT_EQ(store.deletes, 1);
    model.deleteNoteUndoably();
    EXPECT_TRUE(model.isDeletePending());
    select("c");  // no note for c
    // Nothing is stored for c, so this starts no delete. The one for b was committed by the switch
    // to c.
    model.deleteNoteUndoably();
    EXPECT_FALSE(model.isDeletePending());
    EXPECT_FALSE(storedContent("b"));
}

TEST_F(NoteEditorModelTest, FailedDeleteKeepsTheNote) {
    showNote("a", "saved");
    model.deleteNoteUndoably();
    // Set after the delete was requested, so the failure strikes at the commit, when the user has
    // already been told the note is gone.
    store.inner.failNext = NoteStoreError::database(8, "readonly");
    // Skips the rest of the undo window.
    model.deletes().commitNow();
    EXPECT_EQ(model.failedOperation(), NoteEditorModel::FailedOperation::delete_);
    EXPECT_TRUE(model.hasSavedNote());
    EXPECT_EQ(storedContent("a"), "saved");
}

TEST_F(NoteEditorModelTest, RestoreFreezesAndReloadsTheNoteMailShows) {
    showNote("a", "saved");
    int shownCount = 0;
    model.setOnMessageShown([&](auto&&...) { ++shownCount; });
    model.beginRestore();
    EXPECT_TRUE(model.blocksRestore());
    EXPECT_EQ(model.diagnosis(clock.now()).state, "Restoring a backup; the note waits until it finishes.");
    model.setDraft("ignored");
    // The frozen model keeps a's session; the last reading before the restore ends decides which
    // note comes up.
    select("b");  // only remembered
    EXPECT_EQ(model.session()->identity, identityOf("a"));
    select("a");
    storeNote("a", "restored");
    // Success forces a fresh read although a is already the session, since its text may come from
    // before the restore.
    model.finishRestore(true);
    EXPECT_EQ(model.draft(), "restored");
    // One showing for the reload and none for the readings taken in while frozen.
    EXPECT_EQ(shownCount, 1);
    model.finishRestore(true);  // without beginRestore: nothing
    EXPECT_EQ(shownCount, 1);
}

TEST_F(NoteEditorModelTest, RestoreDropsALoadInFlight) {
    storeNote("a", "old");
    store.hold = true;
    select("a");
    model.beginRestore();
    // The answer is dropped although a is still the selected email: it belongs to a read begun
    // before the restore.
    store.releaseAll();
    EXPECT_FALSE(model.session());
    store.hold = false;
    storeNote("a", "restored");
    // The reading is remembered, so the note is loaded again without a new selection.
    model.finishRestore(true);
    EXPECT_EQ(model.draft(), "restored");
}

TEST_F(NoteEditorModelTest, SuccessfulRestoreWithoutAReadingIsNotStarted) {
    model.beginRestore();
    // There is no earlier reading to go back to, so the model returns to the state it had at the
    // start.
    model.finishRestore(true);
    EXPECT_EQ(model.unavailable(), Reason::of(Reason::Case::notStarted));
}

TEST_F(NoteEditorModelTest, DiagnosisLoadingLineAndDigests) {
    showNote("a", "saved");
    store.hold = true;
    select("b");
    // The clock moves and the timers do not: the time shown is measured from the start of the load
    // to the time passed in, and 2340 ms is given as 2.3 s.
    clock.advance(2340ms);
    const auto loading = model.diagnosis(clock.now());
    EXPECT_EQ(loading.state, "Loading the next note for 2.3 s; the previous note stays on screen meanwhile.");
    // While switching, one digest stands for b, the email selected, and the other for a, the note
    // still on screen; they agree once b is shown.
    EXPECT_NE(loading.mailDigest, loading.noteDigest);
    store.releaseAll();
    const auto shown = model.diagnosis(clock.now());
    EXPECT_EQ(shown.state, "Showing the note for Mail Stand-in's message.");
    EXPECT_EQ(shown.mailDigest, shown.noteDigest);
    ASSERT_TRUE(shown.noteDigest);
    EXPECT_EQ(shown.noteDigest->size(), 8);
}

// What observers saw at each change notification.
struct Observed {
    bool shown;  // a note is on screen (the current one or the previous one)
    bool loading;
    bool unavailable;
};

TEST_F(NoteEditorModelTest, EachOperationNotifiesOnceWithAllItsFieldsWritten) {
    storeNote("a", "note of a");
    storeNote("b", "note of b");
    std::vector<Observed> seen;
    // The state is read inside the notification, so a signal sent between two field writes would
    // be caught with a half-changed model.
    QObject::connect(&model, &NoteEditorModel::changed, [&] {
        seen.push_back(
            {model.displayedSession().has_value(), model.isLoading(), model.unavailable().has_value()});
    });
    // Counts and empties the list in one step, so each check covers only what happened since the
    // one before.
    auto notifications = [&] { return static_cast<int>(std::exchange(seen, {}).size()); };

    select("a");  // from the first reason to a note: one operation
    EXPECT_EQ(notifications(), 1);
    select("b");  // an immediate load: the switch is one change
    EXPECT_EQ(notifications(), 1);
    EXPECT_EQ(model.draft(), "note of b");
    select("b");  // the same email again: nothing
    EXPECT_EQ(notifications(), 0);

    // A load that answers later: one change when the switch starts, one when it ends,
    // and the previous note stays on screen in between.
    store.hold = true;
    select("a");
    store.releaseAll();
    // Read directly instead of through `notifications`, which would empty the list before its
    // entries are looked at.
    ASSERT_EQ(seen.size(), 2u);
    for (const Observed& o : seen) EXPECT_TRUE(o.shown && !o.unavailable);
    EXPECT_TRUE(seen[0].loading);
    EXPECT_FALSE(seen[1].loading);
    seen.clear();
    store.hold = false;

    model.setDraft("typed");
    EXPECT_EQ(notifications(), 1);
    // The save's start and its end.
    advance(1s);
    EXPECT_EQ(notifications(), 2);
    // The save has left the note clean, so it goes at once and the reason takes its place; a dirty
    // note would have stayed.
    select(MailAccess::noSelection());
    EXPECT_EQ(notifications(), 1);
    EXPECT_EQ(model.unavailable(), Reason::of(Reason::Case::noSelection));
}

// One model goes while its load is held, another while its autosave waits: neither's
// hooks fire afterwards and nothing is saved.
TEST_F(NoteEditorModelTest, TasksOfAModelThatIsGoneDoNothing) {
    int hooks = 0;
    const auto counted = [&hooks](auto&&...) { ++hooks; };
    storeNote("b", "stored");
    auto loading = std::make_unique<NoteEditorModel>(store, MessageIdentityService(), clock, timers);
    // Two models share one store and one set of timers, so both kinds of leftover work can be set
    // off after they are gone.
    auto typing = std::make_unique<NoteEditorModel>(store, MessageIdentityService(), clock, timers);
    for (NoteEditorModel* gone : {loading.get(), typing.get()}) {
        gone->setAutosaveDelay(std::chrono::seconds(1));
        gone->setOnNoteSaved(counted);
        gone->setOnNoteDeleted(counted);
        gone->setOnMessageShown(counted);
    }
    typing->selectionChanged({MailAccess::message(selectedMessage("b")), 0, clock.now()});
    ASSERT_TRUE(typing->session());
    // Starts an autosave that is still waiting when the model is destroyed.
    typing->setDraft("typed, never saved");
    store.hold = true;
    loading->selectionChanged({MailAccess::message(selectedMessage("a")), 0, clock.now()});
    ASSERT_EQ(store.heldCount(), 1);
    // Not zero: showing b's note has already called a hook, so later calls are measured against
    // this count.
    const int hooksBefore = hooks;

    loading.reset();
    typing.reset();
    // Resumes the held load after its model was destroyed; it must finish without touching the
    // model.
    store.releaseAll();
    // Long enough for both the one-second delay and the three-second limit of the abandoned edit.
    advance(std::chrono::seconds(5));
    EXPECT_EQ(hooks, hooksBefore);
    EXPECT_EQ(store.saves, 0);
    EXPECT_EQ(storedContent("b"), "stored");
}

}  // namespace
}  // namespace vantel::test
