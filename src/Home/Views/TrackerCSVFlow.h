// The sidebar's CSV export and import of a tracker: the save and open panels, the file
// written or read, and the one alert each may show.
//
// The export is written atomically and is owner-only (0600) from the moment it exists;
// any failure shows "Couldn't save the tracker" once. The import reads only a regular
// file (a pipe or device is refused without waiting on it), at most one byte beyond the
// 2 MiB limit, and only valid UTF-8. Main thread only.
#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace vantel {

class Alerting;
class FileChoosing;
class InternshipsModel;

namespace TrackerCSVFlow {

static constexpr qint64 importLimit = 2'097'152;

QString exportMessage();
QString importMessage(const QString& trackerName);
QString tooLarge();

// The file's text; none when it is not a regular file, is larger than the limit, cannot
// be read or is not UTF-8.
std::optional<QString> readImport(const QString& path);
// Whether the text was written whole, owner-only, to `path`.
bool writeExport(const QString& path, const QString& text);

void exportCSV(QWidget* parent, FileChoosing& files, Alerting& alerts, const QString& trackerName,
               const QString& text);
// Imports into the tracker model's current tracker, which the caller made `trackerName`'s.
QCoro::Task<void> importCSV(QWidget* parent, FileChoosing& files, Alerting& alerts,
                            InternshipsModel& trackers, QString trackerName);

}  // namespace TrackerCSVFlow

}  // namespace vantel
