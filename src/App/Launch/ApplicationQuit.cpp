/*
 * Routes a quit request to the installed handler, or ends the event loop without one, and offers a
 * coroutine that settles the editor's draft and the pending deletes before quitting.
 */
#include "App/Launch/ApplicationQuit.h"

#include "Notes/Editor/NoteEditorModel.h"

#include <QCoreApplication>

#include <QCoro/QCoroTimer>

namespace vantel {

namespace {

ApplicationQuit::Handler& handler() {
    static ApplicationQuit::Handler installed;
    return installed;
}

}  // namespace

void ApplicationQuit::setHandler(Handler replacement) {
    handler() = std::move(replacement);
}

void ApplicationQuit::request() {
    if (handler())
        handler()();
    else
        QCoreApplication::quit();
}

QCoro::Task<void> ApplicationQuit::saveThenQuit(QPointer<NoteEditorModel> editor,
                                                std::function<QCoro::Task<void>()> commitPendingDeletes) {
    using namespace std::chrono_literals;
    static bool quitting = false;
    if (quitting) co_return;  // a second request joins the first
    quitting = true;
    // At most 150 waits of 20 ms make up the 3 s. The QPointer is asked again after each one, as
    // the editor can go away meanwhile.
    for (auto waited = 0ms; editor && editor->isSaving() && waited < runningSaveWait; waited += 20ms)
        co_await QCoro::sleepFor(20ms);
    // A save still running after the wait is not started a second time.
    if (editor && editor->isDirty() && editor->canSave() && !editor->isSaving()) co_await editor->save();
    if (commitPendingDeletes) co_await commitPendingDeletes();
    quitting = false;
    QCoreApplication::quit();
}

}  // namespace vantel
