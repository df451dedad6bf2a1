// Applying a pulled page of teammates' changes, as a sync pass does it (open each sealed
// change, decode it, apply the page in one write), at 500 and 5,000 changes a page in
// turns in one run: the cost per change must not grow with the page. The floor is the
// least that work can cost: each sealed change opened and its JSON parsed once, then the
// rows inserted with one prepared statement in one transaction. (The HTTP fetch of the
// page is left out of both.)
#include "../AwaitTask.h"
#include "../BenchFolder.h"

#include "Notes/Chains/OrganizerStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Support/Allocator.h"
#include "Support/Clock.h"
#include "Support/StrictJson.h"
#include "TeamSync/TeamSync.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace vantel {
namespace {

const QString team = QStringLiteral("team-1");

class StoreOnThisThread final : public TeamSync::StoreCaller {
public:
    explicit StoreOnThisThread(SyncServing& store) : store_(store) {}
    void post(Job job) override { job(store_); }

private:
    SyncServing& store_;
};

// A server that answers each pull with the page it was given, then nothing.
class OnePageServer final : public TeamsServing {
public:
    mutable std::optional<ChangePage> page;

    std::optional<TeamsSession> session() const override { return TeamsSession{"t", "acc-a", "dev-a", "a@x.example"}; }
    QCoro::Task<ChangePage> pull(QString, std::int64_t) const override {
        ChangePage answer = page ? std::move(*page) : ChangePage{};
        page.reset();
        co_return answer;
    }
    QCoro::Task<std::vector<std::int64_t>> push(QString, std::vector<SealedChange>, QString) const override {
        co_return {};
    }
#define UNUSED(signature) \
    signature const override { throw TeamsFailure(TeamsError::server); }
    UNUSED(QCoro::Task<void> requestCode(QString))
    UNUSED(QCoro::Task<TeamsSession> signIn(QString, QString, QString))
    UNUSED(QCoro::Task<void> signOut())
    UNUSED(QCoro::Task<void> signOutEverywhere())
    UNUSED(QCoro::Task<void> deleteAccount())
    UNUSED(QCoro::Task<std::vector<RemoteTeam>> teams())
    UNUSED(QCoro::Task<QString> createTeam(QString, QString))
    UNUSED(QCoro::Task<void> deleteTeam(QString))
    UNUSED(QCoro::Task<void> invite(QString, QString, std::optional<QString>))
    UNUSED(QCoro::Task<std::vector<RemoteInvite>> invites())
    UNUSED(QCoro::Task<void> accept(QString))
    UNUSED(QCoro::Task<void> putProof(QString, QString))
    UNUSED(QCoro::Task<void> putOwnRecord(QString, QString))
    UNUSED(QCoro::Task<void> setDomain(QString, std::optional<QString>))
    UNUSED(QCoro::Task<std::vector<RemoteMember>> members(QString))
    UNUSED(QCoro::Task<std::vector<RemoteEvent>> activity(QString))
    UNUSED(QCoro::Task<void> remove(QString, QString))
    UNUSED(QCoro::Task<void> setRole(QString, QString, QString))
    UNUSED(QCoro::Task<std::vector<RemoteDevice>> keylessDevices(QString, std::optional<std::int64_t>))
    UNUSED(QCoro::Task<void> rotate(QString, std::int64_t, QString, QString, std::map<QString, QString>))
    UNUSED(QCoro::Task<void> putKey(QString, QString, std::int64_t, QString))
    UNUSED(QCoro::Task<void> approve(QString, QString, std::int64_t, QString))
#undef UNUSED
};

class OneTeam final : public TeamMembership {
public:
    TeamKeys keysByGeneration;
    bool isTurnedOff() const override { return false; }
    QCoro::Task<bool> refresh() override { co_return true; }
    std::vector<TeamRow> teams() const override { return {{team, "Team", "owner", true, std::nullopt}}; }
    std::optional<Keys> keys(const QString&) const override { return Keys{1, &keysByGeneration, {}}; }
    QCoro::Task<void> loadMembers(const QString&) override { co_return; }
    std::optional<std::vector<RemoteMember>> members(const QString&) const override {
        return std::vector<RemoteMember>{{"acc-a", "a@x.example", "owner", std::nullopt},
                                         {"acc-b", "b@x.example", "member", std::nullopt}};
    }
};

struct Computer {
    explicit Computer(const QString& name) : path(benchFolder() + "/team-sync-" + name + ".sqlite") {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        {
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        store = std::make_unique<OrganizerStore>(path, Clock::system());
        tracker = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        stage = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        store->database().run(QStringLiteral("INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) "
                                             "VALUES (?, 'Hiring', 'custom', 1, 0, ?)"),
                              {tracker, team});
        store->database().run(QStringLiteral("INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) "
                                             "VALUES (?, ?, 'Applied', 0, 0)"),
                              {stage, tracker});
        store->database().run(QStringLiteral("DELETE FROM sync_outbox"));
        teams.keysByGeneration.emplace(1, key.clone());
        sync = std::make_unique<TeamSync>(TeamSync::Collaborators{
            &teams, server, std::make_shared<StoreOnThisThread>(*store), nullptr, nullptr, QString()});
    }

    // A page of `count` new items, sealed as a teammate's computer seals them.
    ChangePage page(int count) {
        ChangePage result;
        for (int i = 0; i < count; ++i) {
            SyncOp op;
            op.tracker = tracker;
            op.kind = QStringLiteral("item");
            op.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            op.parent = tracker;
            const QString company = QStringLiteral("Company %1").arg(++made);
            op.values = {{"company_name", company},   {"company_key", "name:" + company.toLower()},
                         {"role", QStringLiteral("Engineer")}, {"role_key", QStringLiteral("engineer")},
                         {"stage", "custom:" + stage}, {"created_at", QString::number(made)},
                         {"updated_at", QString::number(made)}};
            const QString text = QString::fromUtf8(TeamSync::payload(op, {"acc-b", "dev-b", team, made}));
            result.changes.push_back({++seq, "dev-b", 1, TeamsCrypto::seal(text, key), 0, QStringLiteral("acc-b")});
        }
        return result;
    }
    // Back to an empty tracker, so every turn applies into a database of the same size.
    void clear() { store->database().run(QStringLiteral("DELETE FROM applications WHERE tracker_id = ?"), {tracker}); }

    QString path;
    std::unique_ptr<OrganizerStore> store;
    QString tracker;
    QString stage;
    TeamKey key = TeamsCrypto::newTeamKey();
    OneTeam teams;
    std::shared_ptr<OnePageServer> server = std::make_shared<OnePageServer>();
    std::unique_ptr<TeamSync> sync;
    std::int64_t seq = 0;
    int made = 0;
};

// The floor: the same page opened and parsed, its rows by one prepared insert in one
// transaction.
double floorSeconds(Computer& computer, int count) {
    sqlite3* db = computer.store->database().handle();
    sqlite3_stmt* insert = nullptr;
    const ChangePage page = computer.page(count);
    sqlite3_exec(db, "INSERT INTO sync_applying (flag) VALUES (1)", nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (const RemoteChange& change : page.changes) {
        const std::optional<QString> text = TeamsCrypto::open(change.sealed, computer.key);
        if (!text) std::abort();
        benchmark::DoNotOptimize(parseJson(text->toUtf8()));
    }
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage, "
                       "created_at, updated_at) VALUES (?, ?, ?, ?, 'Engineer', 'engineer', ?, ?, ?)",
                       -1, &insert, nullptr);
    const QByteArray tracker = computer.tracker.toUtf8();
    const QByteArray stage = ("custom:" + computer.stage).toUtf8();
    for (int i = 0; i < count; ++i) {
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        const QByteArray company = QStringLiteral("Company %1").arg(++computer.made).toUtf8();
        const QByteArray key = "name:" + company.toLower();
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, tracker.constData(), int(tracker.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, company.constData(), int(company.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, stage.constData(), int(stage.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 6, computer.made);
        sqlite3_bind_int64(insert, 7, computer.made);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    sqlite3_exec(db, "DELETE FROM sync_applying", nullptr, nullptr, nullptr);
    return took.count();
}

double applySeconds(Computer& computer, int count) {
    computer.server->page = computer.page(count);
    const auto start = std::chrono::steady_clock::now();
    await(computer.sync->syncNow());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (computer.store->database().scalarInt("SELECT count(*) FROM applications WHERE tracker_id = ?",
                                             {computer.tracker}) != count)
        std::abort();
    return took.count();
}

void ApplyPulledPage(benchmark::State& state) {
    Computer small(QStringLiteral("500")), large(QStringLiteral("5000"));
    double smallSeconds = 0, largeSeconds = 0, floor = 0;
    for (auto _ : state) {
        small.clear();
        large.clear();
        smallSeconds += applySeconds(small, 500);
        const double turn = applySeconds(large, 5000);
        largeSeconds += turn;
        large.clear();
        floor += floorSeconds(large, 5000);
        state.SetIterationTime(turn);
    }
    const double turns = double(state.iterations());
    state.counters["ns_per_change_500"] = smallSeconds * 1e9 / (turns * 500);
    state.counters["ns_per_change_5000"] = largeSeconds * 1e9 / (turns * 5000);
    state.counters["ratio_5000_to_500"] = (largeSeconds / 5000) / (smallSeconds / 500);
    state.counters["floor_ns_per_change"] = floor * 1e9 / (turns * 5000);
    state.counters["over_floor"] = largeSeconds / floor;
}
BENCHMARK(ApplyPulledPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    if (!vantel::chooseBenchFolder(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
