// The running copy's end of the connection to our Thunderbird add-on: the host process
// (MailHost) hands the single-instance socket over, and from then on native-messaging
// frames go both ways. Vantel asks ({"id", "op", ...}) and the add-on answers by id
// ({"id", "result": {...}} or {"id", "error": text}); the add-on also says "hello"
// (its version and a session that changes when Thunderbird restarts) and "changed"
// (the selection may have changed), with the selection as it answers "selection"
// without content, so that the reading that follows needs no question back.
//
// Strict, as the bridge is: a frame that is not one JSON object within the limits, an
// answer to no question asked (unknown, repeated or late), and an event of another form
// are dropped and counted; a stream out of step closes the connection. Each running
// Thunderbird (a profile of its own) starts a host of its own: the link keeps one
// connection for each, a new hello of the same session replacing the older one, and asks
// the one the user was last in (its latest hello or change in front). Every question ends
// once: answered, timed out, or failed because its connection went away.
//
// A QObject of the GUI thread; isConnected() and requestBlocking() may be called from
// any thread (requestBlocking never from the GUI thread itself).
#pragma once

#include "Mail/Thunderbird/NativeMessages.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QIODevice;

namespace vantel {

class ThunderbirdLink final : public QObject {
    Q_OBJECT
public:
    struct Reply {
        enum class Case { result, error, notConnected, timedOut };
        Case which = Case::notConnected;
        nlohmann::json result;  // an object, for `result`
        QString error;          // the add-on's sentence, for `error`
    };

    explicit ThunderbirdLink(QObject* parent = nullptr);
    ~ThunderbirdLink() override;

    // Takes the host's connection (and its ownership); the newer replaces the older. The
    // Thunderbird it serves is the process that started the host, read off the socket's
    // peer; `thunderbird` tells it instead (none: not known).
    void attach(QIODevice* device);
    void attach(QIODevice* device, std::optional<qint64> thunderbird);
    // The connection ended.
    void detach(QIODevice* device);

    // A host is attached and the add-on said hello.
    bool isConnected() const { return connected_.load(); }
    // Of the connection questions go to.
    QString addOnVersion() const;
    QString session() const;
    qint64 dropped() const { return dropped_; }
    // The connections whose add-on said hello.
    int connections() const;
    // The Thunderbird processes those connections serve; empty when that is not known of
    // every one (a Thunderbird in a sandbox starts its host as no child of its own).
    QList<qint64> thunderbirds() const;
    // Whether `grace` has passed since the link began or a connection came or went: a
    // host tries every second, the add-on again after a few seconds, and a new add-on
    // may be slow to answer at first.
    bool hadItsChance(std::chrono::milliseconds grace) const;
    // How long ago the add-on's last connection went away, leaving none; none while one
    // is connected, and before any was.
    std::optional<std::chrono::milliseconds> lostFor() const;

    // The selection the front connection's latest "changed" carried, once: none when it
    // carried none, was taken already or is older than `freshFor`. GUI thread only.
    std::optional<nlohmann::json> takeSelection(std::chrono::milliseconds freshFor);

    QCoro::Task<Reply> request(nlohmann::json question, std::chrono::nanoseconds deadline);
    // The same from a worker thread; blocks until the answer or the deadline.
    Reply requestBlocking(nlohmann::json question, std::chrono::nanoseconds deadline);

Q_SIGNALS:
    void connectionChanged();
    // The add-on saw the selection or the shown message change.
    void selectionChanged();

private:
    struct Pending;
    struct Peer;
    void readFrames(Peer* peer);
    void take(Peer* peer, const nlohmann::json& message);
    void end(qint64 id, Reply reply);
    void drop(Peer* peer);
    Peer* front() const;
    Peer* byID(qint64 id) const;
    // Publishes the front connection's hello; says so when it changed.
    void publish();

    std::vector<std::unique_ptr<Peer>> peers_;
    std::map<qint64, std::shared_ptr<Pending>> pending_;
    qint64 nextID_ = 1;
    qint64 nextStamp_ = 1;
    qint64 nextPeer_ = 1;
    qint64 dropped_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<std::chrono::steady_clock::rep> settledSince_;
    std::atomic<std::chrono::steady_clock::rep> lostSince_{0};  // 0: not lost
    mutable std::mutex helloLock_;
    QString version_;  // the front connection's
    QString session_;
    int connections_ = 0;
    QList<qint64> thunderbirds_;
    qint64 frontID_ = 0;
};

}  // namespace vantel
