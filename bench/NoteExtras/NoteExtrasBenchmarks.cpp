// Showing an email's attachments as the note window does: NoteExtrasModel::show() over the
// note store on its own worker thread, for an email with 20 files of 10 MiB and one with 20
// files of 1 KiB. Lists never carry the bytes, so the two should cost about the same (the
// target: the large one within 1.5 times the small one, printed at the end of the run).
// Beside them, the baseline: the same listing read directly through sqlite3 in one query.
#include "../AwaitTask.h"
#include "Notes/Extras/NoteExtrasModel.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace vantel {
namespace {

constexpr int fileCount = 20;
constexpr qsizetype largeBytes = 10 * 1024 * 1024;
constexpr qsizetype smallBytes = 1024;

ResolvedIdentity email(qsizetype bytes) {
    return {
        MessageIdentity::rfc(QStringLiteral("bench"), QStringLiteral("files-%1@bench.example").arg(bytes)),
        std::nullopt};
}

QByteArray noise(qsizetype size, std::mt19937& random) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class Corpus {
public:
    Corpus() {
        if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        auto store = std::make_unique<NoteStore>(path_);
        std::mt19937 random(7);
        for (qsizetype bytes : {largeBytes, smallBytes})
            for (int i = 0; i < fileCount; ++i)
                store->addAttachment(QStringLiteral("file-%1.bin").arg(i),
                                     QStringLiteral("application/octet-stream"), noise(bytes, random),
                                     email(bytes));
        actor_ = std::make_unique<NoteStoreActor>(std::move(store));
        NoteExtrasModel::Services services;
        services.notes = actor_.get();
        model_ = std::make_unique<NoteExtrasModel>(std::move(services));
    }

    static Corpus& shared() {
        static Corpus corpus;
        return corpus;
    }

    // As the window does it: another email, then this one.
    std::size_t show(qsizetype bytes) {
        await(model_->show(std::nullopt));
        await(model_->show(email(bytes)));
        return model_->attachments().size();
    }

    // One open connection and one prepared statement, as a hand-written reader would keep.
    std::size_t listDirectly(qsizetype bytes) {
        if (db_ == nullptr) {
            if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK)
                throw std::runtime_error("cannot open");
            sqlite3_prepare_v2(
                db_,
                "SELECT a.id, a.name, a.type, length(a.data), a.added_at FROM note_attachments a "
                "JOIN email_references e ON e.id = a.email_reference_id WHERE e.message_id = ? "
                "ORDER BY a.added_at, a.id",
                -1, &statement_, nullptr);
        }
        const QByteArray id = email(bytes).primary.messageID()->toUtf8();
        sqlite3_reset(statement_);
        sqlite3_bind_text(statement_, 1, id.constData(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        std::size_t rows = 0;
        while (sqlite3_step(statement_) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(statement_, 3));
            ++rows;
        }
        return rows;
    }

    ~Corpus() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<NoteStoreActor> actor_;
    std::unique_ptr<NoteExtrasModel> model_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

void ShowThroughTheModel(benchmark::State& state) {
    Corpus& corpus = Corpus::shared();
    const qsizetype bytes = state.range(0);
    for (auto _ : state)
        if (corpus.show(bytes) != fileCount) state.SkipWithError("wrong attachment count");
}

void ListDirectly(benchmark::State& state) {
    Corpus& corpus = Corpus::shared();
    const qsizetype bytes = state.range(0);
    for (auto _ : state)
        if (corpus.listDirectly(bytes) != fileCount) state.SkipWithError("wrong attachment count");
}

BENCHMARK(ShowThroughTheModel)
    ->Arg(smallBytes)
    ->Arg(largeBytes)
    ->ArgName("bytes")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ListDirectly)->Arg(smallBytes)->Arg(largeBytes)->ArgName("bytes")->Unit(benchmark::kMicrosecond);

// The median of many shows of each email, alternating, in this same run.
double medianShow(qsizetype bytes) {
    std::vector<qint64> times;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        Corpus::shared().show(bytes);
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return static_cast<double>(times[times.size() / 2]);
}

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);  // the model's awaits need an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double small = vantel::medianShow(vantel::smallBytes);
    const double large = vantel::medianShow(vantel::largeBytes);
    const double ratio = large / small;
    std::printf("show(): 20 x 10 MiB %.0f us, 20 x 1 KiB %.0f us, ratio %.2f (target <= 1.5): %s\n",
                large / 1000, small / 1000, ratio, ratio <= 1.5 ? "met" : "NOT MET");
    return ratio <= 1.5 ? 0 : 2;
}
