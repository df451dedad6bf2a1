/*
 * Exchanges one line of JSON for another over a Unix socket in the user's runtime folder. exchange
 * opens the connection when there is none and keeps it for later calls, with fd_ and buffered_ as
 * the state they share. Once the socket is open, a transport failure or an unreadable reply closes
 * it before a Failure is thrown, so the next call starts afresh.
 */
#include "Mail/MailSimConnection.h"

#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace vantel {

namespace {

using Steady = std::chrono::steady_clock;
constexpr size_t maxReplyBytes = 16 * 1024 * 1024;

// lstat does not follow links, so a symbolic link in the folder's place is refused. The mask
// refuses any right for group or others: mode 0700 passes, 0750 does not.
bool folderIsPrivate(const QByteArray& folder) {
    struct stat info{};
    return ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// Rounding up keeps a last fraction of a millisecond from becoming 0 too early. The result is
// never negative, because poll takes a negative time as no limit at all.
int remainingMs(Steady::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

MailSimConnection::~MailSimConnection() {
    close();
}

QString MailSimConnection::socketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    return runtime + QStringLiteral("/vantel-mailsim");
}

QString MailSimConnection::socketPath() {
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/mail.sock");
}

// The buffer goes with the socket: bytes left from an old connection would otherwise be read as
// the start of a reply on the new one.
void MailSimConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffered_.clear();
}

void MailSimConnection::connectOrThrow() {
    if (fd_ >= 0) return;
    const QString folder = socketFolder();
    const QByteArray path = QFile::encodeName(socketPath());
    if (folder.isEmpty() || !folderIsPrivate(QFile::encodeName(folder)))
        throw Failure(MailClientFailure::notRunning);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that would fill sun_path is refused as well, which leaves room for the ending zero
    // that the zeroed address supplies.
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        throw Failure(MailClientFailure::notRunning);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) throw Failure(MailClientFailure::notRunning);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close();
        throw Failure(MailClientFailure::notRunning);
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel reports who is at the other end; a peer under another user id is treated as if no
    // client were running.
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        close();
        throw Failure(MailClientFailure::notRunning);
    }
}

nlohmann::json MailSimConnection::exchange(nlohmann::json request, std::chrono::milliseconds timeout) {
    // One end time is fixed before connecting and shared by all the waits below, so many small
    // reads cannot stretch the timeout.
    const Steady::time_point until = Steady::now() + timeout;
    connectOrThrow();
    request["v"] = protocolVersion;
    // dump writes no line breaks of its own and escapes those inside strings, so the added newline
    // is the only one and marks the end of the request.
    const std::string line = request.dump() + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        // send may take only part of the line, hence the running offset. Without MSG_NOSIGNAL a
        // peer that has gone away would raise SIGPIPE, which by default ends the process.
        const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waiting{fd_, POLLOUT, 0};
            if (::poll(&waiting, 1, remainingMs(until)) > 0) continue;
            close();
            throw Failure(MailClientFailure::timedOut);
        }
        close();
        throw Failure(MailClientFailure::unreadable);
    }
    for (;;) {
        const size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            const std::string reply = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            // The last argument turns off exceptions: broken JSON comes back as a discarded value
            // and is handled along with replies that are not objects.
            nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object()) {
                close();
                throw Failure(MailClientFailure::unreadable);
            }
            return parsed;
        }
        // Reached only while no full line is buffered, so this bounds a reply that does not end.
        if (buffered_.size() > maxReplyBytes) {
            close();
            throw Failure(MailClientFailure::unreadable);
        }
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, remainingMs(until));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            close();  // a late reply must not be read as the answer to the next request
            throw Failure(MailClientFailure::timedOut);
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffered_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Reached when the peer has closed the connection, where recv gives 0, or on a real read
        // error; a half-received line is dropped.
        close();
        throw Failure(MailClientFailure::unreadable);
    }
}

}  // namespace vantel
