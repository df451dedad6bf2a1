// One delivery pass's read and plan over 10,000 email reminders beside the same SELECT
// stepped directly on the store's connection: what the record mapping and the schedule add.
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/FollowUps/FollowUpSchedule.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>
#include <random>

namespace vantel {
namespace {

constexpr int reminderCount = 10'000;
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
            db.run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                                  "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                   {id, QStringLiteral("msg-%1@example.com").arg(e)});
            // Most reminders lie ahead or were shown; a few are due now, as after a night off.
            const std::int64_t remind = now - 86'400 + std::int64_t(random() % (30 * 86'400));
            const bool delivered = remind < now && random() % 10 != 0;
            db.run(QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, snoozed_until, "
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

void RemindersReadAndPlanned(benchmark::State& state) {
    auto& store = corpus().store();
    for (auto _ : state) {
        const auto records = store.emailReminders();
        std::vector<FollowUpReminderRecord> schedules;
        schedules.reserve(records.size());
        for (const auto& record : records) schedules.push_back(record.schedule);
        benchmark::DoNotOptimize(FollowUpSchedule::plan(schedules, followUpTimeFromSeconds(now)));
    }
}

// The same statement, every column touched, nothing mapped or planned.
void RemindersSelectDirect(benchmark::State& state) {
    sqlite3* handle = corpus().store().database().handle();
    const QByteArray sql(
        "SELECT er.email_reference_id, er.remind_at, er.snoozed_until, er.delivered_at, er.updated_at, es.status, "
        "es.due_on FROM email_reminders er LEFT JOIN email_status es ON es.email_reference_id = "
        "er.email_reference_id ORDER BY COALESCE(er.snoozed_until, er.remind_at), er.email_reference_id");
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) std::abort();
        std::int64_t touched = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < 7; ++column)
                touched += sqlite3_column_type(statement, column) == SQLITE_INTEGER
                               ? sqlite3_column_int64(statement, column)
                               : sqlite3_column_bytes(statement, column);
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(touched);
    }
}

BENCHMARK(RemindersReadAndPlanned)->Unit(benchmark::kMillisecond);
BENCHMARK(RemindersSelectDirect)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
