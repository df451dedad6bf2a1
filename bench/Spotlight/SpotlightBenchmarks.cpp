// A rebuild of the search index over 5,000 noted emails, as the application runs it (the
// indexer on the GUI thread, the organizer store on its own thread, the file stand-in),
// beside its floor: the same two statements stepped directly on the store's connection
// and one atomic write of the same number of bytes. The rebuild should stay within twice
// the floor.
#include "../AwaitTask.h"
#include "../BenchFolder.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/SearchIndex/FileSpotlightIndex.h"
#include "Notes/SearchIndex/SpotlightIndexer.h"
#include "Support/Actor.h"
#include "Support/PrivateFiles.h"
#include "Support/Uuid.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace vantel {
namespace {

// Times a full search index rebuild against the bare SQLite and file work beneath it. Both
// benchmarks read one database that is filled on first use and then shared, and each writes its
// own output file in the same temporary directory. The rebuild goes through an actor that owns the
// store, while the floor opens a store of its own and steps its connection directly. Setup stays
// outside the timed loops, and main must settle the bench folder before either benchmark asks for
// the database.
constexpr int noteCount = 5000;

class Corpus {
public:
    Corpus() : dir_(benchFolder() + QStringLiteral("/spotlight-XXXXXX")) {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        SQLiteDatabase db(path_);
        MigrationRunner().migrate(db);
        // One transaction spans all 15,000 inserts, three per email; without it SQLite would
        // commit each insert separately and the setup would be far slower.
        db.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < noteCount; ++i) {
            const QString id = newUUIDString();
            db.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', ?, ?)"),
                {id, QStringLiteral("msg-%1@example.com").arg(i), i, i});
            db.run(
                QStringLiteral("INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) "
                               "VALUES (?, ?, ?, 0)"),
                {id, QStringLiteral("Interview schedule %1").arg(i), 1'700'000'000'000 + i});
            // Numbers 0, 5, 10 and so on take the first text, giving 1,000 linked notes and 4,000
            // plain ones. A single arg() replaces only the lowest marker, %1, so the %3C and %3E
            // of the link survive; a second arg() would overwrite them.
            db.run(
                QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                               "VALUES (?, ?, ?, 1, 1)"),
                {newUUIDString(), id,
                 // One note in five links another email and keeps a checklist.
                 i % 5 == 0
                     ? QStringLiteral(
                           "Call back on Tuesday about [the offer](message://%3Cmsg-%1@example.com%3E)."
                           "\n- [ ] portfolio\n- [ ] references\nSalary range discussed.")
                           .arg(i)
                     : QStringLiteral("Call back on Tuesday about the offer %1. Bring the portfolio and the "
                                      "references; salary range discussed, follow up next week.")
                           .arg(i)});
        }
        db.exec(QStringLiteral("COMMIT"));
    }
    const QString& path() const { return path_; }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    // Deletes the directory and everything in it when the corpus is destroyed, which is at program
    // exit because the corpus is static.
    QTemporaryDir dir_;
    QString path_;
};

// Built by the first caller and reused afterwards, so a filtered run of either benchmark still
// finds a filled database.
Corpus& corpus() {
    static Corpus instance;
    return instance;
}

void RebuildThroughTheIndexer(benchmark::State& state) {
    Actor<OrganizerStore> actor([path = corpus().path()] { return std::make_unique<OrganizerStore>(path); });
    // Adapts the actor to the interface the indexer expects. The lambda holds the actor by
    // reference, so the actor is declared first and destroyed last.
    ServiceCalls<EmailTagServing> calls = [&actor](std::function<void(EmailTagServing&)> body) {
        return actor.call([body = std::move(body)](OrganizerStore& store) { body(store); });
    };
    FileSpotlightIndex index(corpus().file(QStringLiteral("Search/vantel.notes.json")));
    SpotlightIndexer indexer(calls, index, [] { return true; });
    for (auto _ : state) await(indexer.refresh());
    // Read after the loop, so this is the size the last refresh left; QFile reports 0 if there is
    // no file.
    state.counters["bytes"] = double(QFile(index.file()).size());
}

// The floor: both statements stepped with every column read, and the bytes written once.
void TwoQueriesAndOneWrite(benchmark::State& state) {
    OrganizerStore store(corpus().path());
    sqlite3* handle = store.database().handle();
    SQLValues values;
    const QByteArray emails =
        OrganizerStore::searchSQL(SearchQuery{}, values, SpotlightIndexer::emailLimit).toUtf8();
    const QString target = corpus().file(QStringLiteral("floor.json"));
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, emails.constData(), -1, &statement, nullptr) != SQLITE_OK)
            std::abort();
        // SQLite numbers parameters from 1. The counter also advances past a value that is neither
        // integer nor text, which leaves that parameter NULL: with 5, null, "a" the binds go to 1
        // and 3.
        int parameter = 1;
        std::vector<QByteArray> texts;
        for (const SQLValue& value : values) {
            if (const auto* number = value.asInt()) {
                sqlite3_bind_int64(statement, parameter, *number);
            } else if (const auto* text = value.asText()) {
                texts.push_back(text->toUtf8());
                sqlite3_bind_text(statement, parameter, texts.back().constData(), int(texts.back().size()),
                                  SQLITE_TRANSIENT);
            }
            ++parameter;
        }
        // Collects the ids as a JSON array such as ["a","b"] for json_each below. With no rows it
        // becomes [], which matches no notes.
        QByteArray ids = "[";
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int c = 1; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_bytes(statement, c));
            if (ids.size() > 1) ids += ',';
            ids += '"';
            ids += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            ids += '"';
        }
        ids += ']';
        sqlite3_finalize(statement);

        if (sqlite3_prepare_v2(handle,
                               "SELECT email_reference_id, content FROM notes WHERE email_reference_id IN "
                               "(SELECT value FROM json_each(?))",
                               -1, &statement, nullptr) != SQLITE_OK)
            std::abort();
        // SQLITE_STATIC makes no copy, so ids must stay unchanged until the statement is
        // finalized.
        sqlite3_bind_text(statement, 1, ids.constData(), int(ids.size()), SQLITE_STATIC);
        QByteArray bytes;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            bytes.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            bytes.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
            // The content is added twice: a 36-byte id with a 100-byte note contributes 236 bytes.
            bytes.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
        }
        sqlite3_finalize(statement);
        writeFileAtomically(target, bytes, 0600);
    }
}

BENCHMARK(RebuildThroughTheIndexer)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoQueriesAndOneWrite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);  // the indexer's awaits need an event loop
    // Must precede the run, as the first corpus() call creates its directory inside this folder.
    if (!vantel::chooseBenchFolder(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
