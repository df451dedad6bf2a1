#include "App/Shell/SingleInstance.h"

#include "App/Shell/ActivationToken.h"

#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <thread>

namespace vantel {

namespace {

// The ordering by launch: known and different dates first by date; equal or both
// unknown dates by process id; a known date before an unknown one.
bool launchedEarlier(const SingleInstance::Peer& a, const SingleInstance::Peer& b) {
    if (a.launchDate && b.launchDate) {
        if (*a.launchDate != *b.launchDate) return *a.launchDate < *b.launchDate;
        return a.pid < b.pid;
    }
    if (!a.launchDate && !b.launchDate) return a.pid < b.pid;
    return a.launchDate.has_value();
}

std::optional<std::int64_t> processStartMilliseconds(std::int32_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');  // the command name may hold spaces
    if (close < 0) return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20) return std::nullopt;
    bool ok = false;
    const long long startTicks = fields[19].toLongLong(&ok);  // field 22 of the whole line
    if (!ok) return std::nullopt;
    long long bootSeconds = -1;
    for (const QByteArray& entry : system.readAll().split('\n'))
        if (entry.startsWith("btime ")) bootSeconds = entry.mid(6).trimmed().toLongLong();
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (bootSeconds < 0 || ticksPerSecond <= 0) return std::nullopt;
    return bootSeconds * 1000 + startTicks * 1000 / ticksPerSecond;
}

QByteArray peerLine(const SingleInstance::Peer& peer) {
    return "peer " + QByteArray::number(peer.pid) + " " +
           (peer.launchDate ? QByteArray::number(*peer.launchDate) : QByteArray("-")) + "\n";
}

std::optional<SingleInstance::Peer> parsePeerLine(const QByteArray& line) {
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() != 3 || parts[0] != "peer") return std::nullopt;
    bool ok = false;
    SingleInstance::Peer peer;
    peer.pid = parts[1].toInt(&ok);
    if (!ok) return std::nullopt;
    if (parts[2] != "-") {
        peer.launchDate = parts[2].toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    return peer;
}

// Hands the arguments to the running copy. False when it could not be reached.
bool forwardTo(const QString& socketPath, const QStringList& arguments, const SingleInstance::Peer& own,
               const QString& bundleIdentifier) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(2);
    while (steady_clock::now() < deadline) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (!socket.waitForConnected(200)) {
            std::this_thread::sleep_for(milliseconds(50));  // it may still be starting to listen
            continue;
        }
        while (!socket.canReadLine() && socket.waitForReadyRead(500)) {
        }
        const auto peer = parsePeerLine(socket.readLine());
        if (!peer) return false;
        const auto decision = SingleInstance::decide(arguments, bundleIdentifier, false, own, {*peer});
        if (std::holds_alternative<SingleInstance::Proceed>(decision)) return false;
        const QByteArray payload =
            QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
        // The launch's activation token first, so that the older copy may come to the front
        // on Wayland; a copy that knows no such line passes over it.
        if (const std::optional<QString> token = ActivationToken::ofLaunch())
            socket.write("activation-token " + token->toLatin1() + "\n");
        socket.write("activate " + payload + "\n");
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        return true;
    }
    return false;
}

}  // namespace

const QStringList SingleInstance::nonInteractiveFlags{
    QStringLiteral("--probe-once"), QStringLiteral("--probe-loop"), QStringLiteral("--teams-status")};

SingleInstance::Decision SingleInstance::decide(const QStringList& arguments,
                                                const std::optional<QString>& bundleIdentifier,
                                                bool isTestHost, const Peer& own,
                                                const QList<Peer>& sameBundle) {
    if (isTestHost) return Proceed{};
    for (const QString& argument : arguments)
        if (nonInteractiveFlags.contains(argument)) return Proceed{};
    if (!bundleIdentifier || bundleIdentifier->isEmpty()) return Proceed{};
    std::optional<Peer> earliest;
    for (const Peer& peer : sameBundle) {
        if (peer.pid == own.pid || peer.isTerminated || !launchedEarlier(peer, own)) continue;
        if (!earliest || launchedEarlier(peer, *earliest)) earliest = peer;
    }
    if (!earliest) return Proceed{};
    return Yield{earliest->pid};
}

SingleInstance::Peer SingleInstance::currentProcess() {
    Peer own;
    own.pid = static_cast<std::int32_t>(::getpid());
    own.launchDate = processStartMilliseconds(own.pid);
    return own;
}

std::unique_ptr<SingleInstance> SingleInstance::enforce(const QStringList& arguments,
                                                        const QString& bundleIdentifier,
                                                        const QString& folder) {
    for (const QString& argument : arguments)
        if (nonInteractiveFlags.contains(argument))
            return std::unique_ptr<SingleInstance>(new SingleInstance(-1, nullptr));

    QString base;
    try {
        base = folder.isEmpty() ? privateTemporaryRoot() : folder;
        ensurePrivateFolder(base);
    } catch (const std::exception&) {
        // No usable folder for the lock and the socket: no check can be made, so this
        // copy runs, as it does without a bundle identifier.
        return std::unique_ptr<SingleInstance>(new SingleInstance(-1, nullptr));
    }
    const QString lockPath = base + QStringLiteral("/") + bundleIdentifier + QStringLiteral(".lock");
    // defaultSocketPath() names the same file for the default folder and identifier.
    const QString socketPath = base + QStringLiteral("/") + bundleIdentifier + QStringLiteral(".socket");

    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        QLocalServer::removeServer(socketPath);  // left behind by a copy that crashed
        auto server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(socketPath)) server.reset();
        auto instance = std::unique_ptr<SingleInstance>(new SingleInstance(fd, std::move(server)));
        instance->acceptConnections();
        return instance;
    }
    if (fd >= 0) ::close(fd);

    if (forwardTo(socketPath, arguments, currentProcess(), bundleIdentifier)) return nullptr;
    // The other copy could not be reached or is not older: run on without the lock.
    return std::unique_ptr<SingleInstance>(new SingleInstance(-1, nullptr));
}

QString SingleInstance::defaultSocketPath() {
    try {
        return privateTemporaryRoot() + QStringLiteral("/") + defaultBundleIdentifier() +
               QStringLiteral(".socket");
    } catch (const std::exception&) {
        return {};
    }
}

SingleInstance::SingleInstance(int lockFd, std::unique_ptr<QLocalServer> server)
    : lockFd_(lockFd), server_(std::move(server)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

void SingleInstance::acceptConnections() {
    if (!server_) return;
    const Peer own = currentProcess();
    connect(server_.get(), &QLocalServer::newConnection, this, [this, own] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(peerLine(own));
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Every complete line comes off the socket here, and what it asks runs
                // later from the event loop: a receiver may open a modal alert, whose
                // nested loop can delete this socket while it is up.
                QList<QStringList> requests;
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    if (line == "mail-host 1") {
                        // What follows are the host's frames, no longer lines for us.
                        socket->disconnect(this);
                        if (mailHost_)
                            mailHost_(socket);
                        else
                            socket->disconnectFromServer();
                        break;
                    }
                    if (line.startsWith("activation-token ")) {
                        ActivationToken::hold(QString::fromLatin1(line.mid(17).trimmed()));
                        continue;
                    }
                    if (!line.startsWith("activate ")) continue;
                    const QJsonDocument document = QJsonDocument::fromJson(line.mid(9));
                    if (!document.isArray()) continue;
                    QStringList arguments;
                    for (const auto& value : document.array())
                        if (value.isString()) arguments << value.toString();
                    requests << arguments;
                }
                for (const QStringList& arguments : requests)
                    QMetaObject::invokeMethod(
                        this, [this, arguments] { Q_EMIT activated(arguments); }, Qt::QueuedConnection);
            });
        }
    });
}

}  // namespace vantel
