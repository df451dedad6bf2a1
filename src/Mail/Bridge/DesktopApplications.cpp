/*
 * Turns processes into application ids by looking up the executable's file name in one table. The
 * check for the application in front starts from the active window's process id, and the check for
 * running ones walks /proc; both then go through processApplicationID(), so they agree on what a
 * process is called.
 */
#include "Mail/Bridge/DesktopApplications.h"

#include "Mail/LinuxMailLayer.h"
#include "Platform/X11/X11ActiveWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace vantel {

namespace {

// Executable names on Linux of the clients the mail integration follows. Chromium and
// its relatives run the same Gmail extension as the browser they stand for.
const QHash<QString, QString>& executableIDs() {
    // Built once, on first use, with the language guarding that step against other threads. It is
    // const afterwards, so lookups from several threads need no lock.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> ids{
            {"chrome", "com.google.Chrome"},
            {"google-chrome", "com.google.Chrome"},
            {"google-chrome-stable", "com.google.Chrome"},
            {"chromium", "com.google.Chrome"},
            {"chromium-browser", "com.google.Chrome"},
            {"google-chrome-beta", "com.google.Chrome.beta"},
            {"brave", "com.brave.Browser"},
            {"brave-browser", "com.brave.Browser"},
            {"msedge", "com.microsoft.edgemac"},
            {"microsoft-edge", "com.microsoft.edgemac"},
            {"outlook-for-linux", "com.microsoft.Outlook"},
        };
        // These names map to the same id that ClientSwitchingSource::mailID() returns, which is
        // how Thunderbird in front is recognised as the mail client.
        for (const char* executable : LinuxMailLayer::thunderbirdExecutables)
            ids.insert(executable, LinuxMailLayer::mailApplicationID);
        return ids;
    }();
    return table;
}

}  // namespace

std::optional<QString> DesktopApplications::applicationID(const QString& executableName) {
    // The match is exact, case included: "chrome" is found, "Chrome" is not.
    auto found = executableIDs().constFind(executableName);
    if (found == executableIDs().cend()) return std::nullopt;
    return *found;
}

std::optional<QString> DesktopApplications::processApplicationID(qint64 pid) {
    const QString folder = QStringLiteral("/proc/%1").arg(pid);
    // The executable when this user may read it, else the command's first word.
    QString name = QFileInfo(QFile::symLinkTarget(folder + "/exe")).fileName();
    if (name.isEmpty()) {
        QFile commandLine(folder + "/cmdline");
        // The kernel separates arguments with zero bytes, so "/usr/bin/brave", a zero byte and
        // "--flag" give "brave". If the process has ended, neither source yields a name and the
        // result is none.
        if (commandLine.open(QIODevice::ReadOnly))
            name = QFileInfo(QString::fromUtf8(commandLine.readAll().split('\0').value(0))).fileName();
    }
    return applicationID(name);
}

QSet<QString> DesktopApplications::runningIDs() {
    QSet<QString> ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds folders that are not processes, such as "sys"; those whose names are
        // not whole numbers are passed over.
        if (!numeric) continue;
        if (std::optional<QString> id = processApplicationID(pid)) ids.insert(*id);
    }
    return ids;
}

DesktopApplications DesktopApplications::system() {
    return {
        []() -> std::optional<QString> {
            static X11ActiveWindow active;  // one connection for the process, guarded inside
            const std::optional<qint64> pid = active.processID();
            // A desktop without an active window or a process id for it gives none, which the
            // switching source takes as no change.
            if (!pid) return std::nullopt;
            return processApplicationID(*pid);
        },
        [](const QSet<QString>& ids) { return runningIDs().intersects(ids); },
    };
}

}  // namespace vantel
