/*
 * Keeps settings in memory, loaded once from a JSON file, with managed values laid over them that
 * callers cannot change. Changes to single keys go through update, which alters the map, writes
 * the whole map to the file and then emits signals. Two locks divide the work: writeLock_ covers a
 * change together with its file write, while lock_ covers only the memory, so readers do not wait
 * for the disk. Where both are needed, writeLock_ is taken first.
 */
#include "Platform/SystemDefaults.h"

#include "Platform/DefaultsValue.h"
#include "Support/PrivateFiles.h"
#include "Support/StrictJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <stdexcept>

namespace vantel {

namespace {

constexpr int fileFormat = 1;

// Nullopt means the file could not be opened, which callers treat as having no settings. An empty
// file is different: its zero bytes go on to the parser.
std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Keeps an unreadable file beside the original before it is replaced, so that a
// damaged or hand-edited file is never silently lost.
void keepDamagedCopy(const QString& path, const QByteArray& bytes) {
    // A failed copy is ignored, so that loading can go on with whatever was decoded.
    try {
        writeFileAtomically(path + QStringLiteral(".damaged"), bytes);
    } catch (const FileError&) {
    }
}

// Damage is contained at two levels. A bad entry costs only itself: of three entries with one
// undecodable, two are returned. A bad envelope, such as broken JSON or another format number,
// returns nothing. Either way the original bytes are copied aside once, before a later change can
// overwrite the file.
QVariantMap decodeFile(const QString& path, const QByteArray& bytes) {
    QVariantMap values;
    bool damaged = false;
    try {
        const nlohmann::json document = parseJson(bytes);
        requireObject(document, {"format", "values"});
        if (requireInteger(document["format"]) != fileFormat) throw JsonError("unknown defaults format");
        const nlohmann::json& entries = document["values"];
        if (!entries.is_object()) throw JsonError("expected the values object");
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            try {
                values.insert(QString::fromStdString(it.key()), decodeDefaultsValue(it.value()));
            } catch (const JsonError&) {
                damaged = true;
            }
        }
    } catch (const JsonError&) {
        damaged = true;
    }
    if (damaged) keepDamagedCopy(path, bytes);
    return values;
}

// Reads a bare JSON object of keys and values, without the format envelope of the user's file. A
// file that is missing, broken or not an object forces nothing, and no copy of it is kept.
QVariantMap decodeManaged(const QString& path) {
    QVariantMap managed;
    const auto bytes = readWholeFile(path);
    if (!bytes) return managed;
    try {
        const nlohmann::json document = parseJson(*bytes);
        if (!document.is_object()) return managed;
        for (auto it = document.begin(); it != document.end(); ++it) {
            try {
                managed.insert(QString::fromStdString(it.key()), plainDefaultsValue(it.value()));
            } catch (const JsonError&) {
                // A value of a form we cannot hold forces nothing.
            }
        }
    } catch (const JsonError&) {
    }
    return managed;
}

// The counterpart of decodeFile: it writes the same two members, format and values, that
// decodeFile insists on.
QByteArray encodeFile(const QVariantMap& values) {
    nlohmann::json entries = nlohmann::json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        entries[jsonText(it.key())] = encodeDefaultsValue(it.value());
    return compactJson(nlohmann::json{{"format", fileFormat}, {"values", std::move(entries)}});
}

}  // namespace

SystemDefaults::SystemDefaults(QString filePath, QString managedPath, QObject* parent)
    : Defaults(parent), filePath_(std::move(filePath)) {
    // No lock is needed here or in load, since no other thread can have the object during
    // construction.
    managed_ = decodeManaged(managedPath);
    load();
}

QString SystemDefaults::configurationFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is ignored as if unset: "conf" leads to ~/.config/Vantel, while "/tmp/x/"
    // leads to /tmp/x/Vantel.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/Vantel");
}

QString SystemDefaults::standardPath() {
    return configurationFolder() + QStringLiteral("/defaults.json");
}

QString SystemDefaults::suitePath(const QString& name) {
    // Slashes and a leading dot are refused because the name becomes part of a path: "work.v2"
    // gives suites/work.v2.json, while "../a" and ".hidden" throw.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    if (!allowed.match(name).hasMatch()) throw std::invalid_argument("not a valid defaults suite name");
    return configurationFolder() + QStringLiteral("/suites/") + name + QStringLiteral(".json");
}

QString SystemDefaults::defaultManagedPath() {
    return QStringLiteral("/etc/xdg/Vantel/managed.json");
}

void SystemDefaults::load() {
    const auto bytes = readWholeFile(filePath_);
    if (!bytes) return;
    values_ = decodeFile(filePath_, *bytes);
}

QVariant SystemDefaults::object(const QString& key) const {
    std::lock_guard guard(lock_);
    const auto managed = managed_.constFind(key);
    // A managed value hides the user's own, which stays in values_. A key found in neither map
    // gives an invalid QVariant.
    return managed != managed_.cend() ? *managed : values_.value(key);
}

bool SystemDefaults::objectIsForced(const QString& key) const {
    std::lock_guard guard(lock_);
    return managed_.contains(key);
}

QVariantMap SystemDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    QVariantMap all = values_;
    // Managed values go in last so that they replace the user's under the same key.
    for (auto it = managed_.cbegin(); it != managed_.cend(); ++it) all.insert(it.key(), it.value());
    return all;
}

void SystemDefaults::set(const QString& key, const QVariant& value) {
    // An invalid QVariant means removal. Other values are normalized first, so that update
    // compares and stores them in that form.
    update(key, value.isValid() ? normalizedDefaultsValue(value) : QVariant());
}

void SystemDefaults::removeObject(const QString& key) {
    update(key, QVariant());
}

void SystemDefaults::update(const QString& key, const QVariant& value) {
    bool visibleChange = false;
    std::optional<QString> failure;
    {
        // Held until the file is written, so files are written in the order of the changes.
        // Otherwise two threads could write their snapshots in reverse, leaving the older one on
        // disk.
        std::lock_guard writing(writeLock_);
        QVariantMap snapshot;
        {
            std::lock_guard guard(lock_);
            const QVariant before = values_.value(key);
            // A value equal to the stored one ends here, with no file write and no signal.
            if (sameDefaultsValue(before, value)) return;
            if (value.isValid())
                values_.insert(key, value);
            else
                values_.remove(key);
            // Under a managed key the user's value is still stored and saved, but object() goes on
            // returning the managed one, so no change is announced.
            visibleChange = !managed_.contains(key);
            snapshot = values_;
        }
        // Called after the inner block ends, because persist takes lock_ itself to record the
        // result. If it fails, the new value still stands in memory.
        failure = persist(snapshot);
    }
    // Emitted with both locks released, so a directly connected slot can read or set values here
    // without running into them.
    if (failure) Q_EMIT writeFailed(*failure);
    if (visibleChange) Q_EMIT valueChanged(key);
}

// Turns exceptions into a returned text, so that update can finish and emit its signals. A
// successful write also clears the error left by an earlier one.
std::optional<QString> SystemDefaults::persist(const QVariantMap& values) {
    QString failure;
    try {
        ensurePrivateFolder(QFileInfo(filePath_).absolutePath());
        // Mode 0600 lets only the file's owner read and write it.
        writeFileAtomically(filePath_, encodeFile(values), 0600);
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    {
        std::lock_guard guard(lock_);
        if (failure.isEmpty())
            lastWriteError_.reset();
        else
            lastWriteError_ = failure;
    }
    if (failure.isEmpty()) return std::nullopt;
    return failure;
}

void SystemDefaults::removePersistentDomain() {
    QStringList changed;
    std::optional<QString> failure;
    {
        std::lock_guard writing(writeLock_);
        {
            std::lock_guard guard(lock_);
            // Collected before the map is cleared. Managed keys are left out, as their visible
            // value stays the same.
            for (auto it = values_.cbegin(); it != values_.cend(); ++it)
                if (!managed_.contains(it.key())) changed.append(it.key());
            values_.clear();
        }
        // A file that was already missing is no failure. If it exists and cannot be deleted, an
        // empty set of values is written over it, so the old ones do not return at the next load.
        if (!QFile::remove(filePath_) && QFileInfo::exists(filePath_)) failure = persist({});
    }
    if (failure) Q_EMIT writeFailed(*failure);
    for (const QString& key : changed) Q_EMIT valueChanged(key);
}

std::optional<QString> SystemDefaults::lastWriteError() const {
    std::lock_guard guard(lock_);
    return lastWriteError_;
}

}  // namespace vantel
