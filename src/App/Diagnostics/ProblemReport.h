// A plain-text snapshot of the running application for the vendor: version, system,
// computer, the mail connection, the note window, a fixed list of settings, recent Mail
// events, main-thread stalls and the names of recent crash reports. It holds no note
// text, email content or Message-ID (only short digests), and every e-mail address in
// it is replaced by "[address removed]".
//
// compose() writes it, owner-only, into the private temporary folder and hands it to the
// user's mail program; when none opens, it shows the file in the file manager, copies
// the support address and says where the file is and where to send it. Everything runs
// on the main thread.
#pragma once

#include "App/Diagnostics/StallLog.h"
#include "Support/Clock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantel {

class Alerting;
class AppEnvironment;

struct ProblemReport {
    struct CrashReport {
        QString name;
        Clock::WallTime date;
        bool operator==(const CrashReport&) const = default;
    };

    QString version;
    QString build;
    QString system;   // the distribution's name and the kernel release
    QString machine;  // the computer's product name and the processor architecture
    QString mailStatus;
    std::vector<std::pair<QString, QString>> settings;
    QStringList recent;  // newest first
    QString noteWindow;
    StallLog stalls;
    std::optional<std::vector<CrashReport>> crashReports;  // none: the folder could not be listed

    static constexpr int recentLimit = 200;
    static constexpr int stallLines = 10;
    static inline const QString crashFolder = QStringLiteral("/var/crash");

    // The build's support address ("" when the build names none).
    static QString supportAddress();

    // Gathers a report from the running environment; cannot fail.
    static ProblemReport current(AppEnvironment& env);
    QString text(Clock::WallTime date) const;

    // The crash reports in `folder` whose names end in ".crash" and contain `process`,
    // changed in the 30 days before `now`, newest first; none when it cannot be listed.
    static std::optional<std::vector<CrashReport>> crashReportsIn(const QString& folder,
                                                                  const QString& process,
                                                                  Clock::WallTime now);
    // The line on the note window for a diagnosis of the editor.
    static QString noteWindowLine(const std::optional<QString>& mailDigest,
                                  const std::optional<QString>& noteDigest, const QString& state);
    // "Vantel-report-" and the UTC day.
    static QString fileName(Clock::WallTime now);

    // What compose() reaches of the desktop; tests answer for it.
    struct Desktop {
        QString folder;  // where the file goes; empty: the private temporary folder
        // Opens a new message with the file attached and calls `done` once it knows, later
        // or at once: false when no mail program did.
        std::function<void(const QString& subject, const QString& body, const QString& file,
                           const QString& to, std::function<void(bool)> done)>
            mail;
        // True when a file manager shows the file.
        std::function<bool(const QString& path)> reveal;
        std::function<void(const QString& text)> copy;
        Alerting* alerts = nullptr;
        QString address = supportAddress();
    };
    // Starts `xdg-email --subject S --body B --attach FILE [TO]` from PATH without waiting for
    // it: `done` gets false when it is missing or fails, true once it succeeds or is still
    // running after 15 seconds (its mail program's window is open).
    static void xdgEmail(const QString& subject, const QString& body, const QString& file, const QString& to,
                         std::function<void(bool)> done);

    // Returns the file written, or none when writing failed; the mail program's answer, and
    // the fallback when there is none, come later.
    std::optional<QString> compose(const Desktop& desktop, Clock::WallTime now) const;
    // The fallback's explanation: where the file is, whether a file manager shows it and
    // where to send it.
    static QString sendItYourself(const QString& path, bool shown, const QString& address, bool copied);
};

}  // namespace vantel
