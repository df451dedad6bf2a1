#include "Notes/EmailRules/EmailRuleRunner.h"

#include "Notes/Organizer/OrganizerError.h"

#include <QCoroFuture>

#include <memory>

namespace vantel {

namespace {

// One store call; false when it threw. Futures, tasks and their bodies are named before
// they are awaited: g++ 12 destroys a coroutine's captured copies twice otherwise.
QCoro::Task<bool> attempt(EmailRuleCalls store, std::function<void(EmailRuleActing&)> body) {
    try {
        QFuture<void> call = store(std::move(body));
        co_await call;
    } catch (const OrganizerError& error) {
        // A tag name that cannot be a tag name never will be: nothing to try again.
        co_return error.which() == OrganizerError::Case::invalidName;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

// The rule's actions in order: tag; reference; due-day read and status; pin. True when
// all went through.
QCoro::Task<bool> act(EmailRuleCalls store, EmailRule rule, ResolvedIdentity identity,
                      std::optional<QString> title, std::optional<Clock::WallTime> mailDate,
                      std::optional<QString> sender) {
    bool done = true;
    if (rule.tagName && !rule.tagName->isEmpty()) {
        const QString name = *rule.tagName;
        std::function<void(EmailRuleActing&)> tag = [identity, title, name, mailDate,
                                                     sender](EmailRuleActing& acting) {
            acting.tagEmail(identity, title, name, mailDate, sender);
        };
        QCoro::Task<bool> tagging = attempt(store, tag);
        done = co_await tagging;
    }
    if (!rule.status && !rule.pin) co_return done;

    auto reference = std::make_shared<QUuid>();
    std::function<void(EmailRuleActing&)> ensure = [identity, title, mailDate, sender,
                                                    reference](EmailRuleActing& acting) {
        *reference = acting.ensureEmail(identity, title, mailDate, sender);
    };
    QCoro::Task<bool> ensuring = attempt(store, ensure);
    const bool referenced = co_await ensuring;
    if (!referenced) co_return false;
    const QUuid email = *reference;

    if (rule.status) {
        // A due day that could not be read is not written over with none.
        auto due = std::make_shared<std::optional<QString>>();
        std::function<void(EmailRuleActing&)> readDue = [email, due](EmailRuleActing& acting) {
            *due = acting.emailDueDay(email);
        };
        QCoro::Task<bool> reading = attempt(store, readDue);
        const bool read = co_await reading;
        if (read) {
            const TrackerStatus status = *rule.status;
            std::function<void(EmailRuleActing&)> write = [status, due, email](EmailRuleActing& acting) {
                acting.setEmailStatus(status, *due, email);
            };
            QCoro::Task<bool> writing = attempt(store, write);
            const bool written = co_await writing;
            done = done && written;
        } else {
            done = false;
        }
    }
    if (rule.pin) {
        std::function<void(EmailRuleActing&)> pin = [email](EmailRuleActing& acting) {
            acting.setPinned(true, email);
        };
        QCoro::Task<bool> pinning = attempt(store, pin);
        const bool pinned = co_await pinning;
        done = done && pinned;
    }
    co_return done;
}

}  // namespace

EmailRuleRunner::EmailRuleRunner(EmailRulesModel& rules, EmailRuleCalls store, QObject* parent)
    : QObject(parent), rules_(&rules), store_(std::move(store)) {}

void EmailRuleRunner::attach(EditorHooks& hooks, NoteEditorModel&) {
    QPointer<EmailRuleRunner> self(this);
    hooks.messageShown = [earlier = std::move(hooks.messageShown), self](const ResolvedIdentity& identity,
                                                                         const MessageSummary& summary) {
        if (earlier) earlier(identity, summary);
        if (self) {
            [[maybe_unused]] auto running = self->run(identity, summary);
        }
    };
}

QCoro::Task<void> EmailRuleRunner::run(ResolvedIdentity identity, MessageSummary summary) {
    if (!store_ || !rules_) co_return;
    const std::optional<QString> messageID = identity.primary.messageID();
    if (identity.primary.which() == MessageIdentity::Case::fingerprint || !messageID) co_return;
    const QList<EmailRule> taken = rules_->takeMatches(*messageID, summary.senderAddress, summary.subject);
    if (taken.isEmpty()) co_return;

    // Everything the run needs after its first await is held here, not through `this`.
    QPointer<EmailRuleRunner> self(this);
    QPointer<EmailRulesModel> rules = rules_;
    const EmailRuleCalls store = store_;
    for (const EmailRule& rule : taken) {
        QCoro::Task<bool> acting =
            act(store, rule, identity, summary.subject, summary.date, summary.senderAddress);
        const bool done = co_await acting;
        if (rules) rules->finish(rule.id, *messageID, done);
    }
    if (self && self->onApplied_) self->onApplied_();
}

}  // namespace vantel
