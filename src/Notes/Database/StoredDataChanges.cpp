/*
 * Gathers database writes from several connections into one changed() signal. Both post() and the
 * watches count a write, then wake the target under the relay's mutex. The watches share ownership
 * of the relay, so they may outlive this object.
 */
#include "Notes/Database/StoredDataChanges.h"

#include <QMetaObject>
#include <QTimer>

#include <sqlite3.h>

namespace vantel {

namespace {

void wakeChangeTarget(StoredDataChanges& target, std::atomic<bool>& pending) {
    // While a signal is pending, further writes join it instead of queueing another.
    if (pending.exchange(true)) return;
    QMetaObject::invokeMethod(
        &target,
        [&target, &pending] {
            QTimer::singleShot(StoredDataChanges::gatherMilliseconds, &target, [&target, &pending] {
                // Cleared before the signal, so a write made by a slot starts a new round.
                pending = false;
                Q_EMIT target.changed();
            });
        },
        Qt::QueuedConnection);
}

}  // namespace

StoredDataChanges::StoredDataChanges(QObject* parent) : QObject(parent), relay_(std::make_shared<Relay>()) {
    relay_->target = this;
}

StoredDataChanges::~StoredDataChanges() {
    // Waits for any wake in progress; later ones find no target.
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
}

void StoredDataChanges::post() {
    ++relay_->writes;
    std::lock_guard lock(relay_->mutex);
    if (relay_->target) wakeChangeTarget(*relay_->target, relay_->pending);
}

std::function<void(sqlite3*)> StoredDataChanges::watch() {
    // Only the watched connection's thread runs the watch, so its count needs no lock.
    auto seen = std::make_shared<std::int64_t>(-1);
    return [relay = relay_, seen](sqlite3* db) {
        if (!db) return;
        const std::int64_t now = sqlite3_total_changes64(db);
        // The first run only records a baseline and reports nothing.
        const bool first = *seen < 0;
        const bool wrote = !first && now != *seen;
        *seen = now;
        if (!wrote) return;
        ++relay->writes;
        std::lock_guard lock(relay->mutex);
        if (relay->target) wakeChangeTarget(*relay->target, relay->pending);
    };
}

}  // namespace vantel
