// What first-run setup does to the rest of the application: reading and asking for the
// mail permission, starting the mail stand-in's check again, the first scan, the starter
// tracker, opening mail, Home and the autostart folder, and spoken announcements. A value
// of closures, so the wizard runs against the live application or against inert().
//
// Main thread only; every closure may be empty, which does nothing.
#pragma once

#include "Appearance/ScanRange.h"
#include "Mail/MailPermission.h"
#include "Platform/HotKeyRegistering.h"
#include "Setup/StarterTracker.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace vantel {

class InboxScanner;
class InternshipsModel;

struct SetupServices {
    std::shared_ptr<MailPermissionAsking> mail;
    // Starts the mail client when this desktop can (Thunderbird) and answers whether it
    // runs now.
    std::function<QCoro::Task<bool>()> launchMail;
    std::function<std::optional<QString>()> loginNotice;
    std::function<void()> openLoginItems;
    std::function<void(bool)> suppressKeySheet;
    std::function<void(const ScanRange&)> startScan;
    std::function<void(const StarterTracker&)> makeTracker;
    std::function<void()> openMail;
    std::function<void()> addToChrome;
    // Puts Vantel's add-on into Thunderbird and says what to do next.
    std::function<void()> addToThunderbird;
    std::function<void()> openHome;
    // Makes sure the local bridge for Gmail and Outlook listens.
    std::function<void()> startMailBridge;
    std::function<void(const QString&)> announce;
    InboxScanner* scanner = nullptr;
    InternshipsModel* internships = nullptr;
    // Whether this build can look for updates at all (it names an update host).
    bool checksUpdates = true;
    // How the global hot keys reach the desktop now; empty: grabbed on X11, else not at all.
    std::function<HotKeyReach()> hotKeyReach;
    // Whether the desktop shows a tray Vantel can live in; empty: it does.
    std::function<bool()> trayAvailable;
    bool hasTray() const { return !trayAvailable || trayAvailable(); }

    // Asking yields notAsked, launching Mail false, everything else nothing.
    static SetupServices inert();

    // The day count left for the Gmail extension: 3650 for the whole mailbox (or a start
    // that cannot be formed), else the whole days from the start to now plus one, at
    // least 1.
    static qint64 gmailScanDays(const ScanRange& range, const QDateTime& now, const QTimeZone& zone);
};

}  // namespace vantel
