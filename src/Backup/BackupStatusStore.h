// When the user last made a manual backup from the backup window, kept in the defaults
// as seconds since 1970. Automatic backups and Markdown exports never touch it, and the
// key is outside the preferences store's settings, so restoring default settings keeps it.
// Main thread only.
#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

namespace vantel {

class Defaults;

class BackupStatusStore final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* lastExportKey = "tobrenz.pref.backup.lastExport";

    // Reads the stored instant once; anything but a number reads as none and stays stored.
    explicit BackupStatusStore(Defaults& defaults, QObject* parent = nullptr);

    std::optional<QDateTime> lastExport() const { return lastExport_; }
    // Notifies only when the instant differs; stores nothing.
    void setLastExport(const std::optional<QDateTime>& date);
    // A manual backup made at `date`: the value, then the defaults.
    void recordExport(const QDateTime& date);
    Defaults& defaults() const { return defaults_; }

Q_SIGNALS:
    void lastExportChanged();

private:
    Defaults& defaults_;
    std::optional<QDateTime> lastExport_;
};

}  // namespace vantel
