// Gathering a problem report from the running application and the system.
#include "App/Diagnostics/ProblemReport.h"

#include "Mail/ChosenMailClient.h"

#include "App/Diagnostics/StallRecorder.h"
#include "App/Environment/AppEnvironment.h"
#include "App/Shell/DemoData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sys/utsname.h>

#include <memory>

namespace vantel {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Gives an empty string when the file cannot be opened, which the caller turns into a "-"
// placeholder.
QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// PRETTY_NAME of os-release, unquoted.
QString distribution() {
    // The second path is read only when the first cannot be opened or has no PRETTY_NAME line; if
    // neither yields one, the name is plain "Linux".
    for (const QString& path : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (!line.startsWith(QStringLiteral("PRETTY_NAME="))) continue;
            // "PRETTY_NAME=" is 12 characters long. A value such as "Example 1" in quotes then
            // loses its first and last character, but only when both are the same quote mark; the
            // size check keeps a lone quote from counting as both ends.
            QString value = line.mid(12);
            if (value.size() >= 2 &&
                (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return QStringLiteral("Linux");
}

}  // namespace

// Collects every section in turn, and a source that cannot be read leaves a placeholder or an
// empty section instead of stopping the report. Nothing is written here; text() does the
// formatting and the removal of addresses later.
ProblemReport ProblemReport::current(AppEnvironment& env) {
    ProblemReport report;
    report.version = QStringLiteral(VANTEL_VERSION);
    if (report.version.isEmpty()) report.version = QStringLiteral("development");
#ifdef VANTEL_BUILD_NUMBER
    report.build = QStringLiteral(VANTEL_BUILD_NUMBER);
#endif
    if (report.build.isEmpty()) report.build = QStringLiteral("-");

    struct utsname names{};
    // If uname() fails, the architecture and kernel release each become "-" while the product and
    // distribution names are still reported.
    const bool named = uname(&names) == 0;
    QString product = firstLine(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (product.isEmpty()) product = QStringLiteral("-");
    report.machine =
        product + QLatin1Char(' ') + (named ? QString::fromUtf8(names.machine) : QStringLiteral("-"));
    report.system =
        distribution() + QLatin1Char(' ') + (named ? QString::fromUtf8(names.release) : QStringLiteral("-"));

    SelectionMonitor& monitor = env.monitor();
    // There is no current observation until the monitor has made its first reading, so the pointer
    // is tested before its access is used.
    report.mailStatus = (monitor.current() ? SelectionMonitor::label(monitor.current()->access)
                                           : QStringLiteral("not read yet")) +
                        QStringLiteral(", ") + ChosenMailClient::readerName() + QStringLiteral(", polling ") +
                        boolText(monitor.isPolling());

    const PreferencesStore& p = env.preferences();
    report.settings = {
        {QStringLiteral("look"), rawValue(p.preset())},
        {QStringLiteral("appearance"), rawValue(p.mode())},
        {QStringLiteral("density"), rawValue(p.density())},
        {QStringLiteral("window size"), rawValue(p.windowSize())},
        // In the desktop's words; the stored names are the settings file's.
        {QStringLiteral("presence"), p.presence() == AppPresence::menuBar ? QStringLiteral("tray")
                                     : p.presence() == AppPresence::dock  ? QStringLiteral("taskbar")
                                                                          : QStringLiteral("both")},
        {QStringLiteral("start at login"), boolText(p.startAtLogin())},
        {QStringLiteral("follow %1").arg(ChosenMailClient::name()), boolText(p.followMail())},
        {QStringLiteral("remember opened emails"), boolText(p.rememberOpenedEmails())},
        {QStringLiteral("watch replies"), boolText(p.watchReplies())},
        {QStringLiteral("reading consent"), rawValue(p.readingConsent())},
        {QStringLiteral("local model"), boolText(p.useAppleModel())},
        {QStringLiteral("local model server"), env.localModel().description()},
        {QStringLiteral("search index"), boolText(p.spotlightIndexing())},
        {QStringLiteral("backup interval"), rawValue(p.backupInterval())},
    };

    // Entries keep the change log's order, and text() prints only the front of the list, so the
    // log has to supply the newest first.
    for (const SelectionMonitor::ChangeEntry& entry : monitor.changeLog()) report.recent << entry.summary;

    const NoteEditorModel::Diagnosis diagnosis = env.editor().diagnosis(Clock::system().now());
    report.noteWindow = noteWindowLine(diagnosis.mailDigest, diagnosis.noteDigest, diagnosis.state);

    // In demo mode the stall log stays empty, and the report then says that none were recorded.
    if (!DemoData::isOn()) {
        // The file is read instead of the recorder's own log because that one is changed on the
        // recorder's thread. A file that cannot be opened leaves the log empty.
        QFile stalls(StallRecorder::defaultFile());
        if (stalls.open(QIODevice::ReadOnly))
            report.stalls = StallLog::parse(QString::fromUtf8(stalls.readAll()));
    }
    // The executable's file name is what a crash file's name must contain to be listed.
    report.crashReports = crashReportsIn(
        crashFolder, QFileInfo(QCoreApplication::applicationFilePath()).fileName(), Clock::system().now());
    return report;
}

// Three events can settle the result: a failed start, the end of the process, or the timer. They
// share one callback through a wrapper that lets it run a single time. With no executable found,
// the callback runs before this method returns, so callers must be ready for an immediate answer.
void ProblemReport::xdgEmail(const QString& subject, const QString& body, const QString& file,
                             const QString& to, std::function<void(bool)> done) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        done(false);
        return;
    }
    QStringList arguments{QStringLiteral("--subject"), subject, QStringLiteral("--body"), body,
                          QStringLiteral("--attach"),  file};
    // The recipient is a bare trailing argument and is left out when empty, so that no blank
    // address is passed. Arguments go to the program as a list, without a shell to split or expand
    // them.
    if (!to.isEmpty()) arguments << to;
    // Held past this call: a mail program that keeps xdg-email waiting must not be killed.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    // With the null device on all three streams the child gets no input to wait for, and its
    // output is not gathered in the QProcess buffers.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Whichever comes first answers; the rest find it answered.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto once = [answer](bool opened) {
        if (!*answer) return;
        // The callback is moved out and the shared slot cleared before the call, so an event
        // arriving while it runs finds the slot empty.
        const std::function<void(bool)> call = std::move(*answer);
        *answer = nullptr;
        call(opened);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, once](QProcess::ProcessError error) {
                         // Only a failed start is handled here, because finished() is not emitted
                         // in that case. A crash emits finished() as well and is answered there.
                         if (error != QProcess::FailedToStart) return;
                         once(false);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, once](int code, QProcess::ExitStatus status) {
                         // A process ended by a signal reports CrashExit and counts as not opened,
                         // whatever its code.
                         once(status == QProcess::NormalExit && code == 0);
                         process->deleteLater();
                     });
    // xdg-email returns once the mail program has the message; one that keeps it waiting
    // longer has its window open, so a slow answer counts as done.
    QTimer::singleShot(15000, process, [once] { once(true); });
    // Started last, so the handlers are connected before any failure can be reported. The timer
    // has the process as its context and lapses if the process is deleted first; after a timeout
    // the process runs on, and its later end only deletes it.
    process->start();
}

}  // namespace vantel
