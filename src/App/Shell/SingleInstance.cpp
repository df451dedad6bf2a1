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

enum class Handover { done, unreachable };

// Hands the arguments to the copy that holds the lock. The holder answers with its peer
// line from its event loop, which a loaded login may keep busy for a while: the answer
// is awaited until `deadline`. Unreachable when nobody listens or the holder went away
// before answering; the caller then tries the lock again.
Handover forwardTo(const QString& socketPath, const QStringList& arguments,
                   std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(200)) return Handover::unreachable;
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           steady_clock::now() < deadline)
        socket.waitForReadyRead(200);
    if (!socket.canReadLine() || !parsePeerLine(socket.readLine())) return Handover::unreachable;
    const QByteArray payload =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    // The launch's activation token first, so that the running copy may come to the front
    // on Wayland; a copy that knows no such line passes over it.
    if (const std::optional<QString> token = ActivationToken::ofLaunch())
        socket.write("activation-token " + token->toLatin1() + "\n");
    socket.write("activate " + payload + "\n");
    while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState &&
           steady_clock::now() < deadline)
        socket.waitForBytesWritten(200);
    if (socket.bytesToWrite() > 0) return Handover::unreachable;
    socket.disconnectFromServer();
    return Handover::done;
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
                                                        const QString& folder,
                                                        std::chrono::milliseconds patience,
                                                        QString* refusal) {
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
    if (fd < 0) return std::unique_ptr<SingleInstance>(new SingleInstance(-1, nullptr));

    // Whoever holds the lock is the running copy, whenever it started. Every other copy
    // hands its arguments over or ends: two copies on one store overwrite each other's
    // notes. The holder may be ending, or not yet listening, so both are tried until
    // one succeeds or patience runs out.
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + patience;
    for (;;) {
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            QLocalServer::removeServer(socketPath);  // left behind by a copy that crashed
            auto server = std::make_unique<QLocalServer>();
            server->setSocketOptions(QLocalServer::UserAccessOption);
            if (!server->listen(socketPath)) server.reset();
            auto instance = std::unique_ptr<SingleInstance>(new SingleInstance(fd, std::move(server)));
            instance->acceptConnections();
            return instance;
        }
        if (errno != EWOULDBLOCK) {
            // Locking itself fails here (not another holder): no check can be made.
            ::close(fd);
            return std::unique_ptr<SingleInstance>(new SingleInstance(-1, nullptr));
        }
        if (forwardTo(socketPath, arguments, deadline) == Handover::done) {
            ::close(fd);
            return nullptr;
        }
        if (steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(50));
    }
    ::close(fd);
    if (refusal)
        *refusal = QStringLiteral(
                       "Vantel is already running but did not answer within %1 seconds. This copy "
                       "ends without opening your notes; try again in a moment.")
                       .arg(duration_cast<seconds>(patience).count());
    return nullptr;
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
