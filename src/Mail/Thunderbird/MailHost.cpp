/*
 * Relays native-messaging frames between an add-on on standard input and output and a Unix socket,
 * in one poll loop on one thread. main() supplies the socket connector and run() does the
 * relaying: bytes from either side go through a NativeMessages reader, and frames that pass are
 * queued for the other side until flush() can write them. connectTo() finishes the line-based
 * opening, peer line in and greeting out, before run() sends any frame. The loop outlives a lost
 * socket and connects again, but the end of standard input ends it.
 */
#include "Mail/Thunderbird/MailHost.h"

#include "Mail/Thunderbird/NativeMessages.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vantel {

namespace {

using Steady = std::chrono::steady_clock;

// What is waiting to go out on one side; a side that stops reading is not waited for
// without end.
constexpr qsizetype maxPending = 16 * 1024 * 1024;

void say(int fd, const QByteArray& line) {
    const QByteArray text = "vantel mail host: " + line + "\n";
    [[maybe_unused]] const ssize_t ignored = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
}

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Writes what it can; false when the other end is gone.
bool flush(int fd, QByteArray& pending) {
    while (!pending.isEmpty()) {
        const ssize_t n = ::send(fd, pending.constData(), static_cast<size_t>(pending.size()), MSG_NOSIGNAL);
        // send() works only on sockets; when the descriptor is a pipe it fails with ENOTSOCK and
        // the bytes go through write() instead.
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = ::write(fd, pending.constData(), static_cast<size_t>(pending.size()));
            if (w > 0) {
                pending.remove(0, w);
                continue;
            }
            // A full or interrupted descriptor counts as success: the rest stays in pending for a
            // later call.
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
            return false;
        }
        if (n > 0) {
            pending.remove(0, n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
        return false;
    }
    return true;
}

enum class Read { data, nothing, closed };

Read readSome(int fd, NativeMessages& into) {
    char chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
        into.append(chunk, n);
        return Read::data;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Read::nothing;
    return Read::closed;
}

bool isHello(const nlohmann::json& object) {
    const auto event = object.find("event");
    return event != object.end() && event->is_string() && event->get<std::string>() == "hello";
}

}  // namespace

const QString MailHost::hostName = QStringLiteral("app.vantel.mail");
const QString MailHost::addOnID = QStringLiteral("mail@vantel.app");
const QByteArray MailHost::greeting = "mail-host 1\n";

bool MailHost::isInvocation(const QStringList& arguments) {
    if (arguments.size() < 2) return false;
    const QFileInfo manifest(arguments[1]);
    return manifest.isAbsolute() && manifest.fileName() == hostName + QStringLiteral(".json");
}

int MailHost::connectTo(const QString& path, std::chrono::milliseconds timeout) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero byte: with the 108 bytes sun_path has on
    // Linux, 107 is the longest name taken.
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel names the user behind the listening end, and a socket served by another user is
    // closed before anything is read from it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    // The copy opens with one "peer <pid> <launch>" line; then it takes our greeting.
    const Steady::time_point until = Steady::now() + timeout;
    QByteArray line;
    // One byte at a time, so that frames following the line feed stay in the socket for run(). The
    // deadline covers the whole line, not each byte, and a line that reaches 256 bytes without a
    // line feed fails the check below.
    while (!line.endsWith('\n') && line.size() < 256) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
        pollfd waiting{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) <= 0) break;
        char c = 0;
        if (::read(fd, &c, 1) != 1) break;
        line.append(c);
    }
    if (!line.startsWith("peer ") || !line.endsWith('\n')) {
        ::close(fd);
        return -1;
    }
    QByteArray hello = greeting;
    if (!flush(fd, hello)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int MailHost::main(const QStringList& arguments, const QString& socketPath) {
    // MSG_NOSIGNAL covers only send(); a write() to a closed pipe would otherwise end the process
    // by signal instead of failing with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    Ends ends;
    ends.connectToApp = [socketPath] { return connectTo(socketPath, std::chrono::seconds(2)); };
    return run(arguments, ends);
}

int MailHost::run(const QStringList& arguments, const Ends& ends) {
    if (arguments.size() < 3 || arguments[2] != addOnID) {
        say(ends.errors, "refused: this host serves only the add-on " + addOnID.toUtf8());
        return 1;
    }
    setNonBlocking(ends.fromClient);
    setNonBlocking(ends.toClient);

    NativeMessages fromClient;
    NativeMessages fromApp;
    QByteArray toClient;
    QByteArray toApp;
    QByteArray hello;  // the add-on's last hello, told to every copy that connects
    int app = -1;
    Steady::time_point nextTry = Steady::now();

    // Queued and half-read bytes belong to the lost connection: the rest of a cut frame sent to
    // the next one would be taken for a length. Setting nextTry here also spaces the attempts when
    // a copy accepts and closes at once.
    auto dropApp = [&] {
        if (app >= 0) ::close(app);
        app = -1;
        toApp.clear();
        fromApp = NativeMessages();
        nextTry = Steady::now() + ends.retry;
    };

    for (;;) {
        if (app < 0 && Steady::now() >= nextTry && ends.connectToApp) {
            app = ends.connectToApp();
            if (app >= 0) {
                setNonBlocking(app);
                if (!hello.isEmpty()) toApp = hello;
            } else {
                nextTry = Steady::now() + ends.retry;
            }
        }

        pollfd fds[3];
        int count = 0;
        fds[count++] = {ends.fromClient, POLLIN, 0};
        // POLLOUT is asked for only while something is queued; a writable descriptor would
        // otherwise wake poll() at once on every pass. An index of -1 means the side is not in the
        // array.
        const int clientOut = toClient.isEmpty() ? -1 : count;
        if (clientOut >= 0) fds[count++] = {ends.toClient, POLLOUT, 0};
        const int appAt = app >= 0 ? count : -1;
        if (appAt >= 0) fds[count++] = {app, static_cast<short>(POLLIN | (toApp.isEmpty() ? 0 : POLLOUT)), 0};
        int wait = -1;
        // With a copy connected only the descriptors wake the loop; without one it also wakes for
        // the next attempt, so 400 ms before nextTry gives a wait of up to 400.
        if (app < 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTry - Steady::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        if (::poll(fds, static_cast<nfds_t>(count), wait) < 0 && errno != EINTR) return 1;

        // A hang-up can come with unread bytes, so the end is taken from read() and not from
        // POLLHUP.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const Read read = readSome(ends.fromClient, fromClient);
            if (read == Read::closed) return 0;  // Thunderbird closed the connection
            while (std::optional<NativeMessages::Frame> frame = fromClient.next()) {
                if (frame->kind == NativeMessages::Frame::Kind::outOfStep) {
                    say(ends.errors, "refused: a message longer than 1 MiB; the connection cannot go on");
                    return 1;
                }
                if (frame->kind == NativeMessages::Frame::Kind::refused) {
                    say(ends.errors, "refused a message that is not one JSON object");
                    continue;
                }
                // A frame of kind message has passed parse(), so frame() yields a value here; the
                // add-on's own bytes are sent on, not a new dump of the object.
                const QByteArray framed = *NativeMessages::frame(frame->text);
                if (isHello(frame->object)) hello = framed;
                if (app < 0) continue;  // no copy to tell; it asks again once it is there
                toApp += framed;
                // Later frames of this pass then find app at -1 and are skipped, though a hello is
                // still kept.
                if (toApp.size() > maxPending) dropApp();
            }
        }
        if (clientOut >= 0 && (fds[clientOut].revents & (POLLOUT | POLLHUP | POLLERR)))
            if (!flush(ends.toClient, toClient)) return 0;

        // The block above may have dropped the copy since poll(), which leaves fds[appAt] naming a
        // closed descriptor.
        if (appAt >= 0 && app >= 0) {
            const short events = fds[appAt].revents;
            if (events & (POLLIN | POLLHUP | POLLERR)) {
                if (readSome(app, fromApp) == Read::closed) {
                    dropApp();
                } else {
                    while (std::optional<NativeMessages::Frame> frame = fromApp.next()) {
                        if (frame->kind == NativeMessages::Frame::Kind::outOfStep) {
                            say(ends.errors, "the running copy sent a message longer than 1 MiB");
                            dropApp();
                            break;
                        }
                        if (frame->kind == NativeMessages::Frame::Kind::refused) continue;
                        toClient += *NativeMessages::frame(frame->text);
                    }
                    if (toClient.size() > maxPending) {
                        say(ends.errors, "Thunderbird does not read what the running copy sends");
                        return 1;
                    }
                }
            }
            if (app >= 0 && (events & POLLOUT) && !flush(app, toApp)) dropApp();
        }
        if (!toClient.isEmpty() && !flush(ends.toClient, toClient)) return 0;
    }
}

}  // namespace vantel
