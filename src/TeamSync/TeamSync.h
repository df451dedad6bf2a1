// Carries the changes of shared trackers between this computer's organiser store and
// the team server: the outbox sealed and pushed in batches of 200, teammates' changes
// pulled and applied a page at a time, and the approvals that wait for the signed-in
// account, each announced once. Lives on the main thread; the store is reached through
// its caller, the server through TeamsServing.
//
// A pass runs at start once signed in, 2 s after the last local write that queued
// changes (noteLocalWrite), every 60 s while signed in, and after a tracker is shared.
//
// Each change is sealed with its author's account and device, its team, and a counter
// that only grows from that device: a teammate's computer applies a device's changes
// only in that order, so a change the server sends again or out of turn is refused.
// Trackers unshared because the team was gone here are taken back when this computer
// is a member again, before the team's next pull.
#pragma once

#include "Notes/Organizer/SyncServing.h"
#include "Platform/Defaults.h"
#include "Platform/Notifications/ReminderNotifying.h"
#include "Support/Clock.h"
#include "Support/ServiceCaller.h"
#include "Support/Timers.h"
#include "TeamSync/TeamMembership.h"
#include "Teams/TeamsServing.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <map>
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
        const Clock* clock = nullptr;  // the system's when null
    };
    // What a change is sealed with besides the record.
    struct Seal {
        QString author;
        QString device;
        QString team;
        std::int64_t counter = 0;
    };

    static constexpr const char* toldKey = "tobrenz.teams.toldApprovals";
    // Per team, the first counter of the batch being sent and the outbox row it ends at.
    static constexpr const char* countersKey = "tobrenz.teams.changeCounters";
    // Per team, the trackers unshared here because the team was gone.
    static constexpr const char* departedKey = "tobrenz.teams.departedTrackers";
    static constexpr int pushLimit = 200;

    explicit TeamSync(Collaborators collaborators, QObject* parent = nullptr);
    ~TeamSync() override;

    const std::optional<QString>& lastProblem() const { return lastProblem_; }
    bool isSyncing() const { return syncing_; }
    const std::vector<ApprovalRequest>& waiting() const { return waiting_; }
    // Teammates' changes refused: sealed without author, device, team or counter, for
    // another team, by someone other than the account the server names, under a key
    // this computer refuses, not opening with the team's key (skipped), or (by the
    // store) sent again or out of turn.
    int refusedChanges() const { return refused_; }
    // Why the team's pull stops at a change it cannot read, until it gets past it.
    std::optional<QString> stopped(const QString& team) const;
    // The last change of the team passed over because nobody holding the key made it,
    // named, while this object lives.
    std::optional<QString> skipped(const QString& team) const;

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

    // The plaintext of one change: the op's JSON with the seal's members alongside.
    static QByteArray payload(const SyncOp& op, const Seal& seal);

Q_SIGNALS:
    void lastProblemChanged();
    void isSyncingChanged();
    void waitingChanged();
    void stoppedChanged();  // or skipped
    // A pass committed teammates' changes, or unshared or took back trackers, in the
    // store: what the open views show may have changed.
    void storeChanged();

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
    QCoro::Task<void> rejoinDeparted(QString team);

    void setProblem(std::optional<QString> problem);
    void setStopped(const QString& team, std::optional<QString> why);
    void noteSkipped(const QString& team, const RemoteChange& change, const QString& why);
    // The first counter of the batch that ends at outbox row `upTo`: the same again for
    // a batch sent again, above every earlier one otherwise.
    std::int64_t counterBase(const QString& team, std::int64_t upTo);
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
    std::map<QString, QString> stopped_;
    std::map<QString, QString> skipped_;
    QVariantMap counters_;  // as under countersKey
    TimerTicket debounce_;
    TimerTicket periodic_;
    std::optional<QCoro::Task<void>> timed_;
    std::shared_ptr<WriteRelay> relay_;
};

}  // namespace vantel
