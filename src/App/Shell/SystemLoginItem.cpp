/*
 * Keeps start-at-login as a single desktop file in the autostart folder: the file is the whole
 * state, so status() reads it afresh and nothing is cached. The constructor settles the
 * configuration folder and the program path once, and entryPath() gives both status() and
 * setEnabled() the same location. On enabling, the program path is escaped in two ways, because
 * TryExec is a plain string while Exec is parsed as a command line.
 */
#include "App/Shell/SystemLoginItem.h"

#include "Support/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace vantel {

SystemLoginItem::SystemLoginItem(QString configHome, QString executable)
    : configHome_(std::move(configHome)), executable_(std::move(executable)) {
    // An argument wins, then the variable, then the home folder. A variable that is unset or set
    // to nothing reads as empty, so both cases reach the last step.
    if (configHome_.isEmpty()) configHome_ = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome_.isEmpty()) configHome_ = QDir::homePath() + QStringLiteral("/.config");
    if (executable_.isEmpty()) executable_ = startExecutable(QCoreApplication::applicationFilePath());
}

QString SystemLoginItem::startExecutable(const QString& running, const QStringList& searchPaths) {
    // An empty `searchPaths` makes Qt search $PATH.
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("vantel"), searchPaths);
    // A relative $PATH entry would make the entry depend on the folder the session starts in.
    if (!installed.isEmpty() && QFileInfo(installed).isAbsolute()) return installed;
    return QFileInfo(running).absoluteFilePath();
}

QString SystemLoginItem::entryPath() const {
    return configHome_ + QStringLiteral("/autostart/vantel.desktop");
}

// Quotes only when the raw path holds a reserved character. '%' is not one: /opt/50%/vantel
// becomes /opt/50%%/vantel without quotes, while /opt/my app/vantel is wrapped in them.
QString SystemLoginItem::execLine(const QString& executable) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (QChar c : executable) needsQuotes = needsQuotes || reserved.contains(c);
    // '%' starts a field code in an Exec value; a literal one is written twice.
    QString escaped = QString(executable).replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!needsQuotes) return escaped;
    QString quoted;
    // Two layers of escaping, innermost first: a '$' becomes \$ here and \\$ below, and a single
    // backslash ends up as four.
    for (QChar c : escaped) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The desktop-entry string escape doubles every backslash once more.
    return QStringLiteral("\"") + quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\")) +
           QStringLiteral("\"");
}

QString SystemLoginItem::tryExecValue(const QString& executable) {
    // A plain string value: its own escapes only, no quoting or field codes.
    QString value;
    for (QChar c : executable) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

// A file that cannot be opened counts as not registered. Otherwise the first line that switches
// the entry off decides, compared whole after trimming, and a file without such a line is enabled.
LoginItemControlling::Status SystemLoginItem::status() const {
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly)) return Status::notRegistered;
    const QString text = QString::fromUtf8(entry.readAll());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed == QLatin1String("Hidden=true") ||
            trimmed == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return Status::notRegistered;
    }
    return Status::enabled;
}

// Turning off an entry that does not exist is no error. Turning on writes the full text again, so
// a Hidden=true line in an earlier entry does not survive.
void SystemLoginItem::setEnabled(bool enabled) {
    const QString path = entryPath();
    if (!enabled) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw FileError(path, EACCES, QStringLiteral("cannot remove"));
        return;
    }
    QDir().mkpath(configHome_ + QStringLiteral("/autostart"));
    // Both values go into one arg() call on purpose: chained calls would search the first path for
    // markers too, and a folder named "%2" would be replaced by the Exec value.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vantel\n"
                              "Comment=Private notes beside your email\n"
                              "TryExec=%1\n"
                              "Exec=%2\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(tryExecValue(executable_), execLine(executable_));
    writeFileAtomically(path, entry.toUtf8(), 0644);
}

}  // namespace vantel
