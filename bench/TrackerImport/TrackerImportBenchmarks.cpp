// Importing a CSV file into the built-in tracker as the application does it (the file
// read with its checks, the model's import over the organizer store on its own thread,
// the reload after it) beside the same work done the fastest plain way (one read, a
// split on commas and line breaks, prepared statements in one transaction, one list
// query). Two files with rows of the same length, 2 MiB of 2,000 rows and 256 KiB of
// 250 rows, give the cost per byte twice: flat bytes/s means the import is linear. The
// store works on its own thread, so the times are wall-clock times.
#include "Home/Views/TrackerCSVFlow.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"
#include "Tracker/InternshipsModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace vantel {
namespace {

constexpr int rowBytes = 1'040;

template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<void> {
        result = co_await task;
        loop.quit();
    };
    auto running = wrapper();
    if (!result) loop.exec();
    return std::move(*result);
}

class Files {
public:
    Files() {
        database_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        SQLiteDatabase db(database_);
        MigrationRunner().migrate(db);
    }
    const QString& database() const { return database_; }
    // A file of `rows` rows of rowBytes bytes each, made once.
    QString file(int rows) {
        const QString path = dir_.filePath(QStringLiteral("rows-%1.csv").arg(rows));
        if (QFile::exists(path)) return path;
        const char* const stages[] = {"Applied", "Phone screen", "Offer", "Saved", "OA"};
        QByteArray text = "Company,Role,Stage,Due,Notes\r\n";
        for (int i = 0; i < rows; ++i) {
            QByteArray row = QStringLiteral("Company %1,Intern %2,%3,2026-%4-%5,")
                                 .arg(i, 5, 10, QLatin1Char('0'))
                                 .arg(i % 7)
                                 .arg(QLatin1String(stages[i % 5]))
                                 .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                 .toUtf8();
            row += QByteArray(rowBytes - row.size() - 2, 'n') + "\r\n";
            text += row;
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) std::abort();
        return path;
    }
    // Removes every item of the built-in tracker between runs.
    void clear() {
        OrganizerStore store(database_);
        store.database().exec(QStringLiteral("DELETE FROM item_events"));
        store.database().exec(QStringLiteral("DELETE FROM applications"));
    }

private:
    QTemporaryDir dir_;
    QString database_;
};

Files& files() {
    static Files instance;
    return instance;
}

void ImportThroughTheModel(benchmark::State& state) {
    const QString file = files().file(int(state.range(0)));
    const QString path = files().database();
    Actor<OrganizerStore> actor([path] { return std::make_unique<OrganizerStore>(path); });
    InternshipsModel model(StoreCaller::over(actor));
    auto loading = [](InternshipsModel& model) -> QCoro::Task<int> {
        auto refreshing = model.refresh();
        co_await refreshing;
        co_return 0;
    };
    await(loading(model));
    for (auto _ : state) {
        state.PauseTiming();
        files().clear();
        state.ResumeTiming();
        const std::optional<QString> text = TrackerCSVFlow::readImport(file);
        if (!text) std::abort();
        benchmark::DoNotOptimize(await(model.importCSV(*text)));
    }
    state.counters["items"] = double(model.unfiltered().size());
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}

void bind(sqlite3_stmt* statement, int at, const QByteArray& text) {
    sqlite3_bind_text(statement, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The baseline: the same file, rows and writes with nothing between them.
void ImportDirectly(benchmark::State& state) {
    const QString file = files().file(int(state.range(0)));
    OrganizerStore store(files().database());
    sqlite3* handle = store.database().handle();
    const QByteArray tracker = uuidString(TrackerInfo::internshipsID()).toUtf8();
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* event = nullptr;
    sqlite3_prepare_v2(
        handle, "SELECT COUNT(*) FROM applications WHERE tracker_id = ? AND company_key = ? AND role_key = ?",
        -1, &exists, nullptr);
    sqlite3_prepare_v2(
        handle,
        "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, stage, "
        "stage_is_manual, deadline, asks, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, "
        "'applied', 0, ?, '[]', 0, 0)",
        -1, &insert, nullptr);
    sqlite3_prepare_v2(
        handle,
        "INSERT INTO item_events (id, application_id, kind, old, new, at) VALUES (?, ?, 'created', "
        "'import', 'applied', 0)",
        -1, &event, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        files().clear();
        state.ResumeTiming();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) std::abort();
        const QString text = QString::fromUtf8(in.readAll());
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QList<QStringView> lines = QStringView(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QStringView> cells = lines[i].split(u',');
            const QByteArray company = cells[0].toUtf8();
            const QByteArray key = cells[0].toString().toLower().toUtf8();
            const QByteArray role = cells[1].toUtf8();
            const QByteArray roleKey = cells[1].toString().toLower().toUtf8();
            bind(exists, 1, tracker);
            bind(exists, 2, key);
            bind(exists, 3, roleKey);
            sqlite3_step(exists);
            const bool found = sqlite3_column_int(exists, 0) != 0;
            sqlite3_reset(exists);
            if (found) continue;
            const QByteArray id = newUUIDString().toUtf8();
            bind(insert, 1, id);
            bind(insert, 2, tracker);
            bind(insert, 3, key);
            bind(insert, 4, company);
            bind(insert, 5, role);
            bind(insert, 6, roleKey);
            sqlite3_bind_int64(insert, 7, 1'780'000'000'000);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            bind(event, 1, newUUIDString().toUtf8());
            bind(event, 2, id);
            sqlite3_step(event);
            sqlite3_reset(event);
        }
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(store.applications(TrackerInfo::internshipsID(), false));
    }
    sqlite3_finalize(exists);
    sqlite3_finalize(insert);
    sqlite3_finalize(event);
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}

BENCHMARK(ImportThroughTheModel)->Arg(2'000)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportDirectly)->Arg(2'000)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);  // the model's awaits need an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
