// Follows the mail client's selection for the rest of the application: polls one
// SelectionSource at a pace its caller chooses, publishes the latest reading,
// announces each new selection once, and keeps a short change log and counters for
// the diagnostics window.
//
// Lives on the GUI thread; every field is read and written there, and changed() is
// emitted there after any published field changed. Polls may overlap (the loop,
// pollNow(), single polls of other callers): each poll, start and stop takes a new
// generation, and a reading is applied only when no newer generation began while it
// was awaited, so the newest poll always wins.
#pragma once

#include "Mail/SelectionSource.h"
#include "Support/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class SelectionMonitor final : public QObject {
    Q_OBJECT

public:
    struct ChangeEntry {
        QUuid id;
        Clock::WallTime at;  // observedAt of the reading
        QString summary;     // label() of its access: never a Message-ID, subject or sender
        double latency = 0;  // seconds
        bool operator==(const ChangeEntry&) const = default;
    };

    using PermissionRequest = std::function<QCoro::Task<std::optional<MailAccess>>()>;
    using Pace = std::function<std::chrono::nanoseconds()>;  // asked on the GUI thread after every poll

    static constexpr qsizetype changeLogLimit = 50;

    // Without a permission request, a MailProvider source is asked itself; any other
    // source gives nothing.
    explicit SelectionMonitor(std::shared_ptr<SelectionSource> source,
                              PermissionRequest permissionRequest = {}, const Clock& clock = Clock::system(),
                              QObject* parent = nullptr);
    ~SelectionMonitor() override;

    void start(Pace pace);  // does nothing while the loop runs
    void start(std::chrono::nanoseconds interval);
    // Runs one poll now, also while stopped; true when its reading was accepted.
    QCoro::Task<bool> pollOnce();
    void pollNow();
    void stop();
    QCoro::Task<std::optional<MailAccess>> requestPermission();

    static QString key(const MailAccess& access);
    static QString label(const MailAccess& access);
    static QString digest(const QString& text);

    const std::optional<MailObservation>& current() const { return current_; }
    const QList<ChangeEntry>& changeLog() const { return changeLog_; }
    int staleDropped() const { return staleDropped_; }
    int polls() const { return polls_; }
    double maxLatency() const { return maxLatency_; }
    bool isPolling() const { return isPolling_; }
    bool includeContentProbe() const { return includeContentProbe_; }
    void setIncludeContentProbe(bool on);
    void setOnSelectionChange(std::function<void(const MailObservation&)> handler) {
        onSelectionChange_ = std::move(handler);
    }
    const std::optional<Clock::MonotonicTime>& pollStartedAt() const { return pollStartedAt_; }
    const std::optional<Clock::MonotonicTime>& lastActivity() const { return lastActivity_; }

Q_SIGNALS:
    void changed();

private:
    class Sleep;
    static QCoro::Task<bool> poll(QPointer<SelectionMonitor> self);
    static QCoro::Task<> loop(QPointer<SelectionMonitor> self, Pace pace, quint64 loopID);
    void accept(const MailObservation& reading);

    std::shared_ptr<SelectionSource> source_;
    PermissionRequest permissionRequest_;
    const Clock& clock_;
    std::optional<MailObservation> current_;
    QList<ChangeEntry> changeLog_;
    int staleDropped_ = 0;
    int polls_ = 0;
    double maxLatency_ = 0;
    bool isPolling_ = false;
    bool includeContentProbe_ = false;
    std::function<void(const MailObservation&)> onSelectionChange_;
    quint64 generation_ = 0;
    quint64 loopID_ = 0;  // 0: no loop
    quint64 loopsStarted_ = 0;
    std::optional<QString> lastKey_;
    std::optional<Clock::MonotonicTime> pollStartedAt_;
    std::optional<Clock::MonotonicTime> lastActivity_;
    std::shared_ptr<Sleep> sleeper_;
};

}  // namespace vantel
