#include "Support/DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <mutex>

namespace vantel::DatabaseFiles {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Neither is ever destroyed: a store may close its file from an exit handler, after a
// function's own statics are gone (when the display goes away, Qt ends the process with
// exit(), and the application's environment closes its stores on the way out).
std::mutex& openMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Repeated when two owners open the same file.
QStringList& openPaths() {
    static auto* paths = new QStringList;
    return *paths;
}

}  // namespace

QString resolvedPath(const QString& path) {
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int round = 0; round < 32; ++round) {
        // The folders on the way are resolved by the system; the last name by hand, so
        // a link whose target is missing is followed too.
        const QFileInfo info(current);
        const QString folder = info.absolutePath();
        char buffer[PATH_MAX];
        if (::realpath(native(folder).constData(), buffer))
            current = QDir::cleanPath(QFile::decodeName(buffer) + QLatin1Char('/') + info.fileName());
        const ssize_t length = ::readlink(native(current).constData(), buffer, sizeof buffer - 1);
        if (length < 0) return current;
        const QString target = QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
        current = QDir::cleanPath(
            QDir::isAbsolutePath(target) ? target : QFileInfo(current).absolutePath() + '/' + target);
    }
    return current;
}

bool belongsTo(const QString& path, const QString& databasePath) {
    const QString resolved = resolvedPath(path);
    struct stat target{};
    const bool targetKnown = ::stat(native(path).constData(), &target) == 0;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString companion = databasePath + QLatin1String(suffix);
        if (resolved == resolvedPath(companion)) return true;
        struct stat info{};
        if (targetKnown && ::stat(native(companion).constData(), &info) == 0 &&
            info.st_dev == target.st_dev && info.st_ino == target.st_ino)
            return true;
    }
    return false;
}

bool areOpen(const QString& path) {
    QStringList open;
    {
        const std::lock_guard lock(openMutex());
        open = openPaths();
    }
    open.removeDuplicates();
    for (const QString& database : open)
        if (belongsTo(path, database)) return true;
    return false;
}

Open::Open(QString databasePath) : path_(std::move(databasePath)) {
    const std::lock_guard lock(openMutex());
    openPaths().append(path_);
}

Open::~Open() {
    const std::lock_guard lock(openMutex());
    openPaths().removeOne(path_);
}

}  // namespace vantel::DatabaseFiles
