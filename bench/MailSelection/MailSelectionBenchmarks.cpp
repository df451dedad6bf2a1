// From a selection in the mail client to the note editor showing that message's note,
// as the app runs it: the selection monitor at the app's fastest pace (0.15 s, Mail in
// front), the provider, the reader, and the note editor model over a notes database.
//
// BM_ThunderbirdSelectionToNote: Thunderbird's road. Our add-on's part is played by a
// thread on the far end of the host's socket, answering the link's questions as the
// add-on does; a selection change is its "changed" event, which wakes the monitor.
// BM_StandInSelectionToNote: the stand-in's road, the baseline: vantel-mailsim (built
// in this tree) holds the selection and every poll reads it over its socket, as the app
// does with the stand-in.
//
// Each iteration selects the other of two messages and ends when the editor shows it.
#include "Mail/MailProvider.h"
#include "Mail/MailSimConnection.h"
#include "Mail/SelectionMonitor.h"
#include "Mail/StandInReader.h"
#include "Mail/Thunderbird/NativeMessages.h"
#include "Mail/Thunderbird/ThunderbirdLink.h"
#include "Mail/Thunderbird/ThunderbirdReader.h"
#include "Notes/Editor/NoteEditorModel.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Support/Allocator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace vantel;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const char* const ids[2] = {"20261201093015.4F2A@mail.northwind.example", "deal-5201@shop.example"};
const int rowIDs[2] = {4101, 5201};

QString built(const char* relative) {
    return QStringLiteral(VANTEL_BINARY_DIR) + u'/' + QString::fromLatin1(relative);
}

// The editor model over a fresh notes database, fed by a monitor over `source`.
struct Road {
    explicit Road(std::shared_ptr<SelectionSource> source)
        : store(std::make_unique<NoteStore>(folder.filePath(QStringLiteral("vantel.sqlite")))),
          model(store, MessageIdentityService()),
          monitor(std::move(source)) {
        monitor.setOnSelectionChange(
            [this](const MailObservation& reading) { model.selectionChanged(reading); });
        monitor.start(std::chrono::nanoseconds(150ms));
    }
    ~Road() { monitor.stop(); }

    bool shows(const char* messageID) const {
        const auto& shown = model.session();
        return shown && !model.isSwitching() &&
               shown->identity.primary.messageID() == QString::fromLatin1(messageID);
    }
    // Runs the event loop until the editor shows the message; false after 10 s.
    bool waitFor(const char* messageID) const {
        QDeadlineTimer deadline(10000);
        while (!shows(messageID)) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }

    QTemporaryDir folder;
    NoteStoreActor store;
    NoteEditorModel model;
    SelectionMonitor monitor;
};

// Once the first message shows, times each switch to the other one until the editor
// shows it.
template <typename Select>
void timeSwitches(benchmark::State& state, const Road& road, Select select) {
    if (!road.waitFor(ids[0])) {
        state.SkipWithError("the first selection never showed");
        return;
    }
    int which = 0;
    for (auto _ : state) {
        which = 1 - which;
        QElapsedTimer timer;
        timer.start();
        select(which);
        if (!road.waitFor(ids[which])) {
            state.SkipWithError("the selection did not show within 10 s");
            break;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

// Our add-on, on a thread of its own: answers "selection" with the selected one of two
// messages and says "changed" when told to select the other.
class AddOnThread {
public:
    AddOnThread() {
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        near = pair[0];
        far_ = pair[1];
        thread_ = std::thread([this] { serve(); });
    }
    ~AddOnThread() {
        stop_ = true;
        ::shutdown(far_, SHUT_RDWR);
        thread_.join();
        ::close(far_);
    }
    void select(int which) {
        selected_ = which;
        send({{"event", "changed"}});
    }
    int near = -1;

private:
    void send(const json& message) {
        const QByteArray bytes = *NativeMessages::frame(message);
        std::lock_guard guard(writing_);
        [[maybe_unused]] const ssize_t n =
            ::write(far_, bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    void serve() {
        send({{"event", "hello"}, {"version", "1.0"}, {"session", "bench"}});
        NativeMessages frames;
        char chunk[65536];
        while (!stop_) {
            const ssize_t n = ::read(far_, chunk, sizeof chunk);
            if (n <= 0) return;
            frames.append(chunk, n);
            while (auto frame = frames.next()) {
                if (frame->kind != NativeMessages::Frame::Kind::message) continue;
                const int which = selected_;
                const json message{{"id", 10 + which},
                                   {"headerMessageId", ids[which]},
                                   {"subject", which ? "50% off today" : "Interview schedule for next week"},
                                   {"author", "Ana Lima <ana.lima@northwind.example>"},
                                   {"date", 1764581400000LL},
                                   {"folder", "Inbox"},
                                   {"accountId", "account1"},
                                   {"accountName", "Local Folders"},
                                   {"recipients", 2}};
                send({{"id", frame->object["id"]}, {"result", {{"count", 1}, {"message", message}}}});
            }
        }
    }

    int far_ = -1;
    std::atomic<int> selected_{0};
    std::atomic<bool> stop_{false};
    std::mutex writing_;
    std::thread thread_;
};

void BM_ThunderbirdSelectionToNote(benchmark::State& state) {
    ThunderbirdLink link;
    AddOnThread addOn;
    auto* socket = new QLocalSocket;
    socket->setSocketDescriptor(addOn.near);
    link.attach(socket);
    auto reader = std::make_shared<ThunderbirdReader>(
        link, ThunderbirdReader::Client{[] { return true; }, [] { return std::optional<double>(600); }});
    auto provider = std::make_shared<MailProvider>(
        reader, [&] { return reader->isRunning(); }, nullptr, MailProvider::standardDeadline,
        BackoffPolicy{});
    Road road(provider);
    QObject::connect(&link, &ThunderbirdLink::selectionChanged, &road.monitor,
                     [&] { road.monitor.pollNow(); });
    timeSwitches(state, road, [&](int which) { addOn.select(which); });
}

void BM_StandInSelectionToNote(benchmark::State& state) {
    const QString mailsim = built("tools/mailsim/vantel-mailsim");
    if (!QFileInfo(mailsim).isExecutable()) {
        state.SkipWithError("build vantel-mailsim in this tree first");
        return;
    }
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QProcess standIn;
    standIn.start(mailsim, {QStringLiteral("serve"),
                            QStringLiteral(VANTEL_SOURCE_DIR "/tests/Fixtures/Mail/mailbox.json")});
    standIn.waitForReadyRead(10000);
    auto select = [](int rowID) {
        MailSimConnection().exchange({{"op", "control"}, {"command", "select"}, {"rowIDs", {rowID}}}, 5s);
    };
    select(rowIDs[0]);
    auto provider =
        std::make_shared<MailProvider>(std::make_shared<StandInReader>(), &MailProvider::systemIsMailRunning,
                                       nullptr, MailProvider::standardDeadline, BackoffPolicy{});
    {
        Road road(provider);
        timeSwitches(state, road, [&](int which) { select(rowIDs[which]); });
    }
    standIn.terminate();
    standIn.waitForFinished(5000);
}

}  // namespace

BENCHMARK(BM_ThunderbirdSelectionToNote)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandInSelectionToNote)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
