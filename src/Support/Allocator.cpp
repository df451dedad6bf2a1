#include "Support/Allocator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <malloc.h>

namespace vantel {

namespace {

constexpr int keptFreedHeap = 256 * 1024 * 1024;
std::atomic<bool> keepsFreedHeap{false};

// malloc_trim gives back the free top of the main arena only. The top of another arena
// goes back when a block of 64 KiB or more is freed into it while the threshold is below
// that top, however long the top has stayed free; the threshold kept for reuse never is,
// as such an arena's heaps are at most 64 MiB. So a trim frees a block from each arena
// that large work ran in, taken when that work ended, with the threshold lowered.
constexpr std::size_t probeBytes = 256 * 1024;
// A plain array, never destroyed: the blocks stay held, and visibly so, until the process ends.
constexpr std::size_t probesKept = 8;
std::mutex probesMutex;
void* probes[probesKept] = {};
std::size_t probeCount = 0;

void keepProbeOfThisArena() {
    if (!keepsFreedHeap.load(std::memory_order_relaxed)) return;
    const std::lock_guard lock(probesMutex);
    if (probeCount < probesKept) probes[probeCount++] = std::malloc(probeBytes);
}

}  // namespace

void keepFreedMemoryForReuse() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, keptFreedHeap);
    mallopt(M_ARENA_MAX, 2);
    keepsFreedHeap = true;
}

namespace {

std::atomic<int> trimCount{0};

// Lives on the application's thread: one timer after large work, one for idleness, whose
// trim also empties the caches that refill on use.
class Trimmer : public QObject {
public:
    explicit Trimmer(QCoreApplication* app) : QObject(app) {
        afterWork_.setSingleShot(true);
        connect(&afterWork_, &QTimer::timeout, this, [this] {
            runReleases(afterWorkReleases_);
            giveFreedMemoryBack();
        });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            inputSinceTrim_ = false;
            runReleases(releases_);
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
    // Work counts as activity: the idle trim comes `idle` after it too.
    void afterWork(std::chrono::milliseconds settle) {
        afterWork_.start(settle);
        if (watching_) {
            schedule(idle_);
            inputSinceTrim_ = true;
        }
    }
    void schedule(std::chrono::milliseconds after) { timer_.start(after); }
    void watchInput(std::chrono::milliseconds idle) {
        idle_ = idle;
        if (!watching_) QCoreApplication::instance()->installEventFilter(this);
        watching_ = true;
        schedule(idle_);
        inputSinceTrim_ = true;
    }
    void addRelease(QObject* owner, std::function<void()> release, bool afterWork) {
        (afterWork ? afterWorkReleases_ : releases_).push_back({owner, std::move(release)});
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
    struct Release {
        QPointer<QObject> owner;
        std::function<void()> release;
    };
    static void runReleases(std::vector<Release>& releases) {
        std::erase_if(releases, [](const Release& release) { return !release.owner; });
        for (const Release& release : releases) release.release();
    }
    QTimer afterWork_;
    QTimer timer_;
    std::vector<Release> releases_, afterWorkReleases_;
    std::chrono::milliseconds idle_{0};
    bool watching_ = false;
    bool inputSinceTrim_ = false;
};

}  // namespace

void giveFreedMemoryBack() {
    if (keepsFreedHeap.load(std::memory_order_relaxed)) {
        std::vector<void*> freeing;
        {
            const std::lock_guard lock(probesMutex);
            freeing.assign(probes, probes + probeCount);
            probeCount = 0;
        }
        // The calling thread's own arena too.
        freeing.push_back(std::malloc(probeBytes));
        mallopt(M_TRIM_THRESHOLD, int(probeBytes / 2));
        for (void* probe : freeing) std::free(probe);
        malloc_trim(0);
        mallopt(M_TRIM_THRESHOLD, keptFreedHeap);
    } else {
        malloc_trim(0);
    }
    ++trimCount;
}

namespace HeapTrim {

void afterLargeWork(std::chrono::milliseconds settle) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    keepProbeOfThisArena();
    QMetaObject::invokeMethod(
        app, [app, settle] { Trimmer::of(app)->afterWork(settle); }, Qt::QueuedConnection);
}

void whenIdle(std::chrono::milliseconds idle) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    Trimmer::of(app)->watchInput(idle);
}

void releaseWhenIdle(QObject* owner, std::function<void()> release) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    Trimmer::of(app)->addRelease(owner, std::move(release), false);
}

void releaseAfterLargeWork(QObject* owner, std::function<void()> release) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    Trimmer::of(app)->addRelease(owner, std::move(release), true);
}

int trims() {
    return trimCount.load();
}

}  // namespace HeapTrim

}  // namespace vantel
