// An HTTPS server on 127.0.0.1 (a free port) for tests, on its own thread: Boost.Beast
// over Asio SSL with a test certificate. It answers each path with a set reply, with or
// without an announced length (chunked), one connection at a time, and counts requests.
#pragma once

#include "Peers/TestCertificate.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantel::test {

class TestHttpsServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool announceLength = true;
        QByteArray location;  // a Location header, for redirects
    };

    explicit TestHttpsServer(const TestCertificate& certificate);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    // What the server last received for a path.
    struct Received {
        std::string method;
        std::map<std::string, std::string> headers;  // names lower-cased
        std::string body;
    };

    // Unknown paths get 404.
    void serve(const std::string& path, Reply reply);
    std::optional<Received> lastRequest(const std::string& path) const;
    int requests(const std::string& path) const;
    unsigned short port() const;
    QString url(const QString& path) const;  // https://127.0.0.1:<port><path>

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vantel::test
