/*
 * Installs, registers and looks up the user's font files. Both install and registerInstalled go
 * through registerFile, which keeps one Qt registration per canonical path in a process-wide list.
 * After that, font tells whether a family really loads, and resolve falls back to serif when the
 * user's own does not. The list has no lock, so calls must stay on one thread.
 */
#include "Appearance/Fonts/OwnFont.h"

#include "Support/DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>
#include <cstdio>
#include <map>

namespace vantel::OwnFont {

namespace {

// Qt's database registers a file again on every call; this keeps one registration per
// path, like a process-scoped registry that answers "already registered".
struct Registration {
    QString path;
    int id;
};
std::vector<Registration>& registry() {
    static std::vector<Registration> registrations;
    return registrations;
}

// The result points into the registry's vector, so it must not be used after an entry is added or
// erased.
Registration* findRegistration(const QString& path) {
    for (auto& registration : registry())
        if (registration.path == path) return &registration;
    return nullptr;
}

// True when the file is registered after the call. `fresh` drops an earlier
// registration of the path first, because the file under it was replaced.
bool registerFile(const QString& path, bool fresh) {
    // Symbolic links are resolved, so two routes to one file share one registration. A file that
    // does not exist has an empty canonical path and is refused.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    if (Registration* existing = findRegistration(canonical)) {
        if (!fresh) return true;
        // Qt's registration goes first, because `existing` points into the vector that the erase
        // changes. If adding the file fails afterwards, the path is left without a registration.
        QFontDatabase::removeApplicationFont(existing->id);
        std::erase_if(registry(), [&](const Registration& r) { return r.path == canonical; });
    }
    const int id = QFontDatabase::addApplicationFont(canonical);
    if (id < 0) return false;
    registry().push_back({canonical, id});
    return true;
}

bool isAcceptedExtension(const QString& suffix) {
    static const QStringList accepted{"ttf", "otf", "woff", "woff2", "ttc"};
    return accepted.contains(suffix.toLower());
}

// Writes `bytes` to a temporary file in the folder and renames it over `destination`.
bool replaceFile(const QString& destination, const QByteArray& bytes) {
    const QFileInfo info(destination);
    // The temporary file lies in the destination's own folder because a rename cannot cross file
    // systems.
    QTemporaryFile temporary(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
    if (!temporary.open()) return false;
    // The bytes are forced to disk before the rename, so the destination's name does not come to
    // stand for a half-written file. On each early return the temporary file removes itself.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        return false;
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(destination).constData()) != 0)
        return false;
    // The temporary name is gone after the rename, so there is nothing left for the object to
    // clean up.
    temporary.setAutoRemove(false);
    return true;
}

}  // namespace

const char* Failure::what() const noexcept {
    return case_ == Case::notAFont ? "not a font" : "font file unreadable";
}

QString defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Vantel/Fonts";
}

std::optional<QString> registerInstalled(const QString& folder, const std::optional<QString>& preferring) {
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (isAcceptedExtension(entry.suffix())) registerFile(entry.filePath(), false);
    // The size only serves the probe; what counts is whether the family loads.
    if (preferring && font(*preferring, 12)) return preferring;
    return std::nullopt;
}

QString install(const QString& source, const QString& folder) {
    // Never the notes database: closing the descriptor would drop SQLite's locks.
    if (DatabaseFiles::areOpen(source)) throw Failure(Failure::Case::unreadable);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) throw Failure(Failure::Case::unreadable);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw Failure(Failure::Case::unreadable);

    // The font is parsed from memory before the folder is created or written to, so a file that is
    // no font leaves nothing behind.
    const QRawFont described(bytes, 12);
    const QString family = described.isValid() ? described.familyName() : QString();
    if (family.isEmpty()) throw Failure(Failure::Case::notAFont);

    if (!QDir().mkpath(folder)) throw Failure(Failure::Case::unreadable);
    const QString destination = QDir(folder).filePath(QFileInfo(source).fileName());

    const QString sourcePath = QFileInfo(source).canonicalFilePath();
    // Choosing the file that already lies in the folder copies nothing and keeps its registration.
    // A destination that does not exist yet has an empty canonical path and so counts as
    // different.
    const bool copied = sourcePath != QFileInfo(destination).canonicalFilePath();
    if (copied && !replaceFile(destination, bytes)) throw Failure(Failure::Case::unreadable);

    if (registerFile(destination, copied)) return family;
    if (copied) QFile::remove(destination);
    throw Failure(Failure::Case::unreadable);
}

std::optional<QFont> font(const QString& name, double size) {
    if (name.isEmpty()) return std::nullopt;
    QFont candidate(name);
    candidate.setPointSizeF(size);
    // Qt silently substitutes another family for a missing one. QFontInfo reports the family
    // really used, so only an exact match, including letter case, counts as loaded.
    if (QFontInfo(candidate).family() != name) return std::nullopt;
    return candidate;
}

Resolved resolve(FontStyle style, const std::optional<QString>& ownName) {
    if (style != FontStyle::own) return {style, std::nullopt};
    if (ownName && font(*ownName, 12)) return {FontStyle::own, std::nullopt};
    return {FontStyle::serif, QStringLiteral("Your font file is missing")};
}

QStringList registeredFiles() {
    QStringList paths;
    for (const auto& registration : registry()) paths << registration.path;
    return paths;
}

void unregisterAll() {
    // The ids are needed to take the fonts out of Qt's database, so the list is cleared only
    // afterwards.
    for (const auto& registration : registry()) QFontDatabase::removeApplicationFont(registration.id);
    registry().clear();
}

}  // namespace vantel::OwnFont
