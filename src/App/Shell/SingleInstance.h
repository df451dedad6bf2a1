// Only one interactive copy runs per user. The running copy holds an advisory lock
// for its whole life and listens on a local socket; any copy that finds the lock taken
// forwards "activate" and its arguments to it and ends, and never runs beside it.
// Command-line modes are exempt. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QLocalServer;
class QLocalSocket;

namespace vantel {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Peer {
        std::int32_t pid = 0;
        std::optional<std::int64_t> launchDate;  // milliseconds since 1970
        bool isTerminated = false;
        bool operator==(const Peer&) const = default;
    };

    struct Proceed {
        bool operator==(const Proceed&) const = default;
    };
    struct Yield {
        std::int32_t to;
        bool operator==(const Yield&) const = default;
    };
    using Decision = std::variant<Proceed, Yield>;

    static const QStringList nonInteractiveFlags;

    static Decision decide(const QStringList& arguments, const std::optional<QString>& bundleIdentifier,
                           bool isTestHost, const Peer& own, const QList<Peer>& sameBundle);

    // This process as a peer (launch time from /proc).
    static Peer currentProcess();

    // Claims the single running copy for `bundleIdentifier` with its socket in `folder`
    // (default: a private folder under $XDG_RUNTIME_DIR). The copy holding the lock runs:
    // the running instance is returned. Any other copy hands its arguments to the holder
    // and nullptr is returned (end with status 0); when the holder does not answer within
    // `patience`, nullptr is returned too, with the sentence to say in `refusal` (end with
    // a failure status). When the folder or the lock cannot be used at all, no check can
    // be made and this copy runs (not primary).
    static std::unique_ptr<SingleInstance> enforce(
        const QStringList& arguments, const QString& bundleIdentifier = defaultBundleIdentifier(),
        const QString& folder = QString(), std::chrono::milliseconds patience = std::chrono::seconds(30),
        QString* refusal = nullptr);

    static QString defaultBundleIdentifier() { return QStringLiteral("app.vantel.Vantel"); }
    // Where the running copy listens (in the default private folder).
    static QString defaultSocketPath();

    ~SingleInstance() override;
    // Whether this copy holds the lock and listens (false when no check could be made).
    bool isPrimary() const { return server_ != nullptr; }

    // Takes the connections of the Thunderbird add-on's host (which open with the line
    // "mail-host 1"): the handler is given the socket, with what followed the line still
    // unread, and owns it from then on. Without a handler such a connection is closed.
    void setMailHostHandler(std::function<void(QLocalSocket*)> handler) { mailHost_ = std::move(handler); }

Q_SIGNALS:
    // A newer copy asked to bring this one forward; its arguments (a vantel:// link may be
    // among them). Emitted from the event loop, never inside the socket's own handler, so
    // a receiver may open a modal alert.
    void activated(const QStringList& arguments);

private:
    SingleInstance(int lockFd, std::unique_ptr<QLocalServer> server);
    void acceptConnections();

    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    std::function<void(QLocalSocket*)> mailHost_;
};

}  // namespace vantel
