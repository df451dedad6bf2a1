/*
 * Finds processes by reading the numbered folders under root_. findAll does the filtering: owner
 * first, then executable name, then session, then helper arguments, so the environment and command
 * line are only opened for processes whose name already matched. find is its first result.
 * Processes may end at any moment during a scan, so a file that cannot be opened yields no match
 * or an empty answer, not an error.
 */
#include "Platform/RunningProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

namespace vantel {

// Each source is tried only if the one before gave nothing. The exe link can be unreadable; a
// command line starting with "/usr/bin/vantel" then gives "vantel". The comm name comes last
// because the kernel cuts it to 15 characters.
std::optional<QString> RunningProcesses::executableName(qint64 pid) const {
    const QString folder = root_ + QStringLiteral("/%1").arg(pid);
    QString name = QFileInfo(QFile::symLinkTarget(folder + QStringLiteral("/exe"))).fileName();
    if (name.isEmpty()) {
        QFile commandLine(folder + QStringLiteral("/cmdline"));
        if (commandLine.open(QIODevice::ReadOnly))
            name = QFileInfo(QString::fromUtf8(commandLine.readAll().split('\0').value(0))).fileName();
    }
    if (name.isEmpty()) {
        QFile command(folder + QStringLiteral("/comm"));
        if (command.open(QIODevice::ReadOnly)) name = QString::fromUtf8(command.readAll()).trimmed();
    }
    if (name.isEmpty()) return std::nullopt;
    return name;
}

// A process of this user started in another session (another desktop, a second login)
// keeps another runtime folder: it cannot reach this program's socket there, so it is not
// the one this session's windows talk to.
bool RunningProcesses::inThisSession(qint64 pid) const {
    const QByteArray ours = qgetenv("XDG_RUNTIME_DIR");
    if (ours.isEmpty()) return true;  // nothing to tell sessions apart by
    QFile environment(root_ + QStringLiteral("/%1/environ").arg(pid));
    if (!environment.open(QIODevice::ReadOnly)) return false;
    const QByteArray wanted = QByteArrayLiteral("XDG_RUNTIME_DIR=") + ours;
    for (const QByteArray& entry : environment.readAll().split('\0'))
        if (entry.startsWith("XDG_RUNTIME_DIR=")) return entry == wanted;
    return false;
}

bool RunningProcesses::isHelper(qint64 pid, const QStringList& helperArguments) const {
    if (helperArguments.isEmpty()) return false;
    QFile commandLine(root_ + QStringLiteral("/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> arguments = commandLine.readAll().split('\0');
    // Starts at 1 because entry 0 is the program's own name. Arguments must match in full:
    // "--type" does not match "--type=gpu".
    for (qsizetype index = 1; index < arguments.size(); ++index)
        if (helperArguments.contains(QString::fromUtf8(arguments[index]))) return true;
    return false;
}

std::optional<qint64> RunningProcesses::find(const QStringList& names,
                                             const QStringList& helperArguments) const {
    const QList<qint64> all = findAll(names, helperArguments);
    if (all.isEmpty()) return std::nullopt;
    return all.first();
}

QList<qint64> RunningProcesses::findAll(const QStringList& names, const QStringList& helperArguments) const {
    QList<qint64> found;
    if (names.isEmpty()) return found;
    const QFileInfoList entries = QDir(root_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.fileName().toLongLong(&numeric);
        // Skips entries that are not processes, such as "self" or "sys", and processes of other
        // users.
        if (!numeric || entry.ownerId() != ::geteuid()) continue;
        const std::optional<QString> name = executableName(pid);
        if (name && names.contains(*name) && inThisSession(pid) && !isHelper(pid, helperArguments))
            found << pid;
    }
    // The folder listing is sorted as text, which puts "1000" before "999". find relies on the
    // numeric order made here.
    std::sort(found.begin(), found.end());
    return found;
}

QStringList RunningProcesses::arguments(qint64 pid) const {
    QFile commandLine(root_ + QStringLiteral("/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = commandLine.readAll();
    // Each argument ends with a zero byte, so splitting "a\0b\0" as it stands would add an empty
    // third argument. Only one byte is cut, which keeps an argument that really is empty at the
    // end.
    if (bytes.endsWith('\0')) bytes.chop(1);
    QStringList arguments;
    for (const QByteArray& argument : bytes.split('\0')) arguments << QString::fromUtf8(argument);
    return arguments;
}

}  // namespace vantel
