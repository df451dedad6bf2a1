// One delivery pass's read and plan over 100,000 email reminders beside the same SELECT
// stepped directly on the store's connection: what the record mapping and the schedule add.
// The pass reads the unshown reminders that are due and the next one (through the read
// index of unshown reminders); a read of every reminder, as passes once did, stands beside
// it. Each also tells the rows it read, the bytes its records hold and the bytes of the
// connection's page cache after one pass from an empty cache.
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <random>

namespace vantel {
namespace {

constexpr int reminderCount = 100'000;
constexpr std::int64_t now = 1'800'000'000;

class Corpus {
public:
    Corpus() {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        {
            SQLiteDatabase db(path_);
            MigrationRunner().migrate(db);
            fill(db);
        }
        store_ = std::make_unique<OrganizerStore>(path_);
    }
    OrganizerStore& store() { return *store_; }

private:
    static void fill(SQLiteDatabase& db) {
        std::mt19937 random(11);
        db.exec(QStringLiteral("BEGIN"));
        for (int e = 0; e < reminderCount; ++e) {
            const QString id = newUUIDString();
            db.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {id, QStringLiteral("msg-%1@example.com").arg(e)});
            // Most reminders lie ahead or were shown; a few are due now, as after a night off.
            const std::int64_t remind = now - 86'400 + std::int64_t(random() % (30 * 86'400));
            const bool delivered = remind < now && random() % 10 != 0;
            db.run(
                QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, snoozed_until, "
                               "delivered_at, updated_at) VALUES (?, ?, NULL, ?, 0)"),
                {id, remind, delivered ? SQLValue(remind) : SQLValue(std::optional<std::int64_t>())});
            if (e % 3 == 0)
                db.run(QStringLiteral("INSERT INTO email_status (email_reference_id, status, due_on, since, "
                                      "updated_at) VALUES (?, ?, '2026-03-01', 0, 0)"),
                       {id, e % 9 == 0 ? QStringLiteral("done") : QStringLiteral("waiting")});
        }
        db.exec(QStringLiteral("COMMIT"));
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<OrganizerStore> store_;
};

Corpus& corpus() {
    static Corpus instance;
    return instance;
}

// One pass's read and plan; the rows it read and the bytes its records held.
template <typename Read>
std::pair<std::size_t, std::size_t> readAndPlan(Read read) {
    const std::vector<EmailReminderRecord> records = read(corpus().store());
    std::vector<FollowUpReminderRecord> schedules;
    schedules.reserve(records.size());
    for (const auto& record : records) schedules.push_back(record.schedule);
    benchmark::DoNotOptimize(FollowUpSchedule::plan(schedules, followUpTimeFromSeconds(now)));
    std::size_t held = records.capacity() * sizeof(EmailReminderRecord);
    for (const auto& record : records)
        if (record.schedule.dueOn) held += std::size_t(record.schedule.dueOn->capacity()) * sizeof(QChar);
    return {records.size(), held};
}

template <typename Read>
void passes(benchmark::State& state, Read read) {
    corpus();  // made before the first pass is timed
    std::pair<std::size_t, std::size_t> last;
    for (auto _ : state) last = readAndPlan(read);
    state.counters["rows"] = double(last.first);
    state.counters["held_KB"] = double(last.second) / 1024;
    SQLiteDatabase& db = corpus().store().database();
    db.releaseCache();
    readAndPlan(read);
    state.counters["cache_KB"] = double(db.cacheBytes()) / 1024;
}

void UnshownRemindersReadAndPlanned(benchmark::State& state) {
    passes(state, [](OrganizerStore& store) {
        return store.unshownEmailReminders(followUpTimeFromSeconds(now), 1);
    });
}

void EveryReminderReadAndPlanned(benchmark::State& state) {
    passes(state, [](OrganizerStore& store) { return store.emailReminders(); });
}

// A statement stepped directly, every column touched, nothing mapped or planned.
void selectDirect(benchmark::State& state, const QByteArray& sql, const std::vector<std::int64_t>& binds) {
    sqlite3* handle = corpus().store().database().handle();
    std::int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
        for (std::size_t i = 0; i < binds.size(); ++i) sqlite3_bind_int64(statement, int(i + 1), binds[i]);
        std::int64_t touched = 0;
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int column = 0; column < 7; ++column)
                touched += sqlite3_column_type(statement, column) == SQLITE_INTEGER
                               ? sqlite3_column_int64(statement, column)
                               : sqlite3_column_bytes(statement, column);
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(touched);
    }
    state.counters["rows"] = double(rows);
}

const QByteArray selected(
    "SELECT er.email_reference_id, er.remind_at, er.snoozed_until, er.delivered_at, er.updated_at, "
    "es.status, "
    "es.due_on FROM email_reminders er LEFT JOIN email_status es ON es.email_reference_id = "
    "er.email_reference_id ");
const QByteArray unshown(
    "WHERE (er.delivered_at IS NULL OR er.delivered_at < COALESCE(er.snoozed_until, er.remind_at)) AND "
    "es.status "
    "IS NOT 'done' AND COALESCE(er.snoozed_until, er.remind_at) ");
const QByteArray order(" ORDER BY COALESCE(er.snoozed_until, er.remind_at), er.email_reference_id");

// The due unshown rows and the next one through the index, as one statement.
void UnshownSelectDirect(benchmark::State& state) {
    selectDirect(state,
                 "SELECT * FROM (" + selected + unshown + "<= ?1" + order + ") UNION ALL SELECT * FROM (" +
                     selected + unshown + "> ?1" + order + " LIMIT 1)",
                 {now});
}

void EveryReminderSelectDirect(benchmark::State& state) {
    selectDirect(state, selected + order, {});
}

BENCHMARK(UnshownRemindersReadAndPlanned)->Unit(benchmark::kMillisecond);
BENCHMARK(UnshownSelectDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(EveryReminderReadAndPlanned)->Unit(benchmark::kMillisecond);
BENCHMARK(EveryReminderSelectDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
