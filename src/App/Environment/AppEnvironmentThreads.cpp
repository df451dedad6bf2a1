// The company-thread pieces of the environment: the recorder that files emails (step 6)
// and the note window's company line (step 16), which reloads the companies list after
// every filing until Home takes that over.
#include "App/Environment/AppEnvironment.h"

#include <QCoroFuture>

namespace vantel {

ThreadCalls AppEnvironment::threadCalls() {
    OrganizerActor* actor = threads_.get();
    if (!actor) return {};
    return [actor](std::function<void(ThreadServing&)> body) {
        return actor->call([body = std::move(body)](OrganizerStore& store) { body(store); });
    };
}

ThreadRecorder* AppEnvironment::threadRecorder() {
    return dynamic_cast<ThreadRecorder*>(recorder_.get());
}

std::unique_ptr<NoteHookAttaching> AppEnvironment::standardRecorder(AppEnvironment& environment) {
    // Asked at every shown email; once the preferences are gone nothing is remembered.
    QPointer<PreferencesStore> preferences = &environment.preferences();
    return std::make_unique<ThreadRecorder>(environment.threadCalls(), [preferences] {
        return preferences && preferences->rememberOpenedEmails();
    });
}

void AppEnvironment::buildThreadLink() {
    ThreadCalls calls = threadCalls();
    NoteThreadLink::Lookup lookup;
    if (calls) {
        lookup = [calls](MessageIdentity identity) -> QCoro::Task<std::optional<ThreadPosition>> {
            auto position = std::make_shared<std::optional<ThreadPosition>>();
            QFuture<void> reading = calls([identity, position](ThreadServing& threads) {
                *position = threads.thread(identity);
            });
            co_await reading;
            co_return *position;
        };
    }
    threadLink_ = std::make_unique<NoteThreadLink>(std::move(lookup), [this](QUuid) {
        if (openHomeWindow) openHomeWindow();
    });
    if (ThreadRecorder* recorder = threadRecorder())
        recorder->setOnRecorded([this] { reloadThreads(); });
}

void AppEnvironment::reloadThreads() {
    ThreadCalls calls = threadCalls();
    if (!calls) return;
    [](QPointer<AppEnvironment> self, ThreadCalls calls) -> QCoro::Task<void> {
        auto threads = std::make_shared<std::vector<ThreadSummary>>();
        try {
            QFuture<void> reading = calls([threads](ThreadServing& service) { *threads = service.threads(); });
            co_await reading;
        } catch (...) {
            co_return;  // the line keeps what it shows
        }
        if (self && self->threadLink_) self->threadLink_->setThreads(std::move(*threads));
    }(QPointer<AppEnvironment>(this), std::move(calls));
}

}  // namespace vantel
