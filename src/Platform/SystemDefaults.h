// The user's defaults on Linux: a typed JSON file, by default
// $XDG_CONFIG_HOME/Vantel/defaults.json (~/.config when the variable is unset or not
// absolute), in an owner-only folder, 0600, replaced atomically on every change so a
// crash leaves the old file or the new one. Named suites (the demo settings) live in
// Vantel/suites/<name>.json and can be emptied.
//
// Managed settings come from a read-only JSON object of plain values
// (/etc/xdg/Vantel/managed.json unless another path is given), read once at
// construction; their keys are reported as forced and their values win over the
// user's. Safe to call from any thread.
#pragma once

#include "Platform/Defaults.h"

#include <memory>
#include <mutex>
#include <optional>

namespace vantel {

class SystemDefaults final : public Defaults {
    Q_OBJECT

public:
    explicit SystemDefaults(QString filePath, QString managedPath = defaultManagedPath(),
                            QObject* parent = nullptr);

    static QString configurationFolder();  // $XDG_CONFIG_HOME/Vantel
    static QString standardPath();         // <configurationFolder>/defaults.json
    // <configurationFolder>/suites/<name>.json; throws std::invalid_argument for a name
    // that is empty, starts with a dot or holds anything but letters, digits, ".", "-", "_".
    static QString suitePath(const QString& name);
    static QString defaultManagedPath();  // /etc/xdg/Vantel/managed.json

    const QString& filePath() const { return filePath_; }

    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    bool objectIsForced(const QString& key) const override;
    QVariantMap dictionaryRepresentation() const override;

    // Removes every value of the user's own (managed values stay) and the file.
    void removePersistentDomain();

    // The last failure to write the file, cleared by the next successful write. The
    // value stays in memory meanwhile, so the running app keeps working.
    std::optional<QString> lastWriteError() const;

Q_SIGNALS:
    void writeFailed(const QString& message);

private:
    void load();
    void update(const QString& key, const QVariant& value);
    std::optional<QString> persist(const QVariantMap& values);  // the failure, if any

    QString filePath_;
    mutable std::mutex lock_;
    std::mutex writeLock_;  // orders whole writes; taken before lock_
    QVariantMap values_;
    QVariantMap managed_;
    std::optional<QString> lastWriteError_;
};

}  // namespace vantel
