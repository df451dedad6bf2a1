#include "WindowsFixture.h"

#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace vantel::test {
namespace {

using Choice = QuitGuard::Choice;

class QuitRoutingTest : public WindowsFixture {};

// Each way of quitting with an unsaved draft reaches the guard, which asks; Cancel keeps
// the application, Don't Save ends it.
TEST_F(QuitRoutingTest, EveryQuitPathWithAnUnsavedDraftAsksTheGuard) {
    struct Path {
        const char* name;
        std::function<void(WindowsSetup&)> quit;
    };
    const std::vector<Path> paths{
        {"menu item", [](WindowsSetup& s) { s.commands().quitAction()->trigger(); }},
        {"window close button", [](WindowsSetup& s) { s.noteWindow()->close(); }},
        {"quit request", [](WindowsSetup& s) { s.requestQuit(); }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        build();
        launch();
        typeDraft("unsaved work");
        alerts.asked.clear();
        terminations = 0;

        alerts.answer = Choice::cancel;
        path.quit(*setup);
        EXPECT_EQ(alerts.asked, std::vector<bool>{true});
        EXPECT_EQ(terminations, 0);
        ASSERT_TRUE(setup->noteWindow());
        EXPECT_TRUE(setup->noteWindow()->isVisible()) << "cancel keeps the window";

        alerts.answer = Choice::discard;
        path.quit(*setup);
        EXPECT_EQ(alerts.asked.size(), 2u);
        EXPECT_EQ(terminations, 1);
        setup.reset();
        editor.revert();
    }
}

// SIGTERM: nobody may be there to answer, so a savable draft is saved unasked and the
// application ends; a blank draft leaves the stored note as it is and ends too.
TEST_F(QuitRoutingTest, TerminationSavesASavableDraftWithoutAsking) {
    build();
    launch();
    typeDraft("typed before shutdown");
    alerts.answer = Choice::cancel;
    setup->requestTermination();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(alerts.asked.empty());
    EXPECT_FALSE(editor.isDirty());
    setup.reset();

    build();
    launch();
    terminations = 0;
    editor.setDraft(QStringLiteral("   "));
    ASSERT_TRUE(editor.isDirty());
    setup->requestTermination();
    EXPECT_TRUE(alerts.asked.empty());
    EXPECT_EQ(terminations, 1);
}

// SIGTERM with a draft the store refuses (too long, or another program's write lock the
// save waits for): no question, no alert, the application ends, and the draft is kept
// where the next launch offers it on the same email, until it is saved.
TEST_F(QuitRoutingTest, TerminationKeepsADraftItCannotSaveForTheNextLaunch) {
    struct Case {
        const char* name;
        NoteStoreError refusal;
    };
    const std::vector<Case> cases{
        {"too long", NoteStoreError::contentTooLong(100'000)},
        {"locked", NoteStoreError::database(5, QStringLiteral("database is locked"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const QString kept = folder.file(QStringLiteral("kept-draft.json"));
        editor.setDraftRecoveryPath(kept);
        build();
        launch();
        terminations = 0;
        alerts.asked.clear();
        alerts.informed.clear();
        const QString typed = QStringLiteral("unsavable: ") + c.name;
        typeDraft(typed);
        store.failNext = c.refusal;
        setup->requestTermination();
        QApplication::processEvents();
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(alerts.asked.empty());
        EXPECT_TRUE(alerts.informed.empty());
        EXPECT_TRUE(QFile::exists(kept));
        setup.reset();

        // The next launch: the same email shows the kept draft as unsaved work, and says so.
        NoteEditorModel next{store, MessageIdentityService(), clock, timers};
        next.setAutosaveDelay(std::nullopt);
        next.setDraftRecoveryPath(kept);
        next.selectionChanged({MailAccess::message(message(QStringLiteral("b"))), 0.1, clock.now()});
        ASSERT_TRUE(next.session());
        EXPECT_FALSE(next.hasRecoveredDraft()) << "another email";
        next.selectionChanged({MailAccess::message(message(QStringLiteral("a"))), 0.1, clock.now()});
        ASSERT_TRUE(next.session());
        EXPECT_EQ(next.draft(), typed);
        EXPECT_TRUE(next.isDirty());
        EXPECT_TRUE(next.hasRecoveredDraft());
        QCoro::waitFor(next.save());
        EXPECT_FALSE(next.hasRecoveredDraft());
        EXPECT_FALSE(QFile::exists(kept)) << "saved, the kept draft goes";
        editor.revert();
    }
}

// Drafts kept at two launches on two emails are both offered, each on its own email, until
// saved; a file from before, holding one draft alone, still offers it.
TEST_F(QuitRoutingTest, EveryKeptDraftIsOfferedOnItsOwnEmail) {
    TemporaryFolder folder;
    const QString kept = folder.file(QStringLiteral("kept-draft.json"));
    auto launch = [&] {
        auto model = std::make_unique<NoteEditorModel>(store, MessageIdentityService(), clock, timers);
        model->setAutosaveDelay(std::nullopt);
        model->setDraftRecoveryPath(kept);
        return model;
    };
    auto show = [&](NoteEditorModel& model, const QString& id) {
        model.selectionChanged({MailAccess::message(message(id)), 0.1, clock.now()});
        EXPECT_TRUE(model.session()) << id.toStdString();
    };
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b")}) {
        auto model = launch();
        show(*model, id);
        model->setDraft(QStringLiteral("kept on ") + id);
        ASSERT_TRUE(model->keepDraftForNextLaunch()) << id.toStdString();
    }
    for (const QString& id : {QStringLiteral("b"), QStringLiteral("a")}) {
        auto model = launch();
        show(*model, id);
        EXPECT_TRUE(model->hasRecoveredDraft()) << id.toStdString();
        EXPECT_EQ(model->draft(), QStringLiteral("kept on ") + id);
    }
    {
        auto model = launch();
        show(*model, QStringLiteral("a"));
        QCoro::waitFor(model->save());
        EXPECT_FALSE(model->hasRecoveredDraft());
    }
    ASSERT_TRUE(QFile::exists(kept)) << "b's draft is still kept";
    {
        auto model = launch();
        show(*model, QStringLiteral("a"));
        EXPECT_FALSE(model->hasRecoveredDraft()) << "a's was saved";
        show(*model, QStringLiteral("b"));
        EXPECT_EQ(model->draft(), QStringLiteral("kept on b"));
        model->revert();  // dismissed
    }
    EXPECT_FALSE(QFile::exists(kept));

    // A single draft alone at the top of the file, as files had it before.
    {
        auto model = launch();
        show(*model, QStringLiteral("b"));
        model->setDraft(QStringLiteral("from an older file"));
        ASSERT_TRUE(model->keepDraftForNextLaunch());
    }
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject old = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    ASSERT_TRUE(old.contains(QStringLiteral("drafts")));
    old.remove(QStringLiteral("drafts"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(old).toJson());
    file.close();
    auto model = launch();
    show(*model, QStringLiteral("b"));
    EXPECT_EQ(model->draft(), QStringLiteral("from an older file"));
    model->revert();
}

// SIGTERM while the question (or the alert after it) is on screen: a logout or shutdown
// would kill the application later with the draft unsaved, so it saves and ends now;
// the question's late answer changes nothing.
TEST_F(QuitRoutingTest, TerminationWhileAQuestionIsOpenSavesAndEnds) {
    struct Case {
        const char* name;
        bool saveFails;  // Save was chosen and failed; "couldn't be saved" is on screen
    };
    for (const Case& c : {Case{"the question", false}, Case{"the alert after a failed save", true}}) {
        SCOPED_TRACE(c.name);
        build();
        launch();
        terminations = 0;
        const QString typed = QStringLiteral("typed before logout: ") + c.name;
        typeDraft(typed);
        alerts.holdQuestion = !c.saveFails;
        alerts.holdInform = c.saveFails;
        alerts.answer = Choice::save;
        if (c.saveFails) store.failNext = NoteStoreError::database(10, QStringLiteral("disk I/O error"));
        setup->requestQuit();
        ASSERT_TRUE(setup->quitRouting().isHeld());
        ASSERT_EQ(alerts.open.size(), 1u);
        EXPECT_EQ(alerts.informed.empty(), !c.saveFails);
        EXPECT_TRUE(editor.isDirty());

        setup->requestTermination();
        EXPECT_EQ(terminations, 1);
        EXPECT_FALSE(editor.isDirty());
        EXPECT_EQ(editor.session()->savedContent(), typed);

        alerts.answer = Choice::cancel;
        alerts.answerOpen();
        setup->requestTermination();
        EXPECT_EQ(terminations, 1) << "the late answer and another SIGTERM end nothing more";
        alerts.holdQuestion = alerts.holdInform = false;
        setup.reset();
    }
}

TEST_F(QuitRoutingTest, NothingAtStakeQuitsWithoutAsking) {
    build();
    launch();
    setup->commands().quitAction()->trigger();
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(alerts.asked.empty());
}

TEST_F(QuitRoutingTest, ClosingAWindowWithATrayIconKeepsRunning) {
    noTray = false;
    build();
    launch();
    typeDraft("unsaved work");
    setup->noteWindow()->close();
    QApplication::processEvents();
    EXPECT_TRUE(alerts.asked.empty());
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(editor.isDirty()) << "the draft stays with the editor";
}

TEST_F(QuitRoutingTest, ClosingSetupAloneIsNoQuit) {
    // Setup's end hands over to the presence controller, which shows the note window;
    // closing it as the only window must not end the application first.
    auto in = inputs();
    in.setupContent = [] { return new QLabel(QStringLiteral("setup")); };
    build(std::move(in));
    launch();
    setup->noteWindow()->hide();
    setup->scenes().open(AppWindows::setupID);
    QWidget* window = setup->scenes().window(AppWindows::setupID);
    ASSERT_TRUE(window);
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(alerts.asked.empty());
}

TEST_F(QuitRoutingTest, EscapeClosesSetupAsCtrlWDoes) {
    auto in = inputs();
    in.setupContent = [] { return new QLabel(QStringLiteral("setup")); };
    build(std::move(in));
    launch();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        setup->scenes().open(AppWindows::setupID);
        QPointer<QWidget> window = setup->scenes().window(AppWindows::setupID);
        ASSERT_TRUE(window);
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        QTest::keySequence(window, keys);
        QApplication::processEvents();
        EXPECT_FALSE(window && window->isVisible()) << keys.toString().toStdString();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(QuitRoutingTest, SavingFromTheQuestionQuitsAndAFailedSaveExplainsAndStays) {
    build();
    launch();
    typeDraft("keep me");
    alerts.answer = Choice::save;
    store.failNext = NoteStoreError::database(10, QStringLiteral("disk I/O error"));
    setup->requestQuit();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(alerts.informed, std::vector<QString>{QStringLiteral("Your note couldn't be saved.")});

    setup->requestQuit();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(editor.isDirty());
}

TEST_F(QuitRoutingTest, TheSessionEndsOnlyWhenNothingUnsavedIsLeft) {
    build();
    launch();
    EXPECT_TRUE(setup->quitRouting().sessionMayEnd(true));

    typeDraft("before logout");
    alerts.answer = Choice::cancel;
    EXPECT_FALSE(setup->quitRouting().sessionMayEnd(true));
    EXPECT_EQ(alerts.asked.size(), 1u);

    // Without interaction nobody is asked: a saveable draft is saved.
    EXPECT_TRUE(setup->quitRouting().sessionMayEnd(false));
    EXPECT_EQ(alerts.asked.size(), 1u);
    EXPECT_FALSE(editor.isDirty());

    // A blank draft cannot be saved and is never dropped unasked.
    editor.setDraft(QStringLiteral("   "));
    ASSERT_TRUE(editor.isDirty());
    EXPECT_FALSE(setup->quitRouting().sessionMayEnd(false));
    EXPECT_EQ(terminations, 0) << "the session manager ends the application, not the answer";
}

}  // namespace
}  // namespace vantel::test
