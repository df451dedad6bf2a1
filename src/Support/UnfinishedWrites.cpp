/*
 * Keeps one small note file per temporary path while a write is under way, and clears up after
 * processes that died. A `Noted` writes the note when constructed and unlinks it when destroyed,
 * so a killed process leaves its note behind. `removeLeftovers` tells such notes by the process id
 * in their names. The folder is shared by the whole process behind a mutex, and has to be set
 * before either side does anything.
 */
#include "Support/UnfinishedWrites.h"

#include "Support/BoundedRead.h"
#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>
#include <mutex>

namespace vantel::UnfinishedWrites {

namespace {

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& folderPath() {
    static QString folder;
    return folder;
}

QString currentFolder() {
    // Returns a copy made under the lock, so callers go on without holding it.
    const std::lock_guard lock(folderMutex());
    return folderPath();
}

// A note is named after the process that wrote it: "<pid>-<random>".
qint64 writerOf(const QString& noteName) {
    bool number = false;
    const qint64 pid = noteName.section(QLatin1Char('-'), 0, 0).toLongLong(&number);
    // Zero marks a name without a leading number; `removeLeftovers` passes over it.
    return number ? pid : 0;
}

}  // namespace

void setFolder(const QString& folder) {
    const std::lock_guard lock(folderMutex());
    folderPath() = folder;
}

Noted::Noted(const QString& path) {
    const QString folder = currentFolder();
    // Never made up from missing parents: a folder set by a test that has ended stays gone.
    if (folder.isEmpty() || !QFileInfo(QFileInfo(folder).absolutePath()).isDir()) return;
    try {
        ensurePrivateFolder(folder);
        const QString note = folder + QLatin1Char('/') + QString::number(::getpid()) + QLatin1Char('-') +
                             QUuid::createUuid().toString(QUuid::Id128);
        writeFileAtomically(note, path.toUtf8(), 0600);
        // Set only once the note is written, so the destructor has nothing to unlink after a
        // failure.
        note_ = note;
    } catch (const FileError&) {
    }
}

Noted::~Noted() {
    if (!note_.isEmpty()) ::unlink(QFile::encodeName(note_).constData());
}

void removeLeftovers(const std::function<void(const QString& path)>& remove) {
    const QString folder = currentFolder();
    if (folder.isEmpty()) return;
    const QStringList notes = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : notes) {
        // A note that was being written when its writer was killed.
        if (name.startsWith(QLatin1Char('.'))) {
            if (name.endsWith(QStringLiteral(".tmp")))
                ::unlink(QFile::encodeName(folder + '/' + name).constData());
            continue;
        }
        const qint64 writer = writerOf(name);
        // A running writer still needs its note. If its id was reused by another process, the note
        // waits for a later call.
        if (writer <= 0 || processIsRunning(writer)) continue;
        const QString note = folder + QLatin1Char('/') + name;
        // The note goes only after `remove` returns, so being killed in between leaves it for the
        // next call. Content that is not an absolute path is never handed on, but its note is
        // still deleted.
        if (const auto path = readUtf8File(note, 8192); path && QDir::isAbsolutePath(*path)) remove(*path);
        ::unlink(QFile::encodeName(note).constData());
    }
}

}  // namespace vantel::UnfinishedWrites
