// A plain TCP client on 127.0.0.1 for the bridge's tests: sends bytes as given and
// reads what comes back until the server closes. Every read is bounded by a time-out.
#pragma once

#include <QByteArray>

#include <chrono>

namespace vantel::test {

class RawClient {
public:
    explicit RawClient(quint16 port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(const QByteArray& bytes);
    // Tells the server nothing more will come.
    void finishSending();
    // Everything received until the server closed (or the time-out passed).
    QByteArray readAll(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether the server closed by the time-out.
    bool closedByServer() const { return closed_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

QByteArray exchange(quint16 port, const QByteArray& request);

}  // namespace vantel::test
