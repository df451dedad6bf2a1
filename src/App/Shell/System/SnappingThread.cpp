#include "App/Shell/System/SnappingThread.h"

#include "App/Shell/System/X11MailSnapping.h"

#include <QMetaObject>
#include <QTimer>

namespace vantel {

// The snapper and its X11 side, built and ended on the snapping thread.
class SnappingThread::Worker final : public QObject {
public:
    explicit Worker(SnappingThread& owner) : owner_(owner) {
        placing_.setParent(this);  // moves to the snapping thread with the worker
        placing_.setInterval(100);
        connect(&placing_, &QTimer::timeout, this, [this] { tryPlacing(); });
    }

    void start() {
        SnappingThread& owner = owner_;
        auto pid = [&owner]() -> std::optional<qint64> {
            const qint64 value = owner.mailPID_.load();
            return value < 0 ? std::nullopt : std::optional<qint64>(value);
        };
        auto note = [&owner]() -> std::optional<std::uint32_t> {
            const std::uint32_t window = owner.note_.load();
            return window == 0 ? std::nullopt : std::optional<std::uint32_t>(window);
        };
        snapping_ = owner.display_.isEmpty() ? std::make_unique<X11MailSnapping>(pid, note)
                                             : std::make_unique<X11MailSnapping>(owner.display_, pid, note);
        if (!snapping_->isAvailable()) return;  // no X11 session: nothing to snap
        MailSnapper::Environment environment = snapping_->environment();
        environment.frontmost = [&owner] { return static_cast<MailSnapper::Front>(owner.front_.load()); };
        snapper_ =
            std::make_unique<MailSnapper>([&owner] { return static_cast<MailSnapSide>(owner.side_.load()); },
                                          snapping_->reader(), std::move(environment));
        snapper_->schedule(true);
    }

    void resume() {
        if (snapper_) snapper_->resume();
    }

    void placeUncovered() {
        placing_.start();
        tries_ = 0;
        tryPlacing();
    }

    void tryPlacing() {
        if (!snapper_ || snapper_->placeUncovered() || ++tries_ >= 200) placing_.stop();
    }

private:
    SnappingThread& owner_;
    std::unique_ptr<X11MailSnapping> snapping_;
    std::unique_ptr<MailSnapper> snapper_;
    QTimer placing_;
    int tries_ = 0;
};

SnappingThread::SnappingThread(QByteArray display) : display_(std::move(display)) {
    thread_.setObjectName(QStringLiteral("Mail snapping"));
    worker_ = new Worker(*this);
    worker_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->start(); }, Qt::QueuedConnection);
}

void SnappingThread::placeUncovered() {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->placeUncovered(); }, Qt::QueuedConnection);
}

void SnappingThread::resume() {
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->resume(); }, Qt::QueuedConnection);
}

SnappingThread::~SnappingThread() {
    // The snapper's timer and connection end on their own thread.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { delete worker; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

}  // namespace vantel
