/*
 * Runs the polling loop as a coroutine: a poll, a pause of the length the pace gives, and again
 * until the loop's number is no longer current. Each reading passes through poll(), which drops it
 * if outdated, to accept(), which updates the published state and compares the reading's key with
 * the last one to tell a new selection from a repeated one. Coroutines hold the monitor through a
 * QPointer and check it after each wait, since it may be destroyed meanwhile.
 */
#include "Mail/SelectionMonitor.h"

#include "Mail/ChosenMailClient.h"

#include "Mail/MailProvider.h"
#include "Support/Sha256.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>

namespace vantel {

// The pause between two polls: ends when its time is up or when cancelled, whichever
// comes first, and never fails.
class SelectionMonitor::Sleep {
public:
    explicit Sleep(std::chrono::nanoseconds duration) {
        promise_.start();
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { finish(); });
        // Rounds up, so 1.5 ms waits 2 ms and a tiny pause does not become 0; a negative duration
        // counts as 0.
        timer_.start(
            std::chrono::ceil<std::chrono::milliseconds>(std::max(duration, std::chrono::nanoseconds(0))));
    }
    QFuture<void> future() { return promise_.future(); }
    void cancel() {
        timer_.stop();
        finish();
    }

private:
    void finish() {
        // cancel() can come after the timer has fired, or twice, because sleeper_ keeps a pause
        // that has ended; only the first call finishes the promise.
        if (done_) return;
        done_ = true;
        promise_.finish();
    }
    QPromise<void> promise_;
    QTimer timer_;
    bool done_ = false;
};

namespace {

// The three forms stay distinct: an empty string is "value(0:)", a field without value or code is
// "empty", and "a|b" is "value(3:a|b)".
template <typename T>
QString textForm(const Field<T>& field, const std::function<QString(const T&)>& show) {
    if (const T* value = field.get()) {
        const QString shown = show(*value);
        // The length keeps the key unambiguous whatever the value holds.
        return QStringLiteral("value(%1:%2)").arg(shown.size()).arg(shown);
    }
    if (const int* code = field.code()) return QStringLiteral("unavailable(code: %1)").arg(*code);
    return QStringLiteral("empty");
}

QString textForm(const Field<QString>& field) {
    return textForm<QString>(field, [](const QString& text) { return text; });
}

}  // namespace

SelectionMonitor::SelectionMonitor(std::shared_ptr<SelectionSource> source,
                                   PermissionRequest permissionRequest, const Clock& clock, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      permissionRequest_(std::move(permissionRequest)),
      clock_(clock) {
    if (!permissionRequest_) {
        // The lambda shares ownership of the provider, so the provider lives at least as long as
        // the stored request.
        if (auto provider = std::dynamic_pointer_cast<MailProvider>(source_))
            permissionRequest_ = [provider]() { return provider->requestPermission(); };
        else
            permissionRequest_ = []() -> QCoro::Task<std::optional<MailAccess>> { co_return std::nullopt; };
    }
}

SelectionMonitor::~SelectionMonitor() {
    // Ends the pause, so a waiting loop wakes and finishes instead of polling again.
    stop();
}

void SelectionMonitor::setIncludeContentProbe(bool on) {
    if (includeContentProbe_ == on) return;
    includeContentProbe_ = on;
    Q_EMIT changed();
}

QCoro::Task<std::optional<MailAccess>> SelectionMonitor::requestPermission() {
    return permissionRequest_();
}

QCoro::Task<bool> SelectionMonitor::pollOnce() {
    return poll(QPointer<SelectionMonitor>(this));
}

QCoro::Task<bool> SelectionMonitor::poll(QPointer<SelectionMonitor> self) {
    // If poll A takes generation 5 and poll B takes 6 while A waits, A's reading finds 6, is
    // counted as dropped and changes nothing else.
    const quint64 generation = ++self->generation_;
    self->pollStartedAt_ = self->clock_.monotonicNow();
    std::shared_ptr<SelectionSource> source = self->source_;  // kept alive while the reading runs
    const MailObservation reading = co_await source->observe(self->includeContentProbe_);
    if (!self) co_return false;
    if (self->generation_ != generation) {
        ++self->staleDropped_;
        Q_EMIT self->changed();
        co_return false;
    }
    // Only the current poll clears the start time; for a dropped one it already belongs to a newer
    // poll or was cleared by stop().
    self->pollStartedAt_.reset();
    self->accept(reading);
    co_return true;
}

void SelectionMonitor::accept(const MailObservation& reading) {
    ++polls_;
    maxLatency_ = std::max(maxLatency_, reading.latency);
    current_ = reading;
    const QString readingKey = key(reading.access);
    // lastKey_ starts unset, so the first reading counts as a change. It outlasts stop(), so the
    // same selection is not announced again after a restart.
    if (lastKey_ == readingKey) {
        Q_EMIT changed();
        return;
    }
    lastKey_ = readingKey;
    lastActivity_ = clock_.monotonicNow();
    changeLog_.prepend({QUuid::createUuid(), reading.observedAt, label(reading.access), reading.latency});
    // Entries are added one at a time, newest first, so removing the last one is enough to keep
    // the limit.
    if (changeLog_.size() > changeLogLimit) changeLog_.removeLast();
    Q_EMIT changed();
    if (onSelectionChange_) onSelectionChange_(reading);
}

void SelectionMonitor::start(Pace pace) {
    if (loopID_ != 0) return;
    isPolling_ = true;
    // Makes a single poll begun before the start outdated, so that its reading is dropped.
    ++generation_;
    // Numbers begin at 1, leaving 0 for no loop, and are not reused: if loop 1 is still waiting
    // after a stop and a new start, it finds 2 and ends.
    loopID_ = ++loopsStarted_;
    Q_EMIT changed();
    loop(QPointer<SelectionMonitor>(this), std::move(pace), loopID_);
}

void SelectionMonitor::start(std::chrono::nanoseconds interval) {
    start(Pace([interval] { return interval; }));
}

QCoro::Task<> SelectionMonitor::loop(QPointer<SelectionMonitor> self, Pace pace, quint64 loopID) {
    for (;;) {
        if (!self || self->loopID_ != loopID) co_return;
        co_await poll(self);
        if (!self || self->loopID_ != loopID) co_return;
        // The local pointer keeps the pause alive while it is awaited, even when stop() resets
        // sleeper_.
        auto sleep = std::make_shared<Sleep>(pace());
        self->sleeper_ = sleep;
        co_await sleep->future();
    }
}

void SelectionMonitor::pollNow() {
    // Asking for a poll counts as activity even while polling is stopped, when nothing else
    // happens here.
    lastActivity_ = clock_.monotonicNow();
    Q_EMIT changed();
    if (!isPolling_) return;
    source_->nudge();  // ends the provider's pause, so the poll really asks the client
    // Ending the pause makes the loop poll at once. During a reading the stored pause has already
    // ended, so this starts no second poll.
    if (sleeper_) sleeper_->cancel();
}

void SelectionMonitor::stop() {
    // Cleared before the pause is cancelled, so the woken loop sees that it must end. The new
    // generation below drops a reading still awaited; the last reading, the log and the counters
    // stay.
    loopID_ = 0;
    pollStartedAt_.reset();
    if (sleeper_) sleeper_->cancel();
    sleeper_.reset();
    isPolling_ = false;
    ++generation_;
    Q_EMIT changed();
}

// Two readings with the same key count as the same selection. Subject, sender and dates are left
// out, so a change in them alone is not announced, while going from 2 to 3 selected messages is,
// because the count is part of the key.
QString SelectionMonitor::key(const MailAccess& access) {
    switch (access.which()) {
        case MailAccess::Case::message: {
            const SelectedMessage& m = *access.selectedMessage();
            return QStringLiteral("msg|") + textForm(m.accountID) + u'|' + textForm(m.messageID) + u'|' +
                   textForm(m.mailRowID) + u'|' + textForm(m.mailboxName);
        }
        case MailAccess::Case::failed:
            return QStringLiteral("failed(code: %1)").arg(access.number());
        case MailAccess::Case::multipleSelected:
            return QStringLiteral("multipleSelected(count: %1)").arg(access.number());
        case MailAccess::Case::mailNotRunning:
            return QStringLiteral("mailNotRunning");
        case MailAccess::Case::permissionDenied:
            return QStringLiteral("permissionDenied");
        case MailAccess::Case::timedOut:
            return QStringLiteral("timedOut");
        case MailAccess::Case::noSelection:
            return QStringLiteral("noSelection");
        case MailAccess::Case::starting:
            return QStringLiteral("starting");
    }
    return {};
}

QString SelectionMonitor::label(const MailAccess& access) {
    switch (access.which()) {
        case MailAccess::Case::failed:
            return QStringLiteral("Failed (code %1)").arg(access.number());
        case MailAccess::Case::multipleSelected:
            return QStringLiteral("%1 messages selected (ambiguous)").arg(access.number());
        case MailAccess::Case::message:
            // A Message-ID that is missing and one that could not be read get the same label;
            // key() tells them apart.
            if (const QString* id = access.selectedMessage()->messageID.get())
                return QStringLiteral("Message selected, Message-ID digest ") + digest(*id);
            return QStringLiteral("Message selected, NO Message-ID");
        case MailAccess::Case::mailNotRunning:
            return QStringLiteral("%1 not running").arg(ChosenMailClient::name());
        case MailAccess::Case::permissionDenied:
            if (ChosenMailClient::isThunderbird()) return QStringLiteral("Vantel add-on not connected");
            return QStringLiteral("Automation permission denied");
        case MailAccess::Case::timedOut:
            return QStringLiteral("%1 timed out").arg(ChosenMailClient::name());
        case MailAccess::Case::noSelection:
            return QStringLiteral("No selection");
        case MailAccess::Case::starting:
            return QStringLiteral("%1 starting").arg(ChosenMailClient::name());
    }
    return {};
}

QString SelectionMonitor::digest(const QString& text) {
    // Four bytes give 8 hex digits: enough to compare log entries by eye, but two ids can share a
    // digest, so key() uses the full id.
    return QString::fromLatin1(Sha256::digest(text.toUtf8()).left(4).toHex());
}

}  // namespace vantel
