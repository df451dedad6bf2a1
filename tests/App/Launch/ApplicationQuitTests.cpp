/*
 * Runs the quit path and the SIGTERM path on a real Qt event loop and checks both that loop's exit
 * code and what happened before it ended. In each test a zero timer fires the trigger once exec()
 * is running, and a five-second timer exits with 1, so a quit that never arrives fails instead of
 * hanging.
 */
#include "App/Launch/ApplicationQuit.h"
#include "App/Launch/TerminationSignal.h"
#include "Doubles/InMemoryNoteStore.h"
#include "Notes/Editor/NoteEditorModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <csignal>

namespace vantel {
namespace {

TEST(ApplicationQuit, TheDefaultRouteSavesTheDraftCommitsDeletesAndEndsTheLoop) {
    InMemoryNoteStore store;
    NoteEditorModel editor(store, MessageIdentityService());
    SelectedMessage message;
    message.messageID = Field<QString>::value("<q@x>");
    message.accountID = Field<QString>::value("ACCT-1");
    editor.selectionChanged({MailAccess::message(message), 0, Clock::system().now()});
    // The session appears only while events are processed, so they are pumped here for up to 60
    // seconds.
    QDeadlineTimer deadline(60000);
    while (!editor.session() && !deadline.hasExpired()) QCoreApplication::processEvents();
    ASSERT_TRUE(editor.session());
    editor.setDraft("typed before the signal");
    ASSERT_TRUE(editor.isDirty());

    bool committed = false;
    ApplicationQuit::setHandler([&] {
        ApplicationQuit::saveThenQuit(&editor, [&committed]() -> QCoro::Task<void> {
            committed = true;
            co_return;
        });
    });
    QTimer::singleShot(0, [] { ApplicationQuit::request(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // a route that never ends the loop
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(editor.isDirty());
    EXPECT_TRUE(committed);
    ASSERT_TRUE(editor.session()->saved);
    EXPECT_EQ(editor.session()->saved->content, "typed before the signal");
    // The handler refers to locals of this test and is reached through static calls, so it must be
    // taken out before they go out of scope.
    ApplicationQuit::setHandler({});
}

TEST(TerminationSignal, SigtermBecomesAQuitRequestOnTheEventLoop) {
    TerminationSignal signal;
    int received = 0;
    QObject::connect(&signal, &TerminationSignal::received, [&received] {
        ++received;
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(received, 1);
}

}  // namespace
}  // namespace vantel
