// The note window's frame: panes, status line, notices, footer, more menu, layout rules
// and announcements, driven through the real note editor model.
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/UndoToast.h"
#include "NoteViewFixture.h"
#include "Notes/Editor/ReadingConsentAsking.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Views/DelayedProgress.h"
#include "Notes/Views/ElidedLabel.h"
#include "Notes/Views/NoteHeaderView.h"
#include "Notes/Views/NoteStatusLabel.h"
#include "Notes/Views/ReadingQuestion.h"
#include "Support/Text.h"

#include <QClipboard>
#include <QGraphicsEffect>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;
using Case = NoteStatus::Case;
using PaneCase = NoteEditorView::Pane::Case;

SelectedMessage withoutMessageID() {
    SelectedMessage m;
    m.accountID = Field<QString>::value(QStringLiteral("account-1"));
    m.subject = Field<QString>::value(QStringLiteral("No id"));
    return m;
}

using NoteWindowView = NoteViewFixture;

TEST_F(NoteWindowView, EveryReasonShowsItsPlaceholderTitle) {
    makeView();
    // This is the state before the first reading has come in.
    EXPECT_EQ(placeholderTitle(), "Waiting for Mail Stand-in");
    struct Row {
        std::function<void()> select;
        QString title;
    };
    // One view goes through all the rows in turn, so each title also has to replace the one before
    // it.
    const std::vector<Row> rows = {
        {[&] { select(MailAccess::mailNotRunning()); }, "Mail Stand-in isn't open"},
        {[&] { select(MailAccess::noSelection()); }, "No message selected"},
        {[&] { select(MailAccess::permissionDenied()); }, "Allow Vantel to read Mail Stand-in"},
        {[&] { select(MailAccess::timedOut()); }, "Mail Stand-in isn't responding"},
        {[&] { select(MailAccess::multipleSelected(3)); }, "3 messages selected"},
        {[&] { select(MailAccess::failed(MailAccess::unreadableReply)); },
         "Couldn't read Mail Stand-in's selection"},
        {[&] { select(MailAccess::message(withoutMessageID())); }, "No confident match for this message"},
        {[&] {
             // Set just before the selection, so that loading this message's note is the call that
             // fails.
             store.inner.failNext = NoteStoreError::corrupt();
             select("corrupt");
         },
         "Your notes file can't be read"},
        {[&] {
             store.inner.failNext = NoteStoreError::openLockTimedOut();
             select("locked");
         },
         "Notes are open in another copy of Vantel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title.toStdString());
        row.select();
        EXPECT_EQ(view->currentPane().which, PaneCase::unavailable);
        EXPECT_EQ(placeholderTitle(), row.title);
        // The title serves as the key here: a reworded timeout title must be changed in this line
        // and in its row.
        EXPECT_EQ(view->placeholderView()->spinner() != nullptr,
                  row.title == "Mail Stand-in isn't responding");
    }
}

TEST_F(NoteWindowView, PermissionPlaceholderSpeaksToTheUserAndHasAButtonOnlyWithAnAction) {
    int opened = 0;
    makeView({}, [&] { ++opened; });
    select(MailAccess::permissionDenied());
    auto* state = view->placeholderView()->emptyState();
    EXPECT_EQ(*state->content().detail,
              "Vantel needs permission to see which message is selected in Mail Stand-in, and Mail Stand-in "
              "refused it. Allow "
              "Vantel in your mail client's settings; Vantel notices as soon as you do.");
    ASSERT_NE(state->actionButton(), nullptr);
    state->actionButton()->click();
    EXPECT_EQ(opened, 1);

    // A new view without the permission callback; the text stays, but a button with nothing to run
    // must not appear.
    makeView();
    // The model is not rebuilt with the view and still holds the refusal, so a different reading
    // goes in between.
    select(MailAccess::noSelection());
    select(MailAccess::permissionDenied());
    EXPECT_EQ(view->placeholderView()->emptyState()->actionButton(), nullptr);
}

TEST_F(NoteWindowView, MailNotRunningOffersOutlookOnlyWhenTheHintHolds) {
    for (bool hint : {true, false}) {
        NoteEditorView::Options options;
        // The view calls this later, so the lambda keeps its own copy of the loop's value.
        options.showsOutlookHint = [hint] { return hint; };
        makeView(std::move(options));
        select(MailAccess::mailNotRunning());
        EXPECT_EQ(view->placeholderView()->outlookRow() != nullptr, hint);
        select(MailAccess::noSelection());
        // The row belongs to the "isn't open" state, so it goes with that state even when the hint
        // holds.
        EXPECT_EQ(view->placeholderView()->outlookRow(), nullptr);
    }
}

TEST_F(NoteWindowView, LoadingShowsTheProgressAfterAQuarterSecond) {
    makeView();
    // Has to be on before the selection, otherwise the load is answered at once and the loading
    // pane is never seen.
    store.hold = true;
    select("a");
    ASSERT_EQ(view->currentPane().which, PaneCase::loading);
    ASSERT_NE(view->loadingProgress(), nullptr);
    // 249 ms is the last moment without the progress; the 1 ms after it reaches the limit of 250.
    advance(249ms);
    EXPECT_FALSE(view->loadingProgress()->isRevealed());
    advance(1ms);
    EXPECT_TRUE(view->loadingProgress()->isRevealed());
    store.releaseAll();
    EXPECT_EQ(view->currentPane().which, PaneCase::writing);
    // The progress goes with the loading pane, so a pointer to it must not be kept past the
    // release.
    EXPECT_EQ(view->loadingProgress(), nullptr);
}

TEST_F(NoteWindowView, StatusLineFollowsNewEditedSavingSavedAndFailed) {
    makeView();
    select("a");
    // No note is stored for this email yet, which the status tells apart from a saved one.
    EXPECT_EQ(view->statusLabel()->status().which, Case::new_);
    type("first note");
    EXPECT_EQ(model.draft(), "first note");
    EXPECT_EQ(view->statusLabel()->status().which, Case::edited);
    // Held from here on, so the autosave one second later starts but can't finish, and the saving
    // state stays to be checked.
    store.hold = true;
    advance(1s);
    EXPECT_EQ(view->statusLabel()->status().which, Case::saving);
    EXPECT_TRUE(view->statusLabel()->showsSpinner());
    store.releaseAll();
    EXPECT_EQ(view->statusLabel()->status().which, Case::saved);
    EXPECT_EQ(storedContent("a"), "first note");
    EXPECT_TRUE(announcer.texts().contains("Note saved"));

    // With the hold off, the next save is answered within advance(), this time by the failure.
    store.hold = false;
    store.inner.failNext = NoteStoreError::database(13, "disk full");
    type(" more");
    advance(1s);
    EXPECT_EQ(view->statusLabel()->status().which, Case::failed);
    EXPECT_EQ(view->statusLabel()->shownText(), "Couldn't save");
    // The spoken text says more than the status line: it also tells that the draft is kept.
    EXPECT_TRUE(announcer.texts().contains("Couldn't save the note. Your draft is still here."));
}

TEST_F(NoteWindowView, APastePastTheLimitIsRefusedBeforeItReachesTheText) {
    // Stored and selected before the view exists, so the view must pick up a session that is
    // already open.
    showNote("a", "kept");
    makeView();
    const auto paste = [&](const QString& text) {
        // setMimeData() hands this object over to the clipboard, so it isn't deleted here.
        auto* pasted = new QMimeData;
        pasted->setText(text);
        QApplication::clipboard()->setMimeData(pasted);
        view->editor()->textView()->paste();
        QApplication::processEvents();
    };
    // Ten megabytes: none of it reaches the document, the draft or the store.
    paste(QString(10'000'000, u'x'));
    EXPECT_EQ(view->editor()->textView()->rawText(), "kept");
    // Four letters and the paragraph end that QTextDocument counts in every document make 5.
    EXPECT_EQ(view->editor()->textView()->document()->characterCount(), 5);
    EXPECT_EQ(model.draft(), "kept");
    ASSERT_FALSE(view->notice()->isHidden());
    EXPECT_EQ(view->notice()->kind(), InlineNotice::Kind::error);
    // The number is formatted for the system's locale, as the grouping of its digits differs
    // between machines.
    EXPECT_EQ(view->notice()->text(), "This note is too long (the limit is " +
                                          QLocale::system().toString(100'000) +
                                          " characters). Your draft is still here.");

    // Up to the limit, counted in characters (scalars), a paste goes in; the next save clears the notice.
    const QString emoji = QStringLiteral("\U0001F600");
    // 4 for "kept", the limit less 5, and 1 for the emoji make exactly the limit. The emoji takes
    // two UTF-16 units, so a count by QString::size() would be one too high and would refuse this
    // paste.
    paste(QString(NoteStore::maxContentScalars - 5, u'y') + emoji);
    EXPECT_EQ(Text::scalarCount(view->editor()->textView()->rawText()), NoteStore::maxContentScalars);
    advance(1s);
    EXPECT_EQ(model.operationError(), std::nullopt);
    EXPECT_FALSE(model.isDirty());
    // isVisibleTo() also counts hidden parents up to the view, so it doesn't matter whether the
    // notice or the row around it is hidden.
    EXPECT_FALSE(view->notice()->isVisibleTo(view.get()));
    EXPECT_EQ(Text::scalarCount(storedContent("a").value_or(QString())), NoteStore::maxContentScalars);
}

TEST_F(NoteWindowView, FailedSaveShowsItsNoticeKeepsTheTextAndOffersRevert) {
    showNote("a", "kept");
    makeView();
    store.inner.failNext = NoteStoreError::database(13, "disk full");
    type(" and more");
    // Lets the autosave run into the failure; the draft must come through it unchanged.
    advance(1s);
    ASSERT_FALSE(view->notice()->isHidden());
    EXPECT_EQ(view->notice()->kind(), InlineNotice::Kind::error);
    EXPECT_EQ(view->notice()->text(),
              "Your note couldn't be saved, but your draft is still here. Try Save again.");
    EXPECT_EQ(view->editor()->textView()->rawText(), "kept and more");
    EXPECT_EQ(model.draft(), "kept and more");
    ASSERT_FALSE(view->revertButton()->isHidden());
    EXPECT_TRUE(view->revertButton()->isEnabled());

    store.hold = true;
    // While this save is under way, neither reverting nor the menu may touch the note it is
    // writing.
    model.save();
    EXPECT_FALSE(view->revertButton()->isEnabled());
    EXPECT_FALSE(view->moreButton()->isEnabled());
    // Set while the save is still held, so the save fails when it is released and the draft is
    // still there to revert.
    store.inner.failNext = NoteStoreError::database(13, "disk full");
    store.releaseAll();
    store.hold = false;
    view->revertButton()->click();
    // Back to the last stored text, as neither of the two failed saves changed it.
    EXPECT_EQ(view->editor()->textView()->rawText(), "kept");
    EXPECT_TRUE(view->revertButton()->isHidden());
    // Either the notice itself or the row that holds it may be what is hidden.
    EXPECT_TRUE(view->notice()->isHidden() || view->notice()->parentWidget()->isHidden());
}

TEST_F(NoteWindowView, DeleteShowsTheUndoToastAndUndoBringsTheNoteBack) {
    makeView();
    select("fresh");
    EXPECT_TRUE(view->moreButton()->isHidden());  // nothing stored yet
    showNote("a", "to keep");
    ASSERT_FALSE(view->moreButton()->isHidden());
    QStringList items;
    // Separators are written as a dash, so the comparison covers the order and the grouping as
    // well as the names.
    for (QAction* action : view->moreMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(items, QStringList({"—", "Delete"}));

    // Found by its object name, so the test doesn't hang on the label's wording.
    view->moreMenu()->findChild<QAction*>("delete")->trigger();
    ASSERT_FALSE(view->undoToast()->isHidden());
    EXPECT_EQ(view->undoToast()->message(), "Note deleted. Older backups may still have it");
    EXPECT_TRUE(
        announcer.texts().contains("Note deleted. Older backups may still have it. Undo is available."));
    view->undoToast()->undoButton()->click();
    EXPECT_TRUE(view->undoToast()->isFadingOut());
    // The fade runs in real time and not on the fixture's timers, so it is waited for and not
    // advanced.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->undoToast()->isHidden(); }, 10000));
    // Goes past the 8 seconds after which the next test finds the note removed. The count of
    // deletes stays 0: an undone delete never reaches the store.
    advance(10s);
    EXPECT_EQ(storedContent("a"), "to keep");
    EXPECT_EQ(store.deletes, 0);
    EXPECT_EQ(view->editor()->textView()->rawText(), "to keep");
}

TEST_F(NoteWindowView, DeleteWithoutUndoRemovesTheNoteAfterTheWindow) {
    showNote("a", "gone soon");
    makeView();
    view->moreMenu()->findChild<QAction*>("delete")->trigger();
    // By now the time for an undo is over and the delete has been carried out.
    advance(8s);
    EXPECT_EQ(storedContent("a"), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->undoToast()->isHidden(); }, 10000));
}

TEST_F(NoteWindowView, ThreeNoticesCycleAndResetForAnotherEmail) {
    // A model that accepts a Message-ID without account gives the less-certain notice.
    NoteEditorModel unscoped(store, MessageIdentityService(IdentityPolicy{true, false}), clock, timers,
                             announcer);
    unscoped.setAutosaveDelay(1s);
    NoteEditorView::Options options;
    // This window isn't made by makeView(), so it has to be given the fixture's timers and clock
    // here.
    options.timers = &timers;
    options.clock = &clock;
    NoteEditorView window(unscoped, *preferences, {}, options);
    window.resize(480, 560);
    window.show();
    SelectedMessage noAccount;
    noAccount.messageID = Field<QString>::value(QStringLiteral("lonely@example.com"));
    unscoped.selectionChanged({MailAccess::message(noAccount), 0.1, clock.now()});
    // The single item is the notice about the missing account, shown as soon as the note opens.
    ASSERT_EQ(NoteEditorView::noticeItems(unscoped).size(), 1u);
    EXPECT_TRUE(window.nextNoticeButton()->isHidden());  // a single notice cycles nothing

    // An unsaved draft whose save fails as Mail moves on to another message stays open.
    QTest::keyClicks(window.editor()->textView(), "draft");
    store.inner.failNext = NoteStoreError::database(13, "disk full");
    // No time is advanced in this test, so it is the change of message, not the autosave, that
    // starts the failing save.
    unscoped.selectionChanged({MailAccess::message(selectedMessage("next")), 0.1, clock.now()});
    auto items = NoteEditorView::noticeItems(unscoped);
    ASSERT_EQ(items.size(), 2u);
    // The error comes before the notice about the uncertain match, which is still in the list.
    EXPECT_EQ(items[0].kind, InlineNotice::Kind::error);
    EXPECT_EQ(items[0].text,
              "Couldn't save, so this note stayed open. Press Ctrl+S to try again; Vantel then moves to the "
              "message "
              "selected in Mail Stand-in.");
    // Then Mail shows something without a note.
    unscoped.selectionChanged({MailAccess::multipleSelected(2), 0.1, clock.now()});
    items = NoteEditorView::noticeItems(unscoped);
    ASSERT_EQ(items.size(), 3u);
    // The wording changes with the reading: two selected messages give no single one to move to,
    // so the promise to move on is gone.
    EXPECT_EQ(items[0].text, "Your note couldn't be saved, but your draft is still here. Try Save again.");
    EXPECT_EQ(items[1].kind, InlineNotice::Kind::attention);
    EXPECT_EQ(items[1].text,
              "2 messages are selected in Mail Stand-in. Your unsaved note stays with the message above.");
    EXPECT_TRUE(items[2].text.startsWith("Mail Stand-in didn't give this message a reliable ID"));

    QPushButton* next = window.nextNoticeButton();
    ASSERT_FALSE(next->isHidden());
    QStringList seen;
    for (int press = 0; press < 3; ++press) {
        // Read before the click, so each entry pairs a position with the notice shown at it.
        // Twelve characters are enough to tell the three apart.
        seen << next->text() + " " + window.notice()->text().left(12);
        next->click();
    }
    EXPECT_EQ(seen, QStringList({"1 of 3 Your note co", "2 of 3 2 messages a", "3 of 3 Mail Stand-i"}));
    // The third press has gone from the last notice round to the first.
    EXPECT_EQ(next->text(), "1 of 3");
    EXPECT_EQ(next->accessibleName(), "Notice 1 of 3. Show the next one");

    // The list shrinks below the stored index: the last one shows.
    next->click();
    // Two presses from the first notice lead to index 2, the last of three.
    next->click();
    ASSERT_EQ(window.noticeIndex(), 2);
    // Drops the unsaved draft that kept the note open, so the next message is taken up and the
    // stored index 2 has to fall back.
    unscoped.revert();
    unscoped.selectionChanged({MailAccess::message(selectedMessage("other")), 0.1, clock.now()});
    EXPECT_EQ(window.noticeIndex(), 0);
}

TEST_F(NoteWindowView, OnlyAMessageIDWithItsAccountIsACertainMatch) {
    NoteEditorModel lenient(store, MessageIdentityService(IdentityPolicy{true, true}), clock, timers,
                            announcer);
    // The other two messages are copies of this one, each with a part of its identity taken away.
    SelectedMessage scoped = selectedMessage("scoped");
    SelectedMessage unscopedMessage = scoped;
    unscopedMessage.accountID = Field<QString>::empty();
    SelectedMessage headersOnly = scoped;
    headersOnly.messageID = Field<QString>::empty();
    // Without a Message-ID the match rests on the headers, so a sender and a date are filled in
    // for the fingerprint.
    headersOnly.sender = Field<QString>::value(QStringLiteral("ada@example.com"));
    headersOnly.dateSent = Field<Clock::WallTime>::value(clock.now());
    struct Row {
        SelectedMessage message;
        MessageIdentity::Case primary;
        bool notice;
    };
    const std::vector<Row> rows = {{scoped, MessageIdentity::Case::rfc, false},
                                   {unscopedMessage, MessageIdentity::Case::unscopedRFC, true},
                                   {headersOnly, MessageIdentity::Case::fingerprint, true}};
    for (const Row& row : rows) {
        lenient.selectionChanged({MailAccess::message(row.message), 0.1, clock.now()});
        // Less certain messages open a note as well under this policy; the only difference checked
        // is the notice.
        ASSERT_TRUE(lenient.session());
        EXPECT_EQ(lenient.session()->identity.primary.which(), row.primary);
        EXPECT_EQ(NoteEditorView::noticeItems(lenient).size(), row.notice ? 1u : 0u);
    }
}

TEST_F(NoteWindowView, InspectorNeedsTheWiderWindowAndTheTagsBarItsHeight) {
    // The preference asks for the inspector from the start, so in the first half the width alone
    // decides.
    preferences->defaults().set(NoteEditorView::showsInspectorKey, true);
    makeView({}, {}, {640, 560});
    select("a");
    view->resize(640, 560);
    QApplication::processEvents();
    EXPECT_FALSE(view->isInspectorShown());
    EXPECT_TRUE(view->inspectorColumn()->isHidden());
    // One pixel more than the width that was refused, which pins the limit between 640 and 641.
    view->resize(641, 560);
    QApplication::processEvents();
    EXPECT_TRUE(view->isInspectorShown());
    EXPECT_FALSE(view->inspectorColumn()->isHidden());
    EXPECT_EQ(view->inspectorColumn()->width(), 260);
    EXPECT_EQ(view->inspectorColumn()->accessibleName(), "Inspector");
    // Takes effect at once, without a resize or another note, though the window is still wide
    // enough.
    preferences->defaults().set(NoteEditorView::showsInspectorKey, false);
    EXPECT_TRUE(view->inspectorColumn()->isHidden());

    // A height of 0 passes as a special case, while 479 is refused and 480 is just enough.
    EXPECT_TRUE(NoteEditorView::hasRoomForTagsBar(0));
    EXPECT_FALSE(NoteEditorView::hasRoomForTagsBar(479));
    EXPECT_TRUE(NoteEditorView::hasRoomForTagsBar(480));
    view->resize(641, 479);
    QApplication::processEvents();
    EXPECT_FALSE(view->tagsBarHasRoom());
}

TEST_F(NoteWindowView, ControlsKeyNamesTheShownNoteAndTheSwitch) {
    makeView();
    // The key is the shown note's id, or "none", then a dash and whether a switch is under way.
    EXPECT_EQ(view->currentControlsKey(), "none-false");
    std::vector<QString> keys;
    QObject::connect(view.get(), &NoteEditorView::controlsKeyChanged,
                     [&](const QString& key) { keys.push_back(key); });
    showNote("a", "A's note");
    // Kept as a string now, because the session belongs to another note by the end of the test.
    const QString id = model.session()->id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(view->currentControlsKey(), id + "-false");
    store.hold = true;
    select("b");
    // During the switch the id is still that of the note on screen; only the second half of the
    // key changes.
    EXPECT_EQ(view->currentControlsKey(), id + "-true");
    EXPECT_FALSE(view->footer()->isEnabled());
    ASSERT_NE(view->switchingProgress(), nullptr);
    EXPECT_TRUE(view->switchingProgress()->dimsBackground());
    store.releaseAll();
    EXPECT_TRUE(view->footer()->isEnabled());
    EXPECT_EQ(view->switchingProgress(), nullptr);
    // More keys may come in between, so only the first two and the last are compared.
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], id + "-false");
    EXPECT_EQ(keys[1], id + "-true");
    EXPECT_EQ(keys.back(), model.session()->id.toString(QUuid::WithoutBraces).toUpper() + "-false");
    EXPECT_NE(keys.back(), keys[0]);
}

TEST_F(NoteWindowView, PlaceholderChangesAreSpokenOnceAfterTheDelayAndNeverWhileInert) {
    makeView();
    // Drops whatever opening the window announced, so the list below holds only the placeholders.
    announcer.clear();
    select(MailAccess::mailNotRunning());
    advance(200ms);
    // Starts the delay again and replaces the waiting text. At 399 ms from here, 599 after the
    // first reading, neither has been spoken; at 400 only the second is.
    select(MailAccess::noSelection());
    advance(399ms);
    EXPECT_TRUE(announcer.texts().isEmpty());
    advance(1ms);
    EXPECT_EQ(announcer.texts(), QStringList({"No message selected"}));

    view->setInert(true);
    EXPECT_FALSE(view->isEnabled());
    select(MailAccess::timedOut());
    // Well past the 400 ms, so the silence comes from the inert state and not from the delay.
    advance(1s);
    EXPECT_EQ(announcer.texts(), QStringList({"No message selected"}));
}

TEST_F(NoteWindowView, PanesFadeInUnlessMotionIsReduced) {
    makeView();
    select(MailAccess::mailNotRunning());
    // The fade is done with a graphics effect on the pane, so the effect's presence shows that one
    // is running.
    EXPECT_NE(view->paneWidget()->graphicsEffect(), nullptr);
    KitEnvironment::setReducesMotion(view.get(), true);
    // The setting came after the first pane, so it takes another pane to show that the fade is
    // left out.
    select(MailAccess::noSelection());
    EXPECT_EQ(view->paneWidget()->graphicsEffect(), nullptr);
}

TEST_F(NoteWindowView, SwitchingEmailsKeepsTheWritingPaneWithoutAFade) {
    storeNote("b", "B's note");
    storeNote("c", "C's note");
    makeView();
    showNote("a", "A's note");
    // Kept for its address: after both switches the pane must be this very widget, not a new one
    // that looks the same.
    QWidget* writing = view->paneWidget();
    // The writing pane's first fade-in ends (its effect goes with it).
    ASSERT_TRUE(QTest::qWaitFor([&] { return writing->graphicsEffect() == nullptr; }, 30000));
    std::vector<PaneCase> panes;
    // Notes the pane at each change the model reports, so a short trip through the loading pane
    // would be caught.
    QObject::connect(&model, &NoteEditorModel::changed, [&] { panes.push_back(view->currentPane().which); });
    select("b");  // answered at once
    store.hold = true;
    select("c");  // answered later: the previous note stays meanwhile
    store.releaseAll();
    // Three changes are expected: one for "b", and two for "c", when the switch starts and when
    // its answer arrives.
    EXPECT_EQ(panes, std::vector<PaneCase>(3, PaneCase::writing));
    EXPECT_EQ(view->paneWidget(), writing);
    EXPECT_EQ(writing->graphicsEffect(), nullptr);
    EXPECT_EQ(view->editor()->textView()->rawText(), "C's note");
}

TEST_F(NoteWindowView, ShowingAnotherStoredNoteIsNotAnnouncedAsASave) {
    storeNote("a", "A");
    storeNote("b", "B");
    makeView();
    select("a");
    // Nothing is written here, so a status line that only moves from one stored note to another
    // must stay silent.
    select("b");
    EXPECT_FALSE(announcer.texts().contains("Note saved"));
}

class AskingFiler final : public ReadingConsentAsking {
public:
    bool wants = true;
    std::vector<bool> answers;
    bool wantsPermission() const override { return wants; }
    // Notes the answer and withdraws the question. wants has to change before the signal, because
    // whoever hears it asks wantsPermission() again.
    void answerPermission(bool allow) override {
        answers.push_back(allow);
        wants = false;
        Q_EMIT wantsPermissionChanged();
    }
};

TEST_F(NoteWindowView, ReadingQuestionShowsWhileTheFilerAsksAndConsentIsOpen) {
    AskingFiler filer;
    NoteEditorView::Options options;
    options.filer = &filer;
    makeView(std::move(options));
    select("a");
    ReadingQuestion* question = view->readingQuestion();
    ASSERT_NE(question, nullptr);
    // The question sits in a row of its own, and it is that row which is shown or hidden.
    EXPECT_FALSE(question->parentWidget()->isHidden());
    // The filer still wants its answer here, so the stored consent alone is enough to hide the
    // question.
    preferences->setReadingConsent(ReadingConsent::declined);
    EXPECT_TRUE(question->parentWidget()->isHidden());
    preferences->setReadingConsent(ReadingConsent::unasked);
    EXPECT_FALSE(question->parentWidget()->isHidden());
    // The consent is unasked again, so the click must both reach the filer, once, and take the
    // question away.
    question->allowButton()->click();
    EXPECT_EQ(filer.answers, std::vector<bool>({true}));
    EXPECT_TRUE(question->parentWidget()->isHidden());
}

TEST_F(NoteWindowView, HeaderShowsSubjectSenderAndDate) {
    SelectedMessage m = selectedMessage("a");
    m.sender = Field<QString>::value(QStringLiteral("Ada Lovelace <ada@example.com>"));
    makeView();
    select(MailAccess::message(m));
    NoteHeaderView* header = view->header();
    EXPECT_EQ(header->titleLabel()->text(), "Subject a");
    EXPECT_EQ(header->titleLabel()->toolTip(), "Subject a");
    // Only the name is shown; the address in angle brackets is left out, in the accessible name
    // too.
    EXPECT_EQ(header->contextLabel()->text(), "Ada Lovelace");
    EXPECT_EQ(header->titleBlock()->accessibleName(), "Note for the message Subject a, from Ada Lovelace");

    m.subject = Field<QString>::empty();
    m.sender = Field<QString>::empty();
    // Another Message-ID makes this another email, so the header is filled anew and not just
    // refreshed.
    m.messageID = Field<QString>::value(QStringLiteral("nosubject@example.com"));
    select(MailAccess::message(m));
    // The header fetched for the first email is still the one in use, now with the text for a
    // missing subject.
    EXPECT_EQ(header->titleLabel()->text(), "No Subject");
    EXPECT_TRUE(header->contextLabel()->isHidden());
    // Without a sender the "from" part is dropped whole, so no loose comma or word is read out.
    EXPECT_EQ(header->titleBlock()->accessibleName(), "Note for the message No Subject");
}

}  // namespace
}  // namespace vantel::test
