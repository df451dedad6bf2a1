#include "Mail/Thunderbird/ThunderbirdLink.h"

#include <QCoroFuture>
#include <QFuture>
#include <QIODevice>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <future>

namespace vantel {

namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

struct ThunderbirdLink::Pending {
    std::shared_ptr<QPromise<Reply>> promise = std::make_shared<QPromise<Reply>>();
    QTimer* timer = nullptr;
};

ThunderbirdLink::ThunderbirdLink(QObject* parent) : QObject(parent) {}

ThunderbirdLink::~ThunderbirdLink() {
    // Every question still open ends now; its caller reads only what it is handed.
    std::map<qint64, std::shared_ptr<Pending>> open;
    open.swap(pending_);
    for (auto& [id, pending] : open) {
        pending->promise->addResult(Reply{Reply::Case::notConnected, {}, {}});
        pending->promise->finish();
    }
}

QString ThunderbirdLink::addOnVersion() const {
    std::lock_guard guard(helloLock_);
    return version_;
}

QString ThunderbirdLink::session() const {
    std::lock_guard guard(helloLock_);
    return session_;
}

void ThunderbirdLink::attach(QIODevice* device) {
    if (!device) return;
    if (device_ && device_ != device) drop();
    device_ = device;
    device->setParent(this);
    frames_ = NativeMessages();
    connect(device, &QIODevice::readyRead, this, [this, device] {
        if (device_ == device) readFrames();
    });
    readFrames();  // what came with the greeting
}

void ThunderbirdLink::detach(QIODevice* device) {
    if (device && device_ == device) drop();
}

void ThunderbirdLink::drop() {
    const bool was = connected_.exchange(false);
    if (QIODevice* device = device_) {
        device_ = nullptr;
        device->disconnect(this);
        device->close();
        device->deleteLater();
    }
    frames_ = NativeMessages();
    std::map<qint64, std::shared_ptr<Pending>> open;
    open.swap(pending_);
    for (auto& [id, pending] : open) {
        if (pending->timer) pending->timer->deleteLater();
        pending->promise->addResult(Reply{Reply::Case::notConnected, {}, {}});
        pending->promise->finish();
    }
    if (was) Q_EMIT connectionChanged();
}

void ThunderbirdLink::readFrames() {
    while (device_ && device_->bytesAvailable() > 0) {
        const QByteArray chunk = device_->read(65536);
        if (chunk.isEmpty()) break;
        frames_.append(chunk.constData(), chunk.size());
        while (device_) {
            std::optional<NativeMessages::Frame> frame = frames_.next();
            if (!frame) break;
            if (frame->kind == NativeMessages::Frame::Kind::outOfStep) {
                ++dropped_;
                drop();
                return;
            }
            if (frame->kind == NativeMessages::Frame::Kind::refused) {
                ++dropped_;
                continue;
            }
            take(frame->object);
        }
    }
}

void ThunderbirdLink::take(const nlohmann::json& message) {
    if (const nlohmann::json* event = member(message, "event")) {
        const nlohmann::json* version = member(message, "version");
        const nlohmann::json* session = member(message, "session");
        if (event->is_string() && *event == "hello" && version && version->is_string() && session &&
            session->is_string()) {
            {
                std::lock_guard guard(helloLock_);
                version_ = QString::fromStdString(version->get<std::string>());
                session_ = QString::fromStdString(session->get<std::string>());
            }
            connected_ = true;
            Q_EMIT connectionChanged();
        } else if (event->is_string() && *event == "changed" && connected_) {
            Q_EMIT selectionChanged();
        } else {
            ++dropped_;
        }
        return;
    }
    const nlohmann::json* id = member(message, "id");
    if (!id || !id->is_number_integer() || !pending_.count(id->get<qint64>())) {
        ++dropped_;  // an answer to nothing asked, or asked and already ended
        return;
    }
    const nlohmann::json* result = member(message, "result");
    const nlohmann::json* error = member(message, "error");
    if (result && result->is_object())
        end(id->get<qint64>(), Reply{Reply::Case::result, *result, {}});
    else if (error && error->is_string())
        end(id->get<qint64>(),
            Reply{Reply::Case::error, {}, QString::fromStdString(error->get<std::string>())});
    else
        end(id->get<qint64>(), Reply{Reply::Case::error, {}, QStringLiteral("an answer of another form")});
}

void ThunderbirdLink::end(qint64 id, Reply reply) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;
    const std::shared_ptr<Pending> pending = found->second;
    pending_.erase(found);
    if (pending->timer) pending->timer->deleteLater();
    pending->promise->addResult(std::move(reply));
    pending->promise->finish();
}

QCoro::Task<ThunderbirdLink::Reply> ThunderbirdLink::request(nlohmann::json question,
                                                             std::chrono::nanoseconds deadline) {
    if (!device_ || !connected_) co_return Reply{Reply::Case::notConnected, {}, {}};
    const qint64 id = nextID_++;
    question["id"] = id;
    const std::optional<QByteArray> frame = NativeMessages::frame(question);
    if (!frame) co_return Reply{Reply::Case::error, {}, QStringLiteral("the question is too long")};
    auto pending = std::make_shared<Pending>();
    pending->promise->start();
    pending->timer = new QTimer(this);
    pending->timer->setSingleShot(true);
    connect(pending->timer, &QTimer::timeout, this, [this, id] {
        end(id, Reply{Reply::Case::timedOut, {}, {}});
    });
    pending->timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(deadline));
    pending_[id] = pending;
    QFuture<Reply> answer = pending->promise->future();
    device_->write(*frame);
    co_await answer;
    co_return answer.result();  // nothing of the link is touched after the wait: it may be gone
}

ThunderbirdLink::Reply ThunderbirdLink::requestBlocking(nlohmann::json question,
                                                        std::chrono::nanoseconds deadline) {
    if (QThread::currentThread() == thread()) return Reply{Reply::Case::timedOut, {}, {}};
    auto answer = std::make_shared<std::promise<Reply>>();
    std::future<Reply> future = answer->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, question = std::move(question), deadline, answer]() mutable {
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
    try {
        return future.get();
    } catch (const std::future_error&) {
        return Reply{Reply::Case::notConnected, {}, {}};  // the link went away first
    }
}

}  // namespace vantel
