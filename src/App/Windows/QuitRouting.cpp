#include "App/Windows/QuitRouting.h"

#include "Notes/Editor/NoteEditorModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

namespace vantel {

// The answers when the session manager allows no interaction: save what can be saved,
// never drop a draft unasked.
class QuitRouting::SilentAlerts final : public QuitAlerts {
public:
    QCoro::Task<QuitGuard::Choice> askUser(bool canSave, std::optional<QString>) override {
        co_return canSave ? QuitGuard::Choice::save : QuitGuard::Choice::cancel;
    }
    QCoro::Task<void> inform(QString, QString) override { co_return; }
};

QuitRouting::QuitRouting(Hooks hooks, QuitAlerts& alerts, Timers& timers, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      alerts_(alerts),
      silent_(std::make_unique<SilentAlerts>()),
      activeAlerts_(&alerts),
      timers_(timers) {
    QuitRequest::Hooks request;
    request.editor = hooks_.editor;
    request.otherDeletesPending = hooks_.otherDeletesPending;
    request.storedDataBusy = hooks_.storedDataBusy;
    request.commitPendingDeletes = hooks_.commitPendingDeletes;
    QPointer<QuitRouting> self(this);
    request.askUser = [self](bool canSave, std::optional<QString> subject) -> QCoro::Task<QuitGuard::Choice> {
        if (!self) co_return QuitGuard::Choice::cancel;
        if (self->terminating_) {
            // A save that waits for another program's lock would outlast the system's patience:
            // the draft is kept for the next launch instead.
            NoteEditorModel* editor = self->hooks_.editor ? self->hooks_.editor() : nullptr;
            const bool waits = editor && editor->isWaitingForLock();
            co_return canSave && !waits ? QuitGuard::Choice::save : QuitGuard::Choice::cancel;
        }
        co_return co_await self->activeAlerts_->askUser(canSave, std::move(subject));
    };
    request.inform = [self](QString message, QString informative) -> QCoro::Task<void> {
        // Nobody may be there to read it, and the draft is kept for the next launch.
        if (self && !self->terminating_)
            co_await self->activeAlerts_->inform(std::move(message), std::move(informative));
    };
    request.reply = [self](bool quit) {
        if (self) self->replied(quit);
    };
    request_ = std::make_unique<QuitRequest>(std::move(request), timers);
}

QuitRouting::~QuitRouting() = default;

void QuitRouting::requestQuit() {
    if (held_) return;
    activeAlerts_ = &alerts_;
    start();
}

void QuitRouting::requestTermination() {
    if (ending_ || terminating_) return;
    if (held_) {
        // A question is on screen that nobody may answer before the system kills us.
        ending_ = true;
        saveAndEnd(QPointer<QuitRouting>(this));
        return;
    }
    terminating_ = true;
    start();
}

QCoro::Task<void> QuitRouting::saveAndEnd(QPointer<QuitRouting> self) {
    NoteEditorModel* editor = self->hooks_.editor ? self->hooks_.editor() : nullptr;
    const auto commitPendingDeletes = self->hooks_.commitPendingDeletes;
    if (editor) {
        // Waits a bounded time for a running save, then saves what can be saved; a draft
        // that cannot be saved (blank, or refused by the store) is not worth the kill.
        QuitGuard guard;
        guard.prompt = [](bool canSave) -> QCoro::Task<QuitGuard::Choice> {
            co_return canSave ? QuitGuard::Choice::save : QuitGuard::Choice::discard;
        };
        QPointer<NoteEditorModel> shown(editor);
        co_await guard.outcome(*editor, self->timers_);
        if (shown && shown->isDirty()) shown->keepDraftForNextLaunch();
    }
    if (commitPendingDeletes) co_await commitPendingDeletes();
    if (self) self->end();
}

void QuitRouting::start() {
    // Held before asking: the request may answer while it is still being made.
    held_ = true;
    if (request_->shouldTerminate() == QuitRequest::Reply::terminateNow) replied(true);
}

void QuitRouting::replied(bool quit) {
    held_ = false;
    if (inSession_) {
        sessionAnswer_ = quit;
        if (sessionLoop_) sessionLoop_->quit();
        return;
    }
    if (ending_) return;  // ends on its own
    if (terminating_ && !quit) {
        // What could not be saved waits for the next launch; the application ends all the same.
        if (NoteEditorModel* editor = hooks_.editor ? hooks_.editor() : nullptr)
            editor->keepDraftForNextLaunch();
        end();
        return;
    }
    if (!quit) {
        Q_EMIT stayedOpen();
        return;
    }
    end();
}

void QuitRouting::end() {
    if (hooks_.terminate) {
        hooks_.terminate();
    } else {
        QCoreApplication::exit(0);
    }
}

bool QuitRouting::sessionMayEnd(bool allowsInteraction) {
    inSession_ = true;
    sessionAnswer_.reset();
    if (!held_) {
        activeAlerts_ = allowsInteraction ? &alerts_ : silent_.get();
        start();
    }
    QEventLoop loop;
    sessionLoop_ = &loop;
    if (!sessionAnswer_) loop.exec();
    sessionLoop_ = nullptr;
    inSession_ = false;
    activeAlerts_ = &alerts_;
    return std::exchange(sessionAnswer_, std::nullopt).value_or(false);
}

void QuitRouting::followSessionManager() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    connect(app, &QGuiApplication::commitDataRequest, this, &QuitRouting::commitData, Qt::DirectConnection);
}

void QuitRouting::commitData(QSessionManager& manager) {
    const bool interaction = manager.allowsInteraction();
    if (!sessionMayEnd(interaction)) manager.cancel();
    if (interaction) manager.release();
}

}  // namespace vantel
