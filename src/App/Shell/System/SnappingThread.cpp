/*
 * Runs the mail snapper on a thread of its own. The public methods only post calls to a worker
 * object living there, while the setters leave plain values in atomics that the worker's callbacks
 * load whenever they need them. The worker also runs two timers: one repeats a requested placement
 * until it succeeds or runs out of tries, the other keeps setup's window above a newly opened mail
 * window. The worker has to be gone before the atomics are.
 */
#include "App/Shell/System/SnappingThread.h"

#include "App/Shell/System/X11MailSnapping.h"
#include "App/Shell/System/X11SnappedWindow.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace vantel {

// The snapper and its X11 side, built and ended on the snapping thread.
class SnappingThread::Worker final : public QObject {
public:
    // Runs on the creating thread, so it only configures the timers; they are started later, from
    // the thread they belong to.
    explicit Worker(SnappingThread& owner) : owner_(owner) {
        placing_.setParent(this);  // moves to the snapping thread with the worker
        placing_.setInterval(100);
        connect(&placing_, &QTimer::timeout, this, [this] { tryPlacing(); });
        setupWatch_.setParent(this);
        setupWatch_.setInterval(250);
        connect(&setupWatch_, &QTimer::timeout, this, [this] { keepSetupForward(); });
    }

    void start() {
        SnappingThread& owner = owner_;
        auto pid = [&owner]() -> std::optional<qint64> {
            // A negative value stands for no process, as setMailProcess stores it; 0 does the same
            // for window ids.
            const qint64 value = owner.mailPID_.load();
            return value < 0 ? std::nullopt : std::optional<qint64>(value);
        };
        auto note = [&owner]() -> std::optional<std::uint32_t> {
            const std::uint32_t window = owner.note_.load();
            return window == 0 ? std::nullopt : std::optional<std::uint32_t>(window);
        };
        snapping_ = owner.display_.isEmpty() ? std::make_unique<X11MailSnapping>(pid, note)
                                             : std::make_unique<X11MailSnapping>(owner.display_, pid, note);
        // Returning here leaves snapper_ null, which the later calls test for, so they do nothing
        // without a display.
        if (!snapping_->isAvailable()) return;  // no X11 session: nothing to snap
        MailSnapper::Environment environment = snapping_->environment();
        environment.frontmost = [&owner] { return static_cast<MailSnapper::Front>(owner.front_.load()); };
        environment.keepsMenuClear = [&owner] { return owner.menuClear_.load(); };
        snapper_ =
            std::make_unique<MailSnapper>([&owner] { return static_cast<MailSnapSide>(owner.side_.load()); },
                                          snapping_->reader(), std::move(environment));
        snapper_->schedule(true);
        setupWatch_.start();
    }

    void resume() {
        if (snapper_) snapper_->resume();
    }

    // A new request resets the count, so it gets its full number of tries even while an earlier
    // one is still running.
    void placeUncovered() {
        if (snapper_) snapper_->startPlacing();
        placing_.start();
        tries_ = 0;
        tryPlacing();
    }

    void raiseOverMail() {
        if (snapper_) snapper_->raiseIfCovered();
    }

    void tryPlacing() {
        // Stops on success, without a snapper, or at the 200th failed try: at 100 ms apart that is
        // about 20 seconds.
        if (!snapper_ || snapper_->placeUncovered() || ++tries_ >= 200) placing_.stop();
    }

    // A mail window that has just opened goes over setup's: for a few seconds, while the
    // mail client settles its window in front, setup is put back above it.
    void keepSetupForward() {
        const std::uint32_t setup = owner_.setup_.load();
        EwmhWindows* windows = snapping_ ? snapping_->windows() : nullptr;
        if (setup == 0 || windows == nullptr) {
            // Forgetting the state makes the next setup window start from a fresh baseline, even
            // if it has the same id.
            setupAbove_.reset();
            return;
        }
        const auto mail = snapping_->reader().mainWindow();
        const std::optional<qint64> number = mail ? std::optional<qint64>(mail->number) : std::nullopt;
        const auto now = std::chrono::steady_clock::now();
        // The deadline is set to now, so it has already passed at the next tick: a mail window
        // that was open before setup is never covered by it.
        if (!setupAbove_ || setupAbove_->setup != setup) {
            // Setup opens in front of what is there already.
            setupAbove_ = SetupAbove{setup, number, now};
            return;
        }
        // A change to none counts too, so a mail window that closes and is seen again later gets a
        // new four seconds, about 16 checks at 250 ms.
        if (number != setupAbove_->mail) {
            setupAbove_->mail = number;
            setupAbove_->until = now + std::chrono::seconds(4);
        }
        if (!mail || now >= setupAbove_->until) return;
        X11SnappedWindow window(*windows, setup);
        if (!window.isShownNormally()) return;
        // Setup is raised only when the overlap exceeds 24 pixels both ways: one of 300 by 20 is
        // left alone, one of 300 by 25 is not.
        const QRectF shared = mail->frame.intersected(window.frame());
        if (shared.width() > 24 && shared.height() > 24) window.raiseAbove(mail->number);
    }

private:
    struct SetupAbove {
        std::uint32_t setup = 0;
        std::optional<qint64> mail;
        std::chrono::steady_clock::time_point until;
    };

    SnappingThread& owner_;
    std::unique_ptr<X11MailSnapping> snapping_;
    // Declared after snapping_ so that it is destroyed first; it uses the reader and callbacks
    // that snapping_ provides.
    std::unique_ptr<MailSnapper> snapper_;
    QTimer placing_;
    int tries_ = 0;
    QTimer setupWatch_;
    std::optional<SetupAbove> setupAbove_;
};

SnappingThread::SnappingThread(QByteArray display) : display_(std::move(display)) {
    thread_.setObjectName(QStringLiteral("Mail snapping"));
    worker_ = new Worker(*this);
    // The move comes before the queued start(), so the X11 connection and the snapper are created
    // on the snapping thread.
    worker_->moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->start(); }, Qt::QueuedConnection);
}

void SnappingThread::placeUncovered() {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->placeUncovered(); }, Qt::QueuedConnection);
}

void SnappingThread::raiseOverMail() {
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->raiseOverMail(); }, Qt::QueuedConnection);
}

void SnappingThread::resume() {
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->resume(); }, Qt::QueuedConnection);
}

// The blocking call waits until the worker is deleted on its own thread, while the event loop
// still runs and the atomics it reads still exist. Called from the snapping thread itself, it
// would deadlock.
SnappingThread::~SnappingThread() {
    // The snapper's timer and connection end on their own thread.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { delete worker; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

}  // namespace vantel
