/*
 * Offers Thunderbird as one of the mail clients to choose from. The constructor joins the link to
 * the add-on and the process watch into a reader, and client() hands out functions that ask that
 * reader or, through a guarded pointer, this object. A timer notes which Thunderbird was last in
 * front, for the reader to ask about. A message to open while no add-on is connected is kept until
 * one connects or the wait runs out.
 */
#include "Mail/Thunderbird/ThunderbirdClient.h"

#include "Mail/Thunderbird/ThunderbirdAddOnSetup.h"
#include "Platform/RunningProcesses.h"
#include "Platform/X11/X11ActiveWindow.h"

#include <QPointer>
#include <QThreadPool>

#include <atomic>

#include <mutex>
#include <thread>

namespace vantel {

namespace {

using State = ThunderbirdReader::State;

// The lock guards both members. While `at` is none nothing has been read, so the first call
// replaces the starting value.
struct Remembered {
    std::mutex lock;
    std::optional<std::chrono::steady_clock::time_point> at;
    bool value = true;
};

}  // namespace

// The Thunderbird process whose window was last in front (0: none yet), and whether a
// read of it is under way.
struct ThunderbirdClient::Front {
    // Atomic because a pool thread writes them while others read. `active` is used only by the job
    // that set `reading`, so by one thread at a time.
    std::atomic<qint64> pid{0};
    std::atomic<bool> reading{false};
    X11ActiveWindow active;
};

ThunderbirdClient::ThunderbirdClient(QObject* parent) : QObject(parent), front_(std::make_shared<Front>()) {
    std::shared_ptr<ThunderbirdProcess> process = process_;
    // Read at most every two seconds, from any thread: the poll asks several times a second.
    auto mayConnect = [cache = std::make_shared<Remembered>()] {
        // Held during the read as well, so callers arriving together wait for one read instead of
        // each making their own. After a read at 0 s, a call at 1.9 s gets the kept value and one
        // at 2.1 s reads again.
        std::lock_guard guard(cache->lock);
        const auto now = std::chrono::steady_clock::now();
        if (!cache->at || now - *cache->at > std::chrono::seconds(2)) {
            cache->at = now;
            cache->value = ThunderbirdAddOnSetup::mayConnect(ThunderbirdAddOnSetup::system());
        }
        return cache->value;
    };
    auto lastInFront = [front = front_]() -> std::optional<qint64> {
        const qint64 pid = front->pid.load();
        // Turns the 0 that stands for "none yet" into none, so it is never taken for a process.
        if (pid == 0) return std::nullopt;
        return pid;
    };
    reader_ = std::make_shared<ThunderbirdReader>(
        link_, ThunderbirdReader::Client{[process] { return process->running().has_value(); },
                                         [process] { return process->runningFor(); },
                                         std::chrono::milliseconds(8000), std::move(mayConnect),
                                         std::move(lastInFront)});
    // What the user is told and what is added is for the Thunderbirds not connected.
    ThunderbirdAddOnSetup::setConnected(
        [link = QPointer<ThunderbirdLink>(&link_)] { return link ? link->thunderbirds() : QList<qint64>(); });
    frontTimer_.setInterval(std::chrono::milliseconds(300));
    connect(&frontTimer_, &QTimer::timeout, this, &ThunderbirdClient::watchFront);
    frontTimer_.start();
    pendingExpiry_.setSingleShot(true);
    // Drops the waiting message, so that a connection made much later does not open it
    // unexpectedly.
    connect(&pendingExpiry_, &QTimer::timeout, this, [this] { pendingOpen_.reset(); });
    connect(&link_, &ThunderbirdLink::connectionChanged, this, &ThunderbirdClient::openPending);
}

ThunderbirdClient::~ThunderbirdClient() {
    // Replaces the function set by the constructor, which asks this object's link.
    ThunderbirdAddOnSetup::setConnected({});
}

ChosenMailClient::Client ThunderbirdClient::client() {
    ChosenMailClient::Client client;
    client.kind = ChosenMailClient::Kind::thunderbird;
    client.name = QStringLiteral("Thunderbird");
    client.fullName = client.name;
    client.via = QStringLiteral("add-on");
    client.reader = reader_;
    // A copy for the functions to hold, so they keep the reader alive and need not reach through
    // this object.
    std::shared_ptr<ThunderbirdReader> reader = reader_;
    client.isRunning = [reader] { return reader->isRunning(); };
    client.installed = [] { return ThunderbirdProcess::installed().has_value(); };
    QPointer<ThunderbirdClient> self(this);
    client.status = [self](bool ask) {
        // Once this object is gone the client counts as not running; likewise, open then does
        // nothing.
        return self ? self->status(ask) : MailAutomationAccess::mailNotRunning;
    };
    client.runBlocking = [reader](const MailReading& reading, std::chrono::nanoseconds deadline) {
        return reader->runBlocking(reading, deadline);
    };
    client.connection = [self] { return self ? self->connection() : QString(); };
    client.advice = [] { return ThunderbirdAddOnSetup::advice(ThunderbirdAddOnSetup::system()); };
    client.switchedOff = [] { return ThunderbirdAddOnSetup::switchedOff(ThunderbirdAddOnSetup::system()); };
    client.open = [self](const QString& messageID) {
        if (self) self->open(messageID);
    };
    return client;
}

// With askUserIfNeeded this blocks the calling thread in steps of 250 ms, until the reader no
// longer says starting. Without it, starting is answered at once as notAsked.
MailAutomationAccess ThunderbirdClient::status(bool askUserIfNeeded) {
    State state = reader_->state();
    // A Thunderbird that has just started loads its add-ons after its window: asking
    // waits for ours for as long as it may take to connect.
    while (askUserIfNeeded && state == State::starting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        state = reader_->state();
    }
    switch (state) {
        case State::connected:
            return MailAutomationAccess::allowed;
        case State::notRunning:
            return MailAutomationAccess::mailNotRunning;
        case State::starting:
            return MailAutomationAccess::notAsked;
        case State::withoutAddOn:
            break;
    }
    return MailAutomationAccess::denied;
}

QString ThunderbirdClient::connection() {
    if (link_.isConnected())
        return QStringLiteral("Connected to Thunderbird through the Vantel add-on (version %1).")
            .arg(link_.addOnVersion());
    if (!ThunderbirdProcess::installed()) return QStringLiteral("Thunderbird isn't installed.");
    switch (reader_->state()) {
        case State::notRunning:
            return QStringLiteral("Thunderbird isn't running.");
        case State::starting:
            return QStringLiteral("Thunderbird is starting; the Vantel add-on hasn't connected yet.");
        default:
            return QStringLiteral("Thunderbird is running, but the Vantel add-on isn't connected. ") +
                   ThunderbirdAddOnSetup::advice(ThunderbirdAddOnSetup::system());
    }
}

void ThunderbirdClient::open(const QString& messageID) {
    if (link_.isConnected()) {
        // The reader and the text are parameters, not captures: a coroutine copies its parameters
        // into its own frame, while captures would go with the temporary lambda at the first
        // suspension.
        [](std::shared_ptr<ThunderbirdReader> reader, QString messageID) -> QCoro::Task<void> {
            co_await reader->open(std::move(messageID), std::chrono::seconds(10));
        }(reader_, messageID);
        return;
    }
    // Only the latest message waits: a second call replaces the first and starts the wait anew.
    pendingOpen_ = messageID;
    pendingExpiry_.start(openWait);
    if (!process_->running()) ThunderbirdProcess::start();
}

void ThunderbirdClient::watchFront() {
    // Nothing to tell apart while no add-on is connected.
    if (link_.connections() == 0 || front_->reading.exchange(true)) return;
    // The job holds Front itself rather than this object, so it can end after the client is gone.
    QThreadPool::globalInstance()->start([front = front_] {
        if (const std::optional<qint64> pid = front->active.processID()) {
            const std::optional<QString> name = RunningProcesses().executableName(*pid);
            // Another program's window in front leaves the last Thunderbird noted.
            if (name && ThunderbirdProcess::executableNames.contains(*name)) front->pid = *pid;
        }
        // Reached whatever was found; left set, it would stop every later read.
        front->reading = false;
    });
}

void ThunderbirdClient::openPending() {
    // The signal may come with nothing waiting or without a connection; the message is then kept
    // for the next one.
    if (!pendingOpen_ || !link_.isConnected()) return;
    // Copied and cleared before open(), which sets pendingOpen_ again if the connection is gone by
    // then.
    const QString messageID = *pendingOpen_;
    pendingOpen_.reset();
    pendingExpiry_.stop();
    open(messageID);
}

}  // namespace vantel
