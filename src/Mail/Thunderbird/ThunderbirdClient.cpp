#include "Mail/Thunderbird/ThunderbirdClient.h"

#include <QPointer>

#include <thread>

namespace vantel {

namespace {

constexpr int notRunning = ThunderbirdReader::notRunning;
constexpr int notAllowed = ThunderbirdReader::notAllowed;
constexpr int noAnswerInTime = ThunderbirdReader::noAnswerInTime;
constexpr int notAskedYet = -1744;  // the status of a decision still open

}  // namespace

ThunderbirdClient::ThunderbirdClient(QObject* parent) : QObject(parent) {
    std::shared_ptr<ThunderbirdProcess> process = process_;
    reader_ = std::make_shared<ThunderbirdReader>(
        link_, ThunderbirdReader::Client{[process] { return process->running().has_value(); },
                                         [process] { return process->runningFor(); }});
    pendingExpiry_.setSingleShot(true);
    connect(&pendingExpiry_, &QTimer::timeout, this, [this] { pendingOpen_.reset(); });
    connect(&link_, &ThunderbirdLink::connectionChanged, this, &ThunderbirdClient::openPending);
}

ThunderbirdClient::~ThunderbirdClient() = default;

ChosenMailClient::Client ThunderbirdClient::client() {
    ChosenMailClient::Client client;
    client.kind = ChosenMailClient::Kind::thunderbird;
    client.name = QStringLiteral("Thunderbird");
    client.fullName = client.name;
    client.reader = reader_;
    std::shared_ptr<ThunderbirdReader> reader = reader_;
    client.isRunning = [reader] { return reader->isRunning(); };
    client.installed = [] { return ThunderbirdProcess::installed().has_value(); };
    QPointer<ThunderbirdClient> self(this);
    client.status = [self](bool ask) { return self ? self->status(ask) : notRunning; };
    client.runBlocking = [reader](const QString& script, std::chrono::nanoseconds deadline) {
        return reader->runBlocking(script, deadline);
    };
    client.connection = [self] { return self ? self->connection() : QString(); };
    client.open = [self](const QString& messageID) {
        if (self) self->open(messageID);
    };
    return client;
}

int ThunderbirdClient::status(bool askUserIfNeeded) {
    int status = reader_->status();
    // A Thunderbird that has just started loads its add-ons after its window: asking
    // waits for ours for as long as it may take to connect.
    while (askUserIfNeeded && status == noAnswerInTime) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        status = reader_->status();
    }
    if (status == noAnswerInTime) return notAskedYet;
    return status == 0 || status == notRunning ? status : notAllowed;
}

QString ThunderbirdClient::connection() {
    if (link_.isConnected())
        return QStringLiteral("Connected to Thunderbird through the Vantel add-on (version %1).")
            .arg(link_.addOnVersion());
    if (!ThunderbirdProcess::installed()) return QStringLiteral("Thunderbird isn't installed.");
    switch (reader_->status()) {
        case notRunning:
            return QStringLiteral("Thunderbird isn't running.");
        case noAnswerInTime:
            return QStringLiteral("Thunderbird is starting; the Vantel add-on hasn't connected yet.");
        default:
            return QStringLiteral(
                "Thunderbird is running, but the Vantel add-on isn't connected. Add Vantel to Thunderbird, "
                "then "
                "choose Enable when Thunderbird asks.");
    }
}

void ThunderbirdClient::open(const QString& messageID) {
    if (link_.isConnected()) {
        [](std::shared_ptr<ThunderbirdReader> reader, QString messageID) -> QCoro::Task<void> {
            co_await reader->open(std::move(messageID), std::chrono::seconds(10));
        }(reader_, messageID);
        return;
    }
    pendingOpen_ = messageID;
    pendingExpiry_.start(openWait);
    if (!process_->running()) ThunderbirdProcess::start();
}

void ThunderbirdClient::openPending() {
    if (!pendingOpen_ || !link_.isConnected()) return;
    const QString messageID = *pendingOpen_;
    pendingOpen_.reset();
    pendingExpiry_.stop();
    open(messageID);
}

}  // namespace vantel
