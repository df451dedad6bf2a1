/*
 * Polls for the application in front: each timer tick may start one read on a pool thread, whose
 * answer comes back through a future watcher to the main thread, where it is compared, stored and
 * announced.
 */
#include "App/Shell/System/FrontmostWatcher.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace vantel {

FrontmostWatcher::FrontmostWatcher(Read read, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), read_(std::move(read)) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &FrontmostWatcher::check);
}

FrontmostWatcher::~FrontmostWatcher() = default;

void FrontmostWatcher::start() {
    timer_.start();
    check();
}

void FrontmostWatcher::check() {
    // Ticks that come during a slow read are dropped, so reads never pile up.
    if (reading_ || !read_) return;
    reading_ = true;
    using Answer = std::optional<QString>;
    // Parented to this watcher: a read that ends after we are gone reaches nobody.
    auto* watcher = new QFutureWatcher<Answer>(this);
    connect(watcher, &QFutureWatcher<Answer>::finished, this, [this, watcher] {
        watcher->deleteLater();
        reading_ = false;
        const Answer answer = watcher->result();
        if (answer == frontmost_) return;
        frontmost_ = answer;
        Q_EMIT activated(answer.value_or(QString()));
    });
    // The task holds its own copy of the function, since this object may be gone before the read
    // ends.
    watcher->setFuture(QtConcurrent::run([read = read_] { return read(); }));
}

}  // namespace vantel
