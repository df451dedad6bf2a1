// The selection road when the Gmail extension or the Outlook add-in may be in use:
// an Outlook and a Gmail source fed by the bridge, the switching source over them and
// the mail client's provider (Thunderbird's or the stand-in's, Mail/LinuxMailLayer.h),
// the monitor over the switching source, and the bridge's handlers. Built once per
// process on the GUI thread; the connection, the defaults and the bridge must outlive it.
#pragma once

#include "Mail/Bridge/ClientSwitchingSource.h"
#include "Mail/Bridge/DesktopApplications.h"
#include "Mail/Bridge/OutlookBridge.h"
#include "Mail/Bridge/OutlookConnection.h"
#include "Mail/MailAccountAliases.h"
#include "Mail/SelectionMonitor.h"

#include <memory>

namespace vantel {

struct BridgeSelection {
    // Called on the GUI thread for every accepted Gmail post (the Gmail filer's entry);
    // its task ends once the post is dealt with.
    using GmailReceived = std::function<QCoro::Task<>(const GmailMessage& message, bool scanned)>;
    // Gmail posts taken and not yet dealt with, filing included. Past this many the bridge
    // answers 429: any local program can post, and a flood must not grow memory or the
    // work left at quit without bound.
    static constexpr int gmailPostLimit = 256;
    // Reads the mail client's account aliases unless done already in this process, so a
    // new Gmail account's first key is chosen with fresh aliases.
    using AliasRefresh = std::function<QCoro::Task<>()>;

    std::shared_ptr<SelectionSource> mail;
    std::shared_ptr<BridgeSelectionSource> outlook;
    std::shared_ptr<BridgeSelectionSource> gmail;
    std::shared_ptr<ClientSwitchingSource> switching;
    std::unique_ptr<SelectionMonitor> monitor;

    // Installs the handlers on the bridge and starts it.
    static BridgeSelection make(OutlookBridge& bridge, OutlookConnection& connection,
                                std::shared_ptr<Defaults> defaults, GmailReceived gmailReceived,
                                std::shared_ptr<SelectionSource> mail, DesktopApplications applications,
                                const Clock& clock = Clock::system(),
                                SelectionMonitor::PermissionRequest permissionRequest = {},
                                AliasRefresh refreshAliases = &MailAccountAliases::refreshIfNeeded);
    // The same over the chosen mail client's provider and the desktop.
    static BridgeSelection make(OutlookBridge& bridge, OutlookConnection& connection,
                                std::shared_ptr<Defaults> defaults, GmailReceived gmailReceived);

    // The handlers that feed the sources and wake the monitor.
    static OutlookBridge::Handlers handlers(
        const BridgeSelection& selection, OutlookConnection& connection, std::shared_ptr<Defaults> defaults,
        GmailReceived gmailReceived, AliasRefresh refreshAliases = &MailAccountAliases::refreshIfNeeded);
};

}  // namespace vantel
