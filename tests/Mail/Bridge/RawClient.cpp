/*
 * Exchanges raw bytes with a loopback port over one blocking socket. The constructor connects,
 * send() pushes bytes out, and readAll() collects the reply; closed_ records that the stream
 * ended, after which further reads return empty at once. exchange() runs these steps for a single
 * request.
 */
#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantel::test {

RawClient::RawClient(quint16 port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        // -1 marks a failed connection for connected() and keeps the destructor from closing the
        // descriptor twice.
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

void RawClient::send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n =
            ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
}

void RawClient::finishSending() {
    ::shutdown(fd_, SHUT_WR);
}

QByteArray RawClient::readAll(std::chrono::milliseconds timeout) {
    QByteArray received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
        // All polls share one deadline: after 4 of 10 seconds, the next poll waits at most 6.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            break;
        }
        received.append(chunk, n);
    }
    return received;
}

QByteArray exchange(quint16 port, const QByteArray& request) {
    RawClient client(port);
    client.send(request);
    return client.readAll();
}

}  // namespace vantel::test
