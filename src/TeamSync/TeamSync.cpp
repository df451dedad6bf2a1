#include "TeamSync/TeamSync.h"

#include "Support/StrictJson.h"
#include "Teams/TeamsCrypto.h"

#include <nlohmann/json.hpp>

#include <QMetaObject>

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>

// Each awaited call is named before the co_await: g++ 12 destroys the copied parameters
// of a coroutine twice when the call and the co_await share one expression.
namespace vantel {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const QString genericProblem = QStringLiteral(
    "Vantel couldn't sync this computer's shared trackers. Nothing was lost; it will try again.");
const QString newerVersionProblem = QStringLiteral(
    "A teammate's change needs a newer Vantel. Update Vantel to receive it and the changes after it.");
const QString stoppedNewer = QStringLiteral(
    "Sync stopped at a teammate's change that needs a newer Vantel. The changes after it wait.");
const QString stoppedKeyless = QStringLiteral(
    "Sync stopped at a change sealed with a key this computer doesn't have yet. The changes after it wait.");

// The seal's members of an opened payload: absent when missing, nothing at all when one
// is there with the wrong type (a form this version does not read).
struct ReadSeal {
    std::optional<QString> author;
    std::optional<QString> device;
    std::optional<QString> team;
    std::optional<std::int64_t> counter;
};
std::optional<ReadSeal> readSeal(const json& value) {
    ReadSeal seal;
    const auto text = [&](const char* key, std::optional<QString>& into) {
        const auto found = value.find(key);
        if (found == value.end()) return true;
        if (!found->is_string()) return false;
        into = QString::fromStdString(found->get<std::string>());
        return true;
    };
    if (!text("author", seal.author) || !text("device", seal.device) || !text("team", seal.team))
        return std::nullopt;
    if (const auto found = value.find("counter"); found != value.end()) {
        if (!found->is_number_integer()) return std::nullopt;
        seal.counter = found->get<std::int64_t>();
    }
    return seal;
}

}  // namespace

struct TeamSync::WriteRelay {
    std::mutex mutex;
    TeamSync* target = nullptr;
};

TeamSync::TeamSync(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators)) {
    if (!c_.timers) c_.timers = &Timers::system();
    if (c_.defaults)
        for (const QString& key :
             c_.defaults->stringArray(QString::fromLatin1(toldKey)).value_or(QStringList()))
            told_.insert(key);
}

TeamSync::~TeamSync() {
    // A notice already posted is dropped with this object's events.
    if (!relay_) return;
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
}

void TeamSync::setProblem(std::optional<QString> problem) {
    if (problem == lastProblem_) return;
    lastProblem_ = std::move(problem);
    Q_EMIT lastProblemChanged();
}

void TeamSync::setSyncing(bool syncing) {
    if (syncing == syncing_) return;
    syncing_ = syncing;
    Q_EMIT isSyncingChanged();
}

void TeamSync::storeTold() {
    if (!c_.defaults) return;
    QStringList keys(told_.begin(), told_.end());
    keys.sort();
    c_.defaults->set(QString::fromLatin1(toldKey), keys);
}

bool TeamSync::listed(const QString& team) const {
    const auto rows = c_.teams->teams();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const TeamMembership::TeamRow& row) { return row.id == team; });
}

QString TeamSync::approvalKey(const ApprovalRequest& request) {
    return request.item.toString(QUuid::WithoutBraces).toUpper() + request.stage.raw();
}

ReminderNotificationText TeamSync::notification(const ApprovalRequest& request, const QString& tracker) {
    return {QStringLiteral("Approval needed in ") + tracker,
            request.company + QStringLiteral(" · ") + request.role + QStringLiteral(": moving to ") +
                request.stageName,
            std::nullopt};
}

std::optional<QString> TeamSync::name(const std::optional<QString>& account) const {
    if (!account) return std::nullopt;
    for (const TeamMembership::TeamRow& row : c_.teams->teams())
        if (const auto members = c_.teams->members(row.id))
            for (const RemoteMember& member : *members)
                if (member.accountId == *account) return member.email;
    return std::nullopt;
}

QByteArray TeamSync::payload(const SyncOp& op, const Seal& seal) {
    // Keys stay sorted: nlohmann's object is ordered by key.
    json value = json::parse(op.toJSON().toStdString());
    value["author"] = seal.author.toStdString();
    value["counter"] = seal.counter;
    value["device"] = seal.device.toStdString();
    value["team"] = seal.team.toStdString();
    return QByteArray::fromStdString(value.dump());
}

std::optional<QString> TeamSync::skipped(const QString& team) const {
    const auto found = skipped_.find(team);
    if (found == skipped_.end()) return std::nullopt;
    return found->second;
}

void TeamSync::noteSkipped(const QString& team, const RemoteChange& change, const QString& why) {
    const QString who = name(change.accountId).value_or(QStringLiteral("a former member"));
    const QString note =
        QStringLiteral("Skipped a change from ") + who + QStringLiteral(" that ") + why +
        QStringLiteral(" (number %1 in the team's log); the changes after it arrived.").arg(change.seq);
    if (skipped(team) == note) return;
    skipped_[team] = note;
    Q_EMIT stoppedChanged();
}

std::optional<QString> TeamSync::stopped(const QString& team) const {
    const auto found = stopped_.find(team);
    if (found == stopped_.end()) return std::nullopt;
    return found->second;
}

void TeamSync::setStopped(const QString& team, std::optional<QString> why) {
    if (stopped(team) == why) return;
    if (why)
        stopped_[team] = *why;
    else
        stopped_.erase(team);
    Q_EMIT stoppedChanged();
}

std::int64_t TeamSync::counterBase(const QString& team, std::int64_t upTo) {
    static_assert(pushLimit < 1000, "a batch's counters must stay below the next batch's");
    if (c_.defaults)
        counters_ = c_.defaults->dictionary(QString::fromLatin1(countersKey)).value_or(counters_);
    QVariantMap mine = counters_.value(team).toMap();
    const std::int64_t stored = mine.value(QStringLiteral("base")).toLongLong();
    if (mine.contains(QStringLiteral("base")) && mine.value(QStringLiteral("upTo")).toLongLong() == upTo)
        return stored;
    // The clock keeps counters ahead of earlier ones even when this record is lost.
    const std::int64_t now = (c_.clock ? *c_.clock : Clock::system()).nowMilliseconds() * 1000;
    std::int64_t base = now;
    if (stored < std::numeric_limits<std::int64_t>::max() - 1000) base = std::max(now, stored + 1000);
    mine[QStringLiteral("base")] = qlonglong(base);
    mine[QStringLiteral("upTo")] = qlonglong(upTo);
    counters_[team] = mine;
    if (c_.defaults) c_.defaults->set(QString::fromLatin1(countersKey), counters_);
    return base;
}

QCoro::Task<bool> TeamSync::share(QUuid tracker, QString team) {
    try {
        auto pending =
            c_.store->call([tracker, team](SyncServing& store) { store.shareTracker(tracker, team); });
        co_await pending;
    } catch (...) {
        setProblem(QStringLiteral("Vantel couldn't share that tracker."));
        co_return false;
    }
    co_await syncNow();
    co_return true;
}

QCoro::Task<void> TeamSync::stopSharing(QUuid tracker) {
    try {
        auto pending = c_.store->call([tracker](SyncServing& store) { store.unshareTracker(tracker); });
        co_await pending;
    } catch (...) {
        // Nothing to tell: the tracker stays shared and the person can try again.
    }
}

QCoro::Task<void> TeamSync::unshareAll() {
    std::vector<SharedTracker> shared;
    try {
        auto pending = c_.store->call([](SyncServing& store) { return store.sharedTrackers(); });
        shared = co_await pending;
    } catch (...) {
    }
    for (const SharedTracker& one : shared) {
        auto pending = stopSharing(one.tracker);
        co_await pending;
    }
}

void TeamSync::start() {
    followLocalWrites();
    startTimed();
    schedulePeriodic();
}

void TeamSync::followLocalWrites() {
    if (relay_) return;
    relay_ = std::make_shared<WriteRelay>();
    relay_->target = this;
    // The store tells on its own thread; the debounce lives on this one.
    c_.store->post([relay = relay_](SyncServing& store) {
        store.onOutboxQueued([relay] {
            std::lock_guard lock(relay->mutex);
            if (relay->target)
                QMetaObject::invokeMethod(relay->target, &TeamSync::noteLocalWrite, Qt::QueuedConnection);
        });
    });
}

void TeamSync::startTimed() {
    // A pass that runs keeps its task; the one asked for now would return at once anyway.
    if (syncing_) return;
    timed_ = syncNow();
}

void TeamSync::schedulePeriodic() {
    periodic_ = c_.timers->after(60s, [this] {
        startTimed();
        schedulePeriodic();
    });
}

void TeamSync::noteLocalWrite() {
    debounce_ = c_.timers->after(2s, [this] {
        // Still writing a pass: the write waits for the next one, 2 s on.
        if (syncing_)
            noteLocalWrite();
        else
            startTimed();
    });
}

QCoro::Task<void> TeamSync::syncNow() {
    if (c_.teams->isTurnedOff()) co_return;
    if (!c_.client->session()) co_return;
    if (syncing_) co_return;
    setSyncing(true);
    setProblem(std::nullopt);
    try {
        co_await runPass();
        co_await refreshWaiting();
    } catch (const EndPass&) {
    }
    setSyncing(false);
}

QCoro::Task<void> TeamSync::unshareTeam(QString team, std::vector<SharedTracker> shared) {
    for (const SharedTracker& one : shared) {
        if (one.team != team) continue;
        try {
            const QUuid tracker = one.tracker;
            auto pending = c_.store->call([tracker](SyncServing& store) { store.unshareTracker(tracker); });
            co_await pending;
        } catch (...) {
            setProblem(genericProblem);
            throw EndPass{};
        }
        Q_EMIT storeChanged();
        // Kept, so that the tracker comes back whole if this computer is let in again.
        if (!c_.defaults) continue;
        QVariantMap departed =
            c_.defaults->dictionary(QString::fromLatin1(departedKey)).value_or(QVariantMap());
        QStringList trackers = departed.value(team).toStringList();
        const QString id = one.tracker.toString(QUuid::WithoutBraces).toUpper();
        if (!trackers.contains(id)) trackers.append(id);
        departed[team] = trackers;
        c_.defaults->set(QString::fromLatin1(departedKey), departed);
    }
}

QCoro::Task<void> TeamSync::rejoinDeparted(QString team) {
    if (!c_.defaults) co_return;
    QVariantMap departed = c_.defaults->dictionary(QString::fromLatin1(departedKey)).value_or(QVariantMap());
    if (!departed.contains(team)) co_return;
    for (const QString& id : departed.value(team).toStringList()) {
        const QUuid tracker = QUuid::fromString(id);
        if (tracker.isNull()) continue;
        try {
            auto pending =
                c_.store->call([tracker, team](SyncServing& store) { store.rejoinTracker(tracker, team); });
            co_await pending;
        } catch (...) {
            setProblem(genericProblem);
            throw EndPass{};
        }
        Q_EMIT storeChanged();
    }
    departed.remove(team);
    c_.defaults->set(QString::fromLatin1(departedKey), departed);
}

QCoro::Task<void> TeamSync::runPass() {
    const bool refreshed = co_await c_.teams->refresh();
    std::vector<SharedTracker> shared;
    try {
        auto pending = c_.store->call([](SyncServing& store) { return store.sharedTrackers(); });
        shared = co_await pending;
    } catch (...) {
        setProblem(genericProblem);
        throw EndPass{};
    }
    std::set<QString> visit;
    for (const SharedTracker& one : shared) visit.insert(one.team);
    for (const TeamMembership::TeamRow& row : c_.teams->teams())
        if (row.hasKey) visit.insert(row.id);

    for (const QString& team : visit) {
        if (refreshed && !listed(team)) {
            auto pending = unshareTeam(team, shared);
            co_await pending;
            continue;
        }
        const auto lent = c_.teams->keys(team);
        if (!lent) continue;
        // A copy of this pass's own: signing out, leaving or a restore may drop or replace
        // the model's keys while the pass waits on the server.
        const TeamKeys held = cloneKeys(*lent->all);
        const TeamMembership::Keys keys{lent->current, &held, lent->refused};
        // Welcomed back: what was unshared when the team went is received again, from
        // where this computer's pull left off.
        if (refreshed) {
            auto pending = rejoinDeparted(team);
            co_await pending;
        }

        // A failure of the team server decides by its kind; anything else ends the pass.
        auto failed = [&](TeamsError error, bool pushing) -> bool {  // true: go on to pull
            if (error == TeamsError::signedOut) {
                setProblem(teamsSentence(error, c_.supportAddress));
                throw EndPass{};
            }
            setProblem(teamsSentence(error, c_.supportAddress));
            // A computer that regained the key itself may not send until a teammate's gives
            // it the key, but it still receives.
            return pushing && (error == TeamsError::teamFull || error == TeamsError::notAllowed);
        };

        std::optional<TeamsError> pushError;
        try {
            auto pending = push(team, keys);
            co_await pending;
        } catch (const TeamsFailure& failure) {
            pushError = failure.error();
        } catch (const EndPass&) {
            throw;
        } catch (...) {
            setProblem(genericProblem);
            throw EndPass{};
        }
        if (pushError && *pushError == TeamsError::notAllowed && !listed(team)) {
            auto pending = unshareTeam(team, shared);
            co_await pending;
            continue;
        }
        if (pushError && !failed(*pushError, true)) continue;

        auto pending = c_.teams->loadMembers(team);
        co_await pending;
        const auto members = c_.teams->members(team);
        if (!members || members->empty()) continue;
        TeamRoles roles;
        for (const RemoteMember& member : *members) {
            if (member.isOwner()) roles.owners.insert(member.accountId);
            roles.members.insert(member.accountId);
        }
        std::optional<TeamsError> pullError;
        try {
            auto pending = pull(team, keys, roles);
            co_await pending;
        } catch (const TeamsFailure& failure) {
            pullError = failure.error();
        } catch (const EndPass&) {
            throw;
        } catch (...) {
            setProblem(genericProblem);
            throw EndPass{};
        }
        if (pullError && *pullError == TeamsError::notAllowed && !listed(team)) {
            auto pending = unshareTeam(team, shared);
            co_await pending;
            continue;
        }
        if (pullError) failed(*pullError, false);
    }
}

QCoro::Task<void> TeamSync::push(QString team, TeamMembership::Keys keys) {
    const auto current = keys.all ? keys.all->find(keys.current) : TeamKeys::const_iterator();
    if (!keys.all || current == keys.all->end()) co_return;
    const std::optional<TeamsSession> session = c_.client->session();
    if (!session) co_return;
    const TeamKey& key = current->second;
    for (;;) {
        auto pending =
            c_.store->call([team](SyncServing& store) { return store.pendingChanges(team, pushLimit); });
        const SyncBatch batch = co_await pending;
        if (!batch.upTo) co_return;
        if (!batch.ops.empty()) {
            std::vector<QString> plaintexts;
            std::vector<SealedChange> sealed;
            Seal seal{session->accountID, session->deviceID, team, counterBase(team, *batch.upTo)};
            for (const SyncOp& op : batch.ops) {
                const QString text = QString::fromUtf8(payload(op, seal));
                ++seal.counter;
                plaintexts.push_back(text);
                sealed.push_back({keys.current, TeamsCrypto::seal(text, key)});
            }
            const QString batchKey = TeamsCrypto::batchKey(session->deviceID, *batch.upTo, plaintexts, key);
            auto sending = c_.client->push(team, std::move(sealed), batchKey);
            co_await sending;
        }
        const std::int64_t upTo = *batch.upTo;
        auto marking = c_.store->call([team, upTo](SyncServing& store) { store.markPushed(team, upTo); });
        co_await marking;
    }
}

QCoro::Task<void> TeamSync::pull(QString team, TeamMembership::Keys keys, TeamRoles roles) {
    auto pending = c_.store->call([team](SyncServing& store) { return store.lastSeq(team); });
    std::int64_t after = co_await pending;
    for (;;) {
        auto fetching = c_.client->pull(team, after);
        const ChangePage page = co_await fetching;
        std::vector<AppliedChange> pairs;
        std::int64_t handled = after;  // the last change taken, applied or refused
        std::optional<QString> stop;
        for (const RemoteChange& change : page.changes) {
            // A change at or before the cursor was taken already; applying it again would
            // undo what came after it and move the cursor back.
            if (change.seq <= handled) continue;
            const auto refuse = [&] {
                ++refused_;
                handled = change.seq;
            };
            if (keys.refused.count(change.generation)) {
                refuse();
                continue;
            }
            const auto key = keys.all ? keys.all->find(change.generation) : TeamKeys::const_iterator();
            if (!keys.all || key == keys.all->end()) {
                // Below the first key, or past the next the team could have made since this
                // pass began: no key will ever come for it.
                if (change.generation < 1 || change.generation > keys.current + 1) {
                    noteSkipped(team, change, QStringLiteral("is sealed with a key the team never had"));
                    refuse();
                    continue;
                }
                stop = stoppedKeyless;
                break;
            }
            // Whoever holds the key could have sealed it; what doesn't open was made by
            // someone who doesn't, and waiting would hold up every change after it for good.
            const std::optional<QString> text = TeamsCrypto::open(change.sealed, key->second);
            if (!text) {
                noteSkipped(team, change, QStringLiteral("doesn't open with the team's key"));
                refuse();
                continue;
            }
            std::optional<SyncOp> op;
            std::optional<ReadSeal> seal;
            try {
                const json document = parseJson(text->toUtf8());
                op = SyncOp::fromJSON(document);
                seal = readSeal(document);
            } catch (...) {
                op.reset();
            }
            if (!op || !seal) {
                setProblem(newerVersionProblem);
                stop = stoppedNewer;
                break;
            }
            // Sealed by the account the server names, for this team, with its place in
            // the sending device's order: otherwise a server could pass a change off as
            // an approver's, or send one again or out of turn.
            if (!seal->author || !seal->device || !seal->counter || seal->team != team || !change.accountId ||
                *change.accountId != *seal->author) {
                refuse();
                continue;
            }
            op->author = change.accountId;
            pairs.push_back({change.seq, std::move(*op), seal->device, seal->counter});
            handled = change.seq;
        }
        // Refused changes after the last applied one must still move the cursor, or every
        // pass would pull them again. The store passes over a change of no known kind and
        // records its seq.
        if (handled > after && (pairs.empty() || pairs.back().seq < handled))
            pairs.push_back({handled, SyncOp()});
        if (!pairs.empty()) {
            // Only the cursor moves when every change was refused here.
            const bool records = pairs.size() > 1 || !pairs.front().op.kind.isEmpty();
            // Moved, not copied: a page holds thousands of changes.
            auto pending = c_.store->call([applied = std::move(pairs), team, roles](SyncServing& store) {
                return store.applyRemote(applied, team, roles);
            });
            refused_ += co_await pending;
            // Committed: the open views read again, as after a local edit.
            if (records) Q_EMIT storeChanged();
        }
        if (stop) {
            setStopped(team, stop);
            co_return;
        }
        setStopped(team, std::nullopt);
        if (!page.more || handled <= after) co_return;
        after = handled;
    }
}

QCoro::Task<void> TeamSync::refreshWaiting() {
    const std::optional<TeamsSession> session = c_.client->session();
    if (!session) co_return;
    const QString me = session->accountID;
    std::vector<ApprovalRequest> requests;
    try {
        auto pending =
            c_.store->call([me](SyncServing& store) { return store.waitingForMe(me, std::nullopt); });
        requests = co_await pending;
    } catch (...) {
        co_return;
    }
    if (requests != waiting_) {
        waiting_ = requests;
        Q_EMIT waitingChanged();
    }
    QSet<QString> keys;
    for (const ApprovalRequest& request : requests) keys.insert(approvalKey(request));
    if (!told_.contains(keys)) {
        told_.intersect(keys);
        storeTold();
    }
    std::vector<ApprovalRequest> fresh;
    for (const ApprovalRequest& request : requests)
        if (!told_.contains(approvalKey(request))) fresh.push_back(request);
    if (fresh.empty()) co_return;

    std::vector<TrackerInfo> trackers;
    try {
        auto pending = c_.store->call([](SyncServing& store) { return store.trackers(); });
        trackers = co_await pending;
    } catch (...) {
    }
    const auto notifier = notifier_;
    bool allowed = false;
    if (notifier) {
        try {
            allowed = co_await notifier->allowed();
        } catch (...) {
            allowed = false;
        }
    }
    for (const ApprovalRequest& request : fresh) {
        told_.insert(approvalKey(request));
        storeTold();
        if (!allowed || !notifier) continue;
        QString trackerName = QStringLiteral("a shared tracker");
        for (const TrackerInfo& tracker : trackers)
            if (tracker.id == request.tracker) trackerName = tracker.name;
        try {
            auto pending = notifier->show(notification(request, trackerName));
            co_await pending;
        } catch (...) {
        }
    }
}

}  // namespace vantel
