/*
 * Holds the instant of the last manual export in memory and mirrors it to the defaults, signalling
 * real changes.
 */
#include "Backup/BackupStatusStore.h"

#include "Platform/Defaults.h"

#include <cmath>

namespace vantel {

BackupStatusStore::BackupStatusStore(Defaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    std::optional<QDateTime> stored;
    if (const auto seconds = defaults_.number(QString::fromLatin1(lastExportKey));
        seconds && std::isfinite(*seconds))
        stored =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*seconds * 1000.0)), Qt::UTC);
    // Goes through the setter, though nothing can be connected to the signal this early.
    setLastExport(stored);
}

void BackupStatusStore::setLastExport(const std::optional<QDateTime>& date) {
    // Two empty values are equal too; the dereference is reached only when both hold a date,
    // compared by milliseconds.
    const bool same = date.has_value() == lastExport_.has_value() &&
                      (!date || date->toMSecsSinceEpoch() == lastExport_->toMSecsSinceEpoch());
    lastExport_ = date;
    if (!same) Q_EMIT lastExportChanged();
}

void BackupStatusStore::recordExport(const QDateTime& date) {
    setLastExport(date);
    defaults_.set(QString::fromLatin1(lastExportKey), static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
}

}  // namespace vantel
