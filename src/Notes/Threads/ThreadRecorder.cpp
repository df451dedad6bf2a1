/*
 * Turns editor events into background filing: attach() installs the hooks, record() picks the
 * company and starts file(), and the outcome comes back to notify() or countFailure(). The work
 * crosses awaits, so the recorder is held through a QPointer and checked again afterwards, since
 * it may be destroyed in between.
 */
#include "Notes/Threads/ThreadRecorder.h"

#include "Notes/Threads/CompanyDetector.h"

#include <QCoroFuture>
#include <QPointer>

namespace vantel {

namespace {

// Futures are named before they are awaited: g++ 12 destroys a coroutine's captured
// copies twice when the call and the co_await share one expression.
QCoro::Task<void> file(QPointer<ThreadRecorder> self, ThreadCalls store, ResolvedIdentity identity,
                       MessageLabel label, CompanyIdentity company, bool viewed,
                       std::function<void(QPointer<ThreadRecorder>, bool)> finished) {
    try {
        QFuture<void> filing = store([identity, label, company](ThreadServing& threads) {
            threads.record(identity, label, company, {});
        });
        co_await filing;
    } catch (...) {
        finished(self, false);
        co_return;
    }
    if (viewed) {
        // Runs only after the filing succeeded, and its own failure still counts as success, so
        // `finished` is called exactly once either way.
        try {
            const MessageIdentity primary = identity.primary;
            QFuture<void> stamp = store([primary](ThreadServing& threads) { threads.recordView(primary); });
            co_await stamp;
        } catch (...) {
            // A missed view stamp is not worth a failure.
        }
    }
    finished(self, true);
}

}  // namespace

ThreadRecorder::ThreadRecorder(ThreadCalls store, std::function<bool()> remember, QObject* parent)
    : QObject(parent), store_(std::move(store)), remember_(std::move(remember)) {}

void ThreadRecorder::attach(EditorHooks& hooks, NoteEditorModel&) {
    QPointer<ThreadRecorder> self(this);
    hooks.noteSaved = [self](const ResolvedIdentity& identity, const MessageSummary& summary) {
        if (self) self->record(identity, summary, false);
    };
    hooks.messageShown = [self](const ResolvedIdentity& identity, const MessageSummary& summary) {
        // The setting is asked on each shown email, so a change applies from the next one; an
        // empty function means no.
        if (self && self->remember_ && self->remember_()) self->record(identity, summary, true);
    };
}

void ThreadRecorder::record(const ResolvedIdentity& identity, const MessageSummary& summary, bool viewed) {
    // No Message-ID: never filed nor remembered.
    if (identity.primary.which() == MessageIdentity::Case::fingerprint) return;
    // No body is passed, so mail from a hiring system is filed only when its display name or
    // subject names the company.
    const std::optional<CompanyIdentity> company =
        CompanyDetector::company(summary.senderAddress, summary.subject, std::nullopt);
    if (!company) return;
    const MessageLabel label{summary.subject, summary.senderAddress, summary.date};
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle,
    // which is why file() takes everything by value.
    file(QPointer<ThreadRecorder>(this), store_, identity, label, *company, viewed,
         [](QPointer<ThreadRecorder> self, bool succeeded) {
             if (!self) return;
             if (succeeded)
                 self->notify();
             else
                 self->countFailure();
         });
}

QCoro::Task<void> ThreadRecorder::forgetEmailsWithoutNotes() {
    // Both are copied before the await, as `this` may be gone when the coroutine resumes.
    QPointer<ThreadRecorder> self(this);
    ThreadCalls store = store_;
    try {
        QFuture<void> forgetting = store([](ThreadServing& threads) { threads.forgetItemsWithoutNotes(); });
        co_await forgetting;
    } catch (...) {
        if (self) self->countFailure();
        co_return;
    }
    if (self) self->notify();
}

void ThreadRecorder::countFailure() {
    ++failures_;
}

void ThreadRecorder::notify() {
    if (onRecorded_) onRecorded_();
}

}  // namespace vantel
