#include "Support/Allocator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>

#include <malloc.h>

namespace vantel {

void keepFreedMemoryForReuse() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

namespace {

std::atomic<int> trimCount{0};

// Lives on the application's thread; one timer for both reasons to trim.
class Trimmer : public QObject {
public:
    explicit Trimmer(QCoreApplication* app) : QObject(app) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            inputSinceTrim_ = false;
            giveFreedMemoryBack();
        });
    }
    static Trimmer* of(QCoreApplication* app) {
        static QPointer<Trimmer> shared;
        static QCoreApplication* owner = nullptr;
        if (!shared || owner != app) {
            shared = new Trimmer(app);
            owner = app;
        }
        return shared;
    }
    void schedule(std::chrono::milliseconds after) { timer_.start(after); }
    void watchInput(std::chrono::milliseconds idle) {
        idle_ = idle;
        if (!watching_) QCoreApplication::instance()->installEventFilter(this);
        watching_ = true;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::Wheel) {
            // Restarting on every key would cost a timer call a keystroke; once a second is enough.
            if (!inputSinceTrim_ || timer_.remainingTime() < int(idle_.count()) - 1000) schedule(idle_);
            inputSinceTrim_ = true;
        }
        return false;
    }

private:
    QTimer timer_;
    std::chrono::milliseconds idle_{0};
    bool watching_ = false;
    bool inputSinceTrim_ = false;
};

}  // namespace

void giveFreedMemoryBack() {
    malloc_trim(0);
    ++trimCount;
}

namespace HeapTrim {

void afterLargeWork(std::chrono::milliseconds settle) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [app, settle] { Trimmer::of(app)->schedule(settle); }, Qt::QueuedConnection);
}

void whenIdle(std::chrono::milliseconds idle) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    Trimmer::of(app)->watchInput(idle);
}

int trims() {
    return trimCount.load();
}

}  // namespace HeapTrim

}  // namespace vantel
