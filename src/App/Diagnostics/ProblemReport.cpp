/*
 * Turns a gathered report into plain text, selects the crash files to list and carries the result
 * to the user's mail program. compose() is the main path: it renders text(), writes the file, then
 * calls the desktop's mail function. A missing mail function or a false answer leads to the
 * fallback, which reveals the file, copies the address and shows the wording from
 * sendItYourself(). The desktop's actions are function objects, tested for emptiness before use,
 * so a caller may leave some out.
 */
#include "App/Diagnostics/ProblemReport.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Alerting.h"
#include "Support/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace vantel {

namespace {

// 30 days of 86,400 seconds make 2,592,000.
constexpr auto thirtyDays = std::chrono::seconds(2'592'000);

}  // namespace

QString ProblemReport::supportAddress() {
#ifdef VANTEL_SUPPORT_ADDRESS
    return QStringLiteral(VANTEL_SUPPORT_ADDRESS);
#else
    return {};
#endif
}

QString ProblemReport::noteWindowLine(const std::optional<QString>& mailDigest,
                                      const std::optional<QString>& noteDigest, const QString& state) {
    // Two missing digests count as a match, since neither side has a message; a digest on one side
    // only does not.
    const bool follows = mailDigest.has_value() == noteDigest.has_value() && mailDigest == noteDigest;
    return (follows ? QStringLiteral("follows %1").arg(ChosenMailClient::name())
                    : QStringLiteral("does NOT match %1").arg(ChosenMailClient::name())) +
           QStringLiteral(" (%1 #").arg(ChosenMailClient::name()) +
           mailDigest.value_or(QStringLiteral("none")) + QStringLiteral(", note #") +
           noteDigest.value_or(QStringLiteral("none")) + QStringLiteral("). ") + state;
}

QString ProblemReport::text(Clock::WallTime date) const {
    QStringList lines;
    lines << QStringLiteral("Vantel problem report") << QStringLiteral("Date: ") + StallLog::isoTime(date)
          << QStringLiteral("Version: ") + version + QStringLiteral(" (") + build + QStringLiteral(")")
          << QStringLiteral("System: ") + system << QStringLiteral("Computer: ") + machine
          << QStringLiteral("%1 connection: ").arg(ChosenMailClient::name()) + mailStatus;
    if (!noteWindow.isEmpty()) lines << QStringLiteral("Note window: ") + noteWindow;
    lines << QString() << QStringLiteral("Settings:");
    for (const auto& [name, value] : settings)
        lines << QStringLiteral("  ") + name + QStringLiteral(": ") + value;
    lines << QString() << QStringLiteral("Recent %1 events:").arg(ChosenMailClient::name());
    if (recent.isEmpty()) lines << QStringLiteral("  none");
    // The list is newest first, so taking the front drops the oldest entries; mid() copes with a
    // list shorter than the limit.
    for (const QString& entry : recent.mid(0, recentLimit)) lines << QStringLiteral("  ") + entry;
    lines << QString()
          << QStringLiteral("Stalls (app stopped answering for over a second): ") +
                 QString::number(stalls.entries.size()) + QStringLiteral(" recorded");
    if (stalls.entries.empty()) lines << QStringLiteral("  None recorded.");
    int shown = 0;
    // The log is oldest first, so walking it backwards prints the newest stalls first; with 50
    // entries, the last 10 are shown while the heading still counts 50.
    for (auto entry = stalls.entries.rbegin(); entry != stalls.entries.rend() && shown < stallLines;
         ++entry, ++shown) {
        lines << QStringLiteral("  ") + StallLog::isoTime(entry->start) + QStringLiteral(": ") +
                     (entry->length ? QString::asprintf("%.1f s", *entry->length)
                                    : QStringLiteral("still stalled"));
    }
    lines << QString()
          << QStringLiteral("Crash reports the system wrote in the last 30 days (names and dates only):");
    if (!crashReports || crashReports->empty()) lines << QStringLiteral("  None found.");
    if (crashReports)
        for (const CrashReport& report : *crashReports)
            lines << QStringLiteral("  ") + report.name + QStringLiteral(" (") +
                         StallLog::isoTime(report.date) + QStringLiteral(")");
    lines << QStringLiteral("The system keeps these in ") + crashFolder +
                 QStringLiteral("; you can attach one to your email if you choose.");
    static const QRegularExpression address(
        QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}"));
    QString text = lines.join(QLatin1Char('\n'));
    // The replacement runs on the joined text, so settings, events and status lines all pass
    // through it, wherever an address came from.
    text.replace(address, QStringLiteral("[address removed]"));
    return text + QLatin1Char('\n');
}

std::optional<std::vector<ProblemReport::CrashReport>> ProblemReport::crashReportsIn(const QString& folder,
                                                                                     const QString& process,
                                                                                     Clock::WallTime now) {
    const QDir dir(folder);
    // No value means the folder could not be listed; an empty vector means it was listed and
    // nothing qualified.
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    std::vector<CrashReport> reports;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(QStringLiteral(".crash")) || !name.contains(process)) continue;
        const auto date = wallTimeOf(entry.lastModified());
        // A file without a usable date is skipped, and one changed exactly thirty days before now
        // is still kept.
        if (!date || *date < now - thirtyDays) continue;
        reports.push_back({name, *date});
    }
    // Equal dates fall back to the name, descending, so the order does not depend on how the
    // folder was listed.
    std::sort(reports.begin(), reports.end(), [](const CrashReport& a, const CrashReport& b) {
        return a.date != b.date ? a.date > b.date : a.name > b.name;
    });
    return reports;
}

QString ProblemReport::sendItYourself(const QString& path, bool shown, const QString& address, bool copied) {
    QString text = QStringLiteral("Vantel couldn't open a mail window. ");
    text += shown ? QStringLiteral("The report is shown in the file manager; it is saved as ") + path +
                        QLatin1Char('.')
                  : QStringLiteral("The report is saved as ") + path + QLatin1Char('.');
    text += address.isEmpty()
                ? QStringLiteral(" Attach it to an email to whoever supports your copy of Vantel")
                : QStringLiteral(" Attach it to an email to ") + address +
                      (copied ? QStringLiteral(" (the address is copied)") : QString());
    return text + QStringLiteral(" and describe what happened.");
}

QString ProblemReport::fileName(Clock::WallTime now) {
    // The first ten characters of the ISO time are the day, as in "2025-03-04", so two reports on
    // the same UTC day get the same name.
    return QStringLiteral("Vantel-report-") + StallLog::isoTime(now).left(10) + QStringLiteral(".txt");
}

std::optional<QString> ProblemReport::compose(const Desktop& desktop, Clock::WallTime now) const {
    QString path;
    try {
        const QString folder = desktop.folder.isEmpty() ? privateTemporaryRoot() : desktop.folder;
        path = folder + QLatin1Char('/') + fileName(now);
        // Folder lookup, rendering and writing share one try block: a standard exception from any
        // of them ends in the alert and an empty result, before the mail program is involved.
        writeFileAtomically(path, text(now).toUtf8(), 0600);
    } catch (const std::exception&) {
        if (desktop.alerts)
            desktop.alerts->ask(
                {QStringLiteral("Couldn't write the report"), QStringLiteral("Nothing was sent."), {}});
        return std::nullopt;
    }
    const QString subject = QStringLiteral("Vantel problem report (") + version + QStringLiteral(")");
    const QString body = QStringLiteral("Please describe what happened:\n\n\n");
    // Copied: the answer may come after the caller's desktop has gone.
    auto fallBack = [desktop, path] {
        // Calling an empty std::function throws, so each action is tested first; without a reveal
        // function the explanation simply names the path.
        const bool shown = desktop.reveal && desktop.reveal(path);
        const bool copied = desktop.copy && !desktop.address.isEmpty();
        if (copied) desktop.copy(desktop.address);
        if (!desktop.alerts) return;
        const int pressed = desktop.alerts->ask({QStringLiteral("Send the report from your own mail app"),
                                                 sendItYourself(path, shown, desktop.address, copied),
                                                 {QStringLiteral("OK"), QStringLiteral("Copy Path")}});
        // Index 1 is the second button in the list above, "Copy Path"; reordering the buttons
        // would break this test.
        if (pressed == 1 && desktop.copy) desktop.copy(path);
    };
    if (!desktop.mail) {
        fallBack();
        return path;
    }
    // The callback owns its copy of the fallback, but the copied desktop still holds a plain
    // pointer to the alerts object, which must outlive the answer.
    desktop.mail(subject, body, path, desktop.address, [fallBack](bool opened) {
        if (!opened) fallBack();
    });
    return path;
}

}  // namespace vantel
