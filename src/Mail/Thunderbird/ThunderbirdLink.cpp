/*
 * Puts questions to Thunderbird's add-on and matches its answers to them, over one or more
 * connected devices. Each attached device becomes a Peer; its bytes pass through readFrames() to
 * take(), which either updates the peer from an event or ends a pending question by its id.
 * request() writes to the front peer and waits on a promise that end(), drop() or the destructor
 * settles. A peer cannot be asked until its hello has come. Peers and pending questions belong to
 * the link's thread and have no lock; publish() copies what other threads may read into atomics
 * and fields under helloLock_.
 */
#include "Mail/Thunderbird/ThunderbirdLink.h"

#include "Mail/Thunderbird/ThunderbirdProcess.h"
#include "Platform/RunningProcesses.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QIODevice>
#include <QLocalSocket>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <future>

namespace vantel {

namespace {

// Returns a pointer into `object`, good only as long as that message lives; null when the key is
// missing or the value is not an object.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// More at once than any user runs: a connection past these ends the one longest idle.
constexpr std::size_t peerLimit = 8;

}  // namespace

// Shared, so that a question already taken out of pending_ stays alive while its promise is being
// finished.
struct ThunderbirdLink::Pending {
    std::shared_ptr<QPromise<Reply>> promise = std::make_shared<QPromise<Reply>>();
    QTimer* timer = nullptr;
    qint64 peer = 0;  // the connection asked
};

// Begins without a greeting and with stamp 0, so it is never in front until take() accepts its
// hello.
struct ThunderbirdLink::Peer {
    qint64 id = 0;
    // Turns null when the device is deleted elsewhere, hence the tests before each read and write.
    QPointer<QIODevice> device;
    NativeMessages frames;
    bool greeted = false;
    QString version;
    QString session;
    std::optional<qint64> thunderbird;  // the process that started the host
    qint64 stamp = 0;                   // when the user was last in it; the highest is in front
    // The selection its latest "changed" carried, until read or replaced.
    std::optional<nlohmann::json> pushed;
    // Means something only while `pushed` holds a value.
    std::chrono::steady_clock::time_point pushedAt;
};

// The grace of hadItsChance() counts from construction until a hello or a lost connection restarts
// it. Times are kept as steady clock ticks so that they fit an atomic.
ThunderbirdLink::ThunderbirdLink(QObject* parent)
    : QObject(parent), settledSince_(std::chrono::steady_clock::now().time_since_epoch().count()) {}

ThunderbirdLink::~ThunderbirdLink() {
    // Every question still open ends now; its caller reads only what it is handed.
    std::map<qint64, std::shared_ptr<Pending>> open;
    // The map is emptied before any promise is finished, so the loop walks entries that no other
    // method can reach.
    open.swap(pending_);
    for (auto& [id, pending] : open) {
        pending->promise->addResult(Reply{Reply::Case::notConnected, {}, {}});
        pending->promise->finish();
    }
}

// Keeps the last front connection's version after that connection has gone, because publish()
// writes it only while there is a front.
QString ThunderbirdLink::addOnVersion() const {
    std::lock_guard guard(helloLock_);
    return version_;
}

QString ThunderbirdLink::session() const {
    std::lock_guard guard(helloLock_);
    return session_;
}

int ThunderbirdLink::connections() const {
    std::lock_guard guard(helloLock_);
    return connections_;
}

// With a grace of 5 s and a hello 3 s ago this is false, and it turns true 2 s later. A "changed"
// event does not restart the count.
bool ThunderbirdLink::hadItsChance(std::chrono::milliseconds grace) const {
    const std::chrono::steady_clock::time_point since{
        std::chrono::steady_clock::duration(settledSince_.load())};
    return std::chrono::steady_clock::now() - since >= grace;
}

std::optional<std::chrono::milliseconds> ThunderbirdLink::lostFor() const {
    const auto lost = lostSince_.load();
    // lostSince_ is not cleared by a new connection, so connected_ has to be tested too, or an old
    // loss would be reported while connected.
    if (lost == 0 || connected_.load()) return std::nullopt;
    const std::chrono::steady_clock::time_point since{std::chrono::steady_clock::duration(lost)};
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
}

// Stamps are handed out from one rising counter, so two greeted peers never tie: with stamps 3 and
// 7, and an ungreeted peer at 0, the one with 7 is in front.
ThunderbirdLink::Peer* ThunderbirdLink::front() const {
    Peer* found = nullptr;
    for (const auto& peer : peers_)
        if (peer->greeted && (!found || peer->stamp > found->stamp)) found = peer.get();
    return found;
}

std::optional<nlohmann::json> ThunderbirdLink::takeSelection(std::chrono::milliseconds freshFor) {
    Peer* peer = front();
    if (!peer || !peer->pushed) return std::nullopt;
    std::optional<nlohmann::json> selection = std::move(peer->pushed);
    // Moving from an optional leaves it engaged, so it is reset by hand. This happens before the
    // age test: a selection that is too old is discarded as well, not kept for a later call.
    peer->pushed.reset();
    if (std::chrono::steady_clock::now() - peer->pushedAt > freshFor) return std::nullopt;
    return selection;
}

// Callbacks hold an id instead of a Peer pointer, since the peer may be gone when they run. Ids
// only count up, so an old one never finds a newer peer.
ThunderbirdLink::Peer* ThunderbirdLink::byID(qint64 id) const {
    for (const auto& peer : peers_)
        if (peer->id == id) return peer.get();
    return nullptr;
}

// Has to run after every change to the peers, their greeting or their stamps; other threads see
// the old state until it does.
void ThunderbirdLink::publish() {
    const Peer* now = front();
    int count = 0;
    QList<qint64> thunderbirds;
    bool known = true;
    for (const auto& peer : peers_) {
        if (!peer->greeted) continue;
        ++count;
        if (peer->thunderbird)
            thunderbirds << *peer->thunderbird;
        else
            known = false;
    }
    // One greeted peer whose process is unknown empties the whole list. A partial list would make
    // that peer's Thunderbird look unconnected to whoever compares process ids.
    if (!known) thunderbirds.clear();
    const qint64 id = now ? now->id : 0;
    bool changed = false;
    {
        std::lock_guard guard(helloLock_);
        // Also true when the last greeted peer goes (the id becomes 0) and when the same peer
        // greets again with a new session. Losing a peer that was not in front changes nothing
        // here.
        changed = id != frontID_ || (now && now->session != session_);
        if (now) {
            version_ = now->version;
            session_ = now->session;
        }
        connections_ = count;
        thunderbirds_ = thunderbirds;
    }
    frontID_ = id;
    // Set before connected_ turns false, so a thread that sees the link disconnected already finds
    // the time of the loss. Only the step from connected to not connected sets it.
    if (connected_.load() && !now) lostSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
    connected_ = now != nullptr;
    // Comes last, with helloLock_ released: a slot may call session() or addOnVersion(), which
    // take the same lock, and finds the new state.
    if (changed) Q_EMIT connectionChanged();
}

QList<qint64> ThunderbirdLink::thunderbirds() const {
    std::lock_guard guard(helloLock_);
    return thunderbirds_;
}

void ThunderbirdLink::attach(QIODevice* device) {
    std::optional<qint64> thunderbird;
    // Thunderbird starts the host as its own child: the host's parent is the Thunderbird
    // whose window shows what the add-on reads.
    if (auto* socket = qobject_cast<QLocalSocket*>(device)) {
        // The kernel reports the process at the other end of the socket, here the host. If any
        // step from here on fails, the device is still attached, only with its Thunderbird
        // unknown.
        ucred peer{};
        socklen_t length = sizeof peer;
        if (socket->socketDescriptor() >= 0 &&
            ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
            peer.pid > 0) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(peer.pid));
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray line = stat.readAll();
                const qsizetype close = line.lastIndexOf(')');  // the command name may hold spaces
                bool numeric = false;
                // From "812 (a b) S 640 ..." the text after the bracket and space is "S 640 ...",
                // so item 1 is the parent, 640. `numeric` stays false when there is no bracket or
                // no number.
                const qint64 parent =
                    close < 0 ? 0 : line.mid(close + 2).split(' ').value(1).toLongLong(&numeric);
                const std::optional<QString> name =
                    numeric ? RunningProcesses().executableName(parent) : std::nullopt;
                // A parent under any other name, such as a launcher in between, is not taken for
                // Thunderbird.
                if (name && ThunderbirdProcess::executableNames.contains(*name)) thunderbird = parent;
            }
        }
    }
    attach(device, thunderbird);
}

// A null device, or one attached already, is ignored; a second attach would connect readyRead
// twice. The device must live in the link's thread, since Qt does not set a parent across threads.
void ThunderbirdLink::attach(QIODevice* device, std::optional<qint64> thunderbird) {
    if (!device) return;
    for (const auto& peer : peers_)
        if (peer->device == device) return;
    if (peers_.size() >= peerLimit) {
        // Peers that never greeted have stamp 0 and so go first, the earliest attached among
        // equals: of stamps 4, 0, 0 the second is dropped. Dropping before adding keeps the count
        // within peerLimit.
        Peer* idle = peers_.front().get();
        for (const auto& peer : peers_)
            if (peer->stamp < idle->stamp) idle = peer.get();
        drop(idle);
    }
    auto peer = std::make_unique<Peer>();
    peer->id = nextPeer_++;
    peer->device = device;
    peer->thunderbird = thunderbird;
    // Copied out because `peer` is moved into the list on the next line.
    const qint64 id = peer->id;
    peers_.push_back(std::move(peer));
    device->setParent(this);
    connect(device, &QIODevice::readyRead, this, [this, id] {
        if (Peer* peer = byID(id)) readFrames(peer);
    });
    readFrames(peers_.back().get());  // what came with the greeting
}

void ThunderbirdLink::detach(QIODevice* device) {
    if (!device) return;
    for (const auto& peer : peers_)
        if (peer->device == device) {
            // Erases from peers_, so the loop must not go on after it.
            drop(peer.get());
            return;
        }
}

// Takes the peer out, closes its device, fails the questions put to it, and publishes the new
// front last. A peer no longer in the list is ignored.
void ThunderbirdLink::drop(Peer* peer) {
    const auto found =
        std::find_if(peers_.begin(), peers_.end(), [peer](const auto& p) { return p.get() == peer; });
    if (found == peers_.end()) return;
    // The peer leaves the list before its device is closed, so a detach() set off by the closing
    // finds nothing to drop. `gone` keeps it alive until the end of this method.
    std::unique_ptr<Peer> gone = std::move(*found);
    peers_.erase(found);
    settledSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
    if (QIODevice* device = gone->device) {
        device->disconnect(this);
        device->close();
        // Deferred, because this may run inside the device's own readyRead signal.
        device->deleteLater();
    }
    std::vector<std::shared_ptr<Pending>> open;
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Questions put to other connections go on waiting.
        if (it->second->peer == gone->id) {
            open.push_back(it->second);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& pending : open) {
        if (pending->timer) pending->timer->deleteLater();
        pending->promise->addResult(Reply{Reply::Case::notConnected, {}, {}});
        pending->promise->finish();
    }
    publish();
}

void ThunderbirdLink::readFrames(Peer* peer) {
    const qint64 id = peer->id;
    // A frame may end this connection: it is looked up again after each.
    auto alive = [this, id] { return byID(id); };
    // Reads in pieces of at most 65536 bytes and takes every whole frame out of each before
    // reading on. A frame cut off at the end stays in peer->frames until more bytes arrive,
    // perhaps in a later call.
    while ((peer = alive()) && peer->device && peer->device->bytesAvailable() > 0) {
        const QByteArray chunk = peer->device->read(65536);
        if (chunk.isEmpty()) break;
        peer->frames.append(chunk.constData(), chunk.size());
        while ((peer = alive())) {
            std::optional<NativeMessages::Frame> frame = peer->frames.next();
            if (!frame) break;
            // Once the frame boundaries are lost, nothing later in the stream can be read, so the
            // connection ends. A refused frame costs only itself, and reading goes on with the
            // next.
            if (frame->kind == NativeMessages::Frame::Kind::outOfStep) {
                ++dropped_;
                drop(peer);
                return;
            }
            if (frame->kind == NativeMessages::Frame::Kind::refused) {
                ++dropped_;
                continue;
            }
            take(peer, frame->object);
        }
    }
}

// A message with an "event" is handled as an event even if it also has an "id"; all others are
// answers.
void ThunderbirdLink::take(Peer* peer, const nlohmann::json& message) {
    if (const nlohmann::json* event = member(message, "event")) {
        const nlohmann::json* version = member(message, "version");
        const nlohmann::json* session = member(message, "session");
        const nlohmann::json* inFront = member(message, "front");
        if (event->is_string() && *event == "hello" && version && version->is_string() && session &&
            session->is_string()) {
            peer->greeted = true;
            peer->version = QString::fromStdString(version->get<std::string>());
            peer->session = QString::fromStdString(session->get<std::string>());
            // The highest stamp so far, so a connection that has just greeted is in front at once.
            peer->stamp = nextStamp_++;
            // The same Thunderbird again, through a new host: the older connection is done.
            std::vector<Peer*> older;
            // Collected first and dropped afterwards, since drop() erases from the list this loop
            // walks. The new peer is already greeted by then, so the link does not count as lost
            // in between.
            for (const auto& other : peers_)
                if (other.get() != peer && other->greeted && other->session == peer->session)
                    older.push_back(other.get());
            for (Peer* other : older) drop(other);
            settledSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
            publish();
        } else if (event->is_string() && *event == "changed" && peer->greeted &&
                   (!inFront || inFront->is_boolean())) {
            // A change in a Thunderbird the user has just left does not bring it forward.
            if (!inFront || inFront->get<bool>()) peer->stamp = nextStamp_++;
            const nlohmann::json* selection = member(message, "selection");
            // Cleared even when this event carries no selection; otherwise the selection of an
            // earlier change would answer for this one.
            peer->pushed.reset();
            if (selection && selection->is_object()) {
                peer->pushed = *selection;
                peer->pushedAt = std::chrono::steady_clock::now();
            }
            publish();
            // A change in a Thunderbird that is not in front keeps its selection for later but
            // sends no signal.
            if (front() == peer) Q_EMIT selectionChanged();
        } else {
            // Counts malformed events and also a "changed" that comes before the hello.
            ++dropped_;
        }
        return;
    }
    const nlohmann::json* id = member(message, "id");
    const auto asked = id && id->is_number_integer() ? pending_.find(id->get<qint64>()) : pending_.end();
    // An id alone is not enough: the answer must come over the connection that was asked.
    if (asked == pending_.end() || asked->second->peer != peer->id) {
        ++dropped_;  // an answer to nothing asked of it, or asked and already ended
        return;
    }
    // `result` wins when both are there. An answer with neither in the right form still ends the
    // question, as an error, so its caller need not wait for the deadline.
    const nlohmann::json* result = member(message, "result");
    const nlohmann::json* error = member(message, "error");
    if (result && result->is_object())
        end(asked->first, Reply{Reply::Case::result, *result, {}});
    else if (error && error->is_string())
        end(asked->first, Reply{Reply::Case::error, {}, QString::fromStdString(error->get<std::string>())});
    else
        end(asked->first, Reply{Reply::Case::error, {}, QStringLiteral("an answer of another form")});
}

// Answers and timeouts both end here. The entry is erased first, so whichever comes second finds
// nothing, and the promise gets one result.
void ThunderbirdLink::end(qint64 id, Reply reply) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;
    const std::shared_ptr<Pending> pending = found->second;
    pending_.erase(found);
    // Deferred, because the timer's own timeout may be what called this.
    if (pending->timer) pending->timer->deleteLater();
    pending->promise->addResult(std::move(reply));
    pending->promise->finish();
}

// Call it on the link's thread. The question is taken by value, so the coroutine still owns it
// after the caller has moved on.
QCoro::Task<ThunderbirdLink::Reply> ThunderbirdLink::request(nlohmann::json question,
                                                             std::chrono::nanoseconds deadline) {
    Peer* asked = front();
    if (!asked || !asked->device) co_return Reply{Reply::Case::notConnected, {}, {}};
    const qint64 id = nextID_++;
    question["id"] = id;
    // Framed before anything is registered, so a question that is too long leaves no entry or
    // timer behind.
    const std::optional<QByteArray> frame = NativeMessages::frame(question);
    if (!frame) co_return Reply{Reply::Case::error, {}, QStringLiteral("the question is too long")};
    auto pending = std::make_shared<Pending>();
    pending->promise->start();
    pending->peer = asked->id;
    pending->timer = new QTimer(this);
    pending->timer->setSingleShot(true);
    connect(pending->timer, &QTimer::timeout, this,
            [this, id] { end(id, Reply{Reply::Case::timedOut, {}, {}}); });
    // Cut to whole milliseconds: 2.5 ms becomes 2 ms.
    pending->timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(deadline));
    // Registered, with its future taken, before the write, so that an answer or a lost connection
    // finds the question from the first byte on.
    pending_[id] = pending;
    QFuture<Reply> answer = pending->promise->future();
    asked->device->write(*frame);
    co_await answer;
    co_return answer.result();  // nothing of the link is touched after the wait: it may be gone
}

ThunderbirdLink::Reply ThunderbirdLink::requestBlocking(nlohmann::json question,
                                                        std::chrono::nanoseconds deadline) {
    // Waiting here on the link's own thread would stop the event loop that has to deliver the
    // answer, so the call gives up at once.
    if (QThread::currentThread() == thread()) return Reply{Reply::Case::timedOut, {}, {}};
    // Shared with the queued call, so that an answer arriving after this method has given up still
    // has somewhere to go.
    auto answer = std::make_shared<std::promise<Reply>>();
    std::future<Reply> future = answer->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, question = std::move(question), deadline, answer]() mutable {
            // The inner lambda captures nothing: a coroutine keeps its parameters but not the
            // captures of its lambda, which is gone after the first suspension.
            [](ThunderbirdLink* link, nlohmann::json question, std::chrono::nanoseconds deadline,
               std::shared_ptr<std::promise<Reply>> answer) -> QCoro::Task<void> {
                Reply reply = co_await link->request(std::move(question), deadline);
                answer->set_value(std::move(reply));
            }(this, std::move(question), deadline, answer);
        },
        Qt::QueuedConnection);
    // The link's own deadline ends the question; a little more covers the hop there.
    if (future.wait_for(deadline + std::chrono::seconds(1)) != std::future_status::ready)
        return Reply{Reply::Case::timedOut, {}, {}};
    // If the link is destroyed before the queued call runs, Qt discards the call and the promise
    // with it, and get() throws.
    try {
        return future.get();
    } catch (const std::future_error&) {
        return Reply{Reply::Case::notConnected, {}, {}};  // the link went away first
    }
}

}  // namespace vantel
