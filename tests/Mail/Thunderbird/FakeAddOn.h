// Our Thunderbird add-on as the tests play it: the far end of a socket pair whose near
// end, a QLocalSocket, is attached to a ThunderbirdLink as the host's connection would
// be. Each question Vantel sends is handed to `answer`, whose object (if any) goes back
// as the result; tests can also send events and raw bytes.
#pragma once

#include "Mail/Thunderbird/NativeMessages.h"
#include "Mail/Thunderbird/ThunderbirdLink.h"

#include <QLocalSocket>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantel::test {

class FakeAddOn {
public:
    using Answer = std::function<std::optional<nlohmann::json>(const nlohmann::json& question)>;

    // `thunderbird`: the Thunderbird process the link is told the host serves.
    explicit FakeAddOn(ThunderbirdLink& link, bool sayHello = true,
                       std::optional<qint64> thunderbird = std::nullopt)
        : link_(link) {
        int pair[2] = {-1, -1};
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        far_ = pair[1];
        socket_ = new QLocalSocket;
        socket_->setSocketDescriptor(pair[0]);
        QObject::connect(socket_, &QLocalSocket::disconnected, &link, [this] { link_.detach(socket_); });
        if (thunderbird)
            link.attach(socket_, thunderbird);
        else
            link.attach(socket_);
        notifier_ = std::make_unique<QSocketNotifier>(far_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
        if (sayHello) hello(QStringLiteral("session-1"));
    }
    ~FakeAddOn() {
        notifier_.reset();
        if (far_ >= 0) ::close(far_);
    }

    void hello(const QString& session) {
        send({{"event", "hello"}, {"version", "1.0"}, {"session", session.toStdString()}});
    }
    void send(const nlohmann::json& message) { sendRaw(*NativeMessages::frame(message)); }
    void sendRaw(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(far_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n <= 0) return;
            done += n;
        }
    }
    // Ends the connection as a host that went away does.
    void close() {
        notifier_.reset();
        ::close(far_);
        far_ = -1;
    }

    Answer answer = [](const nlohmann::json&) { return std::optional<nlohmann::json>(); };
    std::vector<nlohmann::json> questions;

private:
    void read() {
        char chunk[65536];
        const ssize_t n = ::read(far_, chunk, sizeof chunk);
        if (n <= 0) return;
        frames_.append(chunk, n);
        while (std::optional<NativeMessages::Frame> frame = frames_.next()) {
            if (frame->kind != NativeMessages::Frame::Kind::message) continue;
            questions.push_back(frame->object);
            if (std::optional<nlohmann::json> result = answer(frame->object))
                send({{"id", frame->object["id"]}, {"result", *result}});
        }
    }

    ThunderbirdLink& link_;
    int far_ = -1;
    QLocalSocket* socket_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    NativeMessages frames_;
};

}  // namespace vantel::test
