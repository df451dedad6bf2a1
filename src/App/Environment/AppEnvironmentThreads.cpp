// The company-thread pieces of the environment: the recorder that files emails and the
// note window's company line, whose companies are Home's.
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
            QFuture<void> reading =
                calls([identity, position](ThreadServing& threads) { *position = threads.thread(identity); });
            co_await reading;
            co_return *position;
        };
    }
    // Opening the line shows the company in Home, then brings the Home window forward.
    QPointer<AppEnvironment> self(this);
    threadLink_ = std::make_unique<NoteThreadLink>(std::move(lookup), [self](QUuid thread) {
        [](QPointer<AppEnvironment> self, QUuid thread) -> QCoro::Task<void> {
            if (!self) co_return;
            auto showing = self->home_->showThread(thread);
            co_await showing;
            if (self && self->openHomeWindow) self->openHomeWindow();
        }(self, thread);
    });
    // The line's companies are Home's: Home reloads after every filing.
    connect(home_.get(), &HomeModel::threadsChanged, threadLink_.get(),
            [this] { threadLink_->setThreads(home_->threads()); });
    if (ThreadRecorder* recorder = threadRecorder()) home_->follow(*recorder);
}

}  // namespace vantel
