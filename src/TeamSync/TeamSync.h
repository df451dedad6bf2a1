// Carries the changes of shared trackers between this computer's organiser store and
// the team server: the outbox sealed and pushed in batches of 200, teammates' changes
// pulled and applied a page at a time, and the approvals that wait for the signed-in
// account, each announced once. Lives on the main thread; the store is reached through
// its caller, the server through TeamsServing.
//
// A pass runs at start once signed in, 2 s after the last local write that queued
// changes (noteLocalWrite), every 60 s while signed in, and after a tracker is shared.
#pragma once

#include "Notes/Chains/SyncServing.h"
#include "Platform/Defaults.h"
#include "Platform/Notifications/ReminderNotifying.h"
#include "Support/ServiceCaller.h"
#include "Support/Timers.h"
#include "TeamSync/TeamMembership.h"
#include "Teams/TeamsServing.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace vantel {

class TeamSync : public QObject {
    Q_OBJECT

public:
    using StoreCaller = ServiceCaller<SyncServing&>;

    struct Collaborators {
        TeamMembership* teams = nullptr;
        std::shared_ptr<const TeamsServing> client;
        std::shared_ptr<StoreCaller> store;
        Defaults* defaults = nullptr;
        Timers* timers = nullptr;  // the system's when null
        QString supportAddress;
    };

    static constexpr const char* toldKey = "tobrenz.teams.toldApprovals";
    static constexpr int pushLimit = 200;

    explicit TeamSync(Collaborators collaborators, QObject* parent = nullptr);
    ~TeamSync() override;

    const std::optional<QString>& lastProblem() const { return lastProblem_; }
    bool isSyncing() const { return syncing_; }
    const std::vector<ApprovalRequest>& waiting() const { return waiting_; }
    // Teammates' changes refused because the author sealed inside differs from the
    // account the server names.
    int refusedChanges() const { return refused_; }

    void setNotifier(std::shared_ptr<ReminderNotifying> notifier) { notifier_ = std::move(notifier); }

    QCoro::Task<bool> share(QUuid tracker, QString team);
    QCoro::Task<void> stopSharing(QUuid tracker);
    QCoro::Task<void> unshareAll();
    QCoro::Task<void> syncNow();

    // Starts the timers: a pass now, then every 60 s, and follows the store's writes.
    void start();
    // Asks the store to tell of every write that queues outbox rows (noteLocalWrite).
    void followLocalWrites();
    // A local write queued outbox rows: a pass 2 s after the last such write.
    void noteLocalWrite();

    std::optional<QString> name(const std::optional<QString>& account) const;
    static ReminderNotificationText notification(const ApprovalRequest& request, const QString& tracker);
    // The item's id in upper case followed by the stage key.
    static QString approvalKey(const ApprovalRequest& request);

    // The plaintext of one change: the op's JSON with its author sealed alongside.
    static QByteArray payload(const SyncOp& op, const QString& author);

Q_SIGNALS:
    void lastProblemChanged();
    void isSyncingChanged();
    void waitingChanged();

private:
    // The pass ends (no approval refresh).
    struct EndPass {};
    // Carries the store thread's notices to this object while it lives.
    struct WriteRelay;

    QCoro::Task<void> push(QString team, TeamMembership::Keys keys);
    QCoro::Task<void> pull(QString team, TeamMembership::Keys keys, TeamRoles roles);
    QCoro::Task<void> refreshWaiting();
    QCoro::Task<void> runPass();
    QCoro::Task<void> unshareTeam(QString team, std::vector<SharedTracker> shared);

    void setProblem(std::optional<QString> problem);
    void setSyncing(bool syncing);
    void storeTold();
    bool listed(const QString& team) const;
    void schedulePeriodic();
    void startTimed();

    Collaborators c_;
    std::shared_ptr<ReminderNotifying> notifier_;
    std::optional<QString> lastProblem_;
    bool syncing_ = false;
    std::vector<ApprovalRequest> waiting_;
    QSet<QString> told_;
    int refused_ = 0;
    TimerTicket debounce_;
    TimerTicket periodic_;
    std::optional<QCoro::Task<void>> timed_;
    std::shared_ptr<WriteRelay> relay_;
};

}  // namespace vantel
