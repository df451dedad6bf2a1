// The bridge's network side: one Asio event loop on its own thread, a listener bound
// to 127.0.0.1, and one short-lived connection object per request.
#include "Mail/Bridge/OutlookBridge.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <list>
#include <thread>
#include <vector>

namespace vantel {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class OutlookBridge::Listener {
public:
    Listener(Handlers handlers, OwnerLookup owner, std::chrono::milliseconds lifetime,
             std::chrono::milliseconds head)
        : handlers_(std::move(handlers)),
          owner_(std::move(owner)),
          lifetime_(lifetime),
          head_(head),
          acceptor_(io_) {}

    ~Listener() {
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }

    // Binds and starts accepting; false when the port cannot be had.
    bool start(quint16 port) {
        boost::system::error_code error;
        const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
        acceptor_.open(endpoint.protocol(), error);
        // Asio leaves descriptors inheritable: a program the app starts would keep the
        // port after the app quits, and the next copy could not listen.
        if (!error) keepFromChildren(acceptor_.native_handle());
        if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error) acceptor_.bind(endpoint, error);
        if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
        if (error) return false;
        port_ = acceptor_.local_endpoint(error).port();
        accepting_ = true;
        accept();
        thread_ = std::thread([this] { run(); });
        return true;
    }

    bool accepting() const { return accepting_; }
    quint16 port() const { return port_; }
    int open() const {
        std::lock_guard lock(openMutex_);
        return open_;
    }

private:
    class Connection;

    static void keepFromChildren(int descriptor) {
        const int flags = ::fcntl(descriptor, F_GETFD);
        if (flags >= 0) ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }

    // A throw out of a completion handler ends only that handler: the loop runs on, so
    // the bridge's thread never ends the process. A connection whose handler threw is
    // still closed by its timer.
    void run() {
        for (;;) {
            try {
                io_.run();
                return;
            } catch (...) {
            }
        }
    }

    void accept();
    bool ownedByUser(const tcp::socket& socket) const;
    // At the cap: closes the oldest connection still without its header block; false when
    // every place holds one that has sent it.
    bool makeRoom();

    void release() {
        std::lock_guard lock(openMutex_);
        --open_;
    }

    Handlers handlers_;
    OwnerLookup owner_;
    // The connections with an open socket, oldest first; touched on the loop's thread only.
    std::list<std::weak_ptr<Connection>> live_;
    std::chrono::milliseconds lifetime_;
    std::chrono::milliseconds head_;
    // Declared before the event loop: connections still queued in it release their
    // count when it is destroyed.
    mutable std::mutex openMutex_;
    int open_ = 0;
    std::atomic<bool> accepting_ = false;
    std::atomic<quint16> port_ = 0;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

// Counted from acceptance until it is destroyed, which happens once the socket is
// closed and no read, write or timer of it is pending.
class OutlookBridge::Listener::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(Listener& listener, tcp::socket socket)
        : listener_(listener),
          socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          headTimer_(socket_.get_executor()),
          chunk_(static_cast<std::size_t>(bodyLimit)),
          reading_(listener.handlers_) {}
    ~Connection() { listener_.release(); }

    void start() {
        timer_.expires_after(listener_.lifetime_);
        timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (!error) self->close();
        });
        // A peer that has not sent its header block by now gives its place to the next.
        headTimer_.expires_after(listener_.head_);
        headTimer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (!error && !self->reading_.hasHead()) self->close();
        });
        receive();
    }

    bool isOpen() const { return socket_.is_open(); }
    bool hasHead() const { return reading_.hasHead(); }
    // Sent part of its header block and stopped: read some, nothing more waiting.
    bool hasStalled() const {
        boost::system::error_code error;
        return readSome_ && !(socket_.available(error) > 0 && !error);
    }

    void close() {
        boost::system::error_code ignored;
        if (socket_.is_open()) {
            socket_.shutdown(tcp::socket::shutdown_both, ignored);
            socket_.close(ignored);
        }
        timer_.cancel();
        headTimer_.cancel();
    }

private:
    void receive() {
        socket_.async_read_some(
            asio::buffer(chunk_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t length) {
                self->received(error, length);
            });
    }

    void received(boost::system::error_code error, std::size_t length) {
        if (error == asio::error::operation_aborted || !socket_.is_open()) return;
        if (length > 0) readSome_ = true;
        std::optional<QByteArray> reply =
            reading_.take(QByteArrayView(chunk_.data(), static_cast<qsizetype>(length)), bool(error));
        if (reading_.hasHead()) headTimer_.cancel();
        if (reply) {
            send(std::move(*reply));
        } else {
            receive();
        }
    }

    void send(QByteArray bytes) {
        reply_ = std::move(bytes);
        asio::async_write(
            socket_, asio::buffer(reply_.constData(), static_cast<std::size_t>(reply_.size())),
            [self = shared_from_this()](boost::system::error_code, std::size_t) { self->close(); });
    }

    Listener& listener_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    asio::steady_timer headTimer_;
    std::vector<char> chunk_;
    bool readSome_ = false;
    Reading reading_;
    QByteArray reply_;
};

void OutlookBridge::Listener::accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error) {
            // The listener failed: stop it, and a later startIfNeeded makes a new one.
            if (error != asio::error::operation_aborted) acceptor_.close(error);
            accepting_ = false;
            return;
        }
        // Accepting goes on whatever happens to this one connection.
        struct Rearm {
            Listener& listener;
            ~Rearm() {
                try {
                    listener.accept();
                } catch (...) {
                    listener.accepting_ = false;  // a later startIfNeeded makes a new listener
                }
            }
        } rearm{*this};
        // Another account's process is neither read nor answered, nor given a place.
        if (!ownedByUser(socket) || !makeRoom()) {
            socket.close(error);  // not counted, no answer
            return;
        }
        {
            std::lock_guard lock(openMutex_);
            ++open_;
        }
        keepFromChildren(socket.native_handle());
        std::shared_ptr<Connection> connection;
        try {
            connection = std::make_shared<Connection>(*this, std::move(socket));
            live_.push_back(connection);
        } catch (...) {
            release();  // never counted by a connection object
            return;
        }
        connection->start();
    });
}

bool OutlookBridge::Listener::ownedByUser(const tcp::socket& socket) const {
    const auto endOf = [](const tcp::endpoint& endpoint) {
        LoopbackPeer::End end;
        const asio::ip::address address = endpoint.address();
        if (address.is_v4()) {
            const auto bytes = address.to_v4().to_bytes();
            end.address = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        } else {
            const auto bytes = address.to_v6().to_bytes();
            end.address = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        }
        end.port = endpoint.port();
        return end;
    };
    boost::system::error_code error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    if (error) return false;
    const tcp::endpoint local = socket.local_endpoint(error);
    if (error) return false;
    try {
        return owner_ && owner_(endOf(peer), endOf(local)) == std::optional<uint>(::getuid());
    } catch (...) {
        return false;
    }
}

bool OutlookBridge::Listener::makeRoom() {
    live_.remove_if([](const std::weak_ptr<Connection>& held) {
        const auto connection = held.lock();
        return !connection || !connection->isOpen();
    });
    if (live_.size() < std::size_t(connectionLimit)) return true;
    // The oldest without its header block gives way, first one that sent part of it and
    // stopped: accepts run ahead of reads, so a connection just made whose request has not
    // arrived or been read yet is spared while a stalled peer holds a place.
    for (const bool stalledOnly : {true, false})
        for (auto held = live_.begin(); held != live_.end(); ++held)
            if (const auto connection = held->lock();
                connection && !connection->hasHead() && (!stalledOnly || connection->hasStalled())) {
                connection->close();
                live_.erase(held);
                return true;
            }
    return false;
}

OutlookBridge::OutlookBridge(quint16 port, std::chrono::milliseconds lifetime, std::chrono::milliseconds head)
    : requestedPort_(port), lifetime_(lifetime), head_(head) {}

OutlookBridge::~OutlookBridge() = default;

void OutlookBridge::install(Handlers handlers) {
    std::lock_guard lock(mutex_);
    handlers_ = std::move(handlers);
}

bool OutlookBridge::hasHandlers() const {
    std::lock_guard lock(mutex_);
    return handlers_.has_value();
}

void OutlookBridge::setOwnerLookup(OwnerLookup lookup) {
    std::lock_guard lock(mutex_);
    ownerLookup_ = std::move(lookup);
}

void OutlookBridge::setOnGmailStart(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    onGmailStart_ = std::move(hook);
}

void OutlookBridge::startIfNeeded() {
    std::unique_lock lock(mutex_);
    if (listener_ && listener_->accepting()) return;
    if (!handlers_) return;
    const bool outlook = handlers_->outlook();
    const bool gmail = handlers_->gmail();
    if (!outlook && !gmail) return;
    if (gmail && onGmailStart_) onGmailStart_();
    listener_.reset();  // a failed listener
    auto listener = std::make_unique<Listener>(*handlers_, ownerLookup_, lifetime_, head_);
    if (listener->start(requestedPort_)) listener_ = std::move(listener);
}

bool OutlookBridge::isListening() const {
    std::lock_guard lock(mutex_);
    return listener_ && listener_->accepting();
}

quint16 OutlookBridge::port() const {
    std::lock_guard lock(mutex_);
    return listener_ ? listener_->port() : 0;
}

int OutlookBridge::openConnections() const {
    std::lock_guard lock(mutex_);
    return listener_ ? listener_->open() : 0;
}

void OutlookBridge::stop() {
    std::unique_ptr<Listener> stopping;
    {
        std::lock_guard lock(mutex_);
        if (!handlers_ || !listener_) return;
        if ((handlers_->outlook && handlers_->outlook()) || (handlers_->gmail && handlers_->gmail())) return;
        stopping = std::move(listener_);
    }
    // Outside the lock: the listener's thread may be answering a request that takes it.
}

}  // namespace vantel
