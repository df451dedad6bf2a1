/*
 * Builds the sources, the monitor and the bridge's handlers, and carries each post from the bridge
 * to the monitor. An Outlook post updates its source on the bridge's thread and then queues a
 * poll. A Gmail post is queued whole to the monitor's thread, where receiveGmail() chooses the
 * account's key, updates the source, polls and hands the message to the callback. The sources and
 * the monitor must exist before handlers() is called, since it copies their pointers.
 */
#include "Mail/Bridge/BridgeSelection.h"

#include "Mail/Bridge/GmailBridge.h"
#include "Mail/MailProvider.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>

namespace vantel {

namespace {

// `slot` holds the post's place among the Gmail posts in hand until this ends.
QCoro::Task<> receiveGmail(QPointer<SelectionMonitor> monitor, std::shared_ptr<BridgeSelectionSource> gmail,
                           std::shared_ptr<Defaults> defaults, BridgeSelection::GmailReceived gmailReceived,
                           BridgeSelection::AliasRefresh refreshAliases, GmailMessage posted, bool scanned,
                           [[maybe_unused]] std::shared_ptr<void> slot) {
    // The refresh has to finish before stableKey() below, which reads the stored aliases. An
    // account that is already kept skips the wait.
    if (!GmailBridge::isKept(posted.account, *defaults) && refreshAliases) co_await refreshAliases();
    // A scanned message goes to the callback alone. It leaves the source untouched, so a scan
    // can't change which message counts as selected.
    if (scanned) {
        if (gmailReceived) co_await gmailReceived(posted, true);
        co_return;
    }
    const std::optional<QString> key = GmailBridge::stableKey(
        posted.account, *defaults, [defaults] { return GmailBridge::storedAliases(*defaults); });
    // The source is updated before the poll, so the reading that the poll sets off can find the
    // new message. The monitor is checked because it may have been destroyed while the refresh was
    // awaited.
    gmail->receive(GmailBridge::access(posted, key));
    if (monitor) monitor->pollNow();
    // Awaited last, so showing the selection does not wait for the callback's work, while the
    // place in hand stays taken until that work ends.
    if (gmailReceived) co_await gmailReceived(posted, false);
}

}  // namespace

BridgeSelection BridgeSelection::make(OutlookBridge& bridge, OutlookConnection& connection,
                                      std::shared_ptr<Defaults> defaults, GmailReceived gmailReceived,
                                      std::shared_ptr<SelectionSource> mail, DesktopApplications applications,
                                      const Clock& clock,
                                      SelectionMonitor::PermissionRequest permissionRequest,
                                      AliasRefresh refreshAliases) {
    BridgeSelection built;
    built.mail = std::move(mail);
    // The third argument makes Outlook eligible only while a token is cached. The Gmail source
    // below leaves it out and so counts as active at all times.
    built.outlook = std::make_shared<BridgeSelectionSource>(
        [applications] { return applications.anyRunning({ClientSwitchingSource::outlookID()}); }, clock,
        [&connection] { return connection.cachedToken().has_value(); });
    built.gmail = std::make_shared<BridgeSelectionSource>(
        [applications] { return applications.anyRunning(GmailBridge::browserBundleIDs()); }, clock);
    built.switching = std::make_shared<ClientSwitchingSource>(
        built.mail,
        QList<ClientSwitchingSource::Entry>{{{ClientSwitchingSource::outlookID()}, built.outlook},
                                            {GmailBridge::browserBundleIDs(), built.gmail}},
        applications.frontmost);
    built.monitor = std::make_unique<SelectionMonitor>(built.switching, std::move(permissionRequest), clock);
    // The handlers hold copies of the source pointers and a QPointer to the monitor's heap object,
    // not the address of `built`, so they stay valid when the struct is moved to the caller.
    bridge.install(handlers(built, connection, std::move(defaults), std::move(gmailReceived),
                            std::move(refreshAliases)));
    bridge.startIfNeeded();
    // The stored token is read after launch: Outlook posts are accepted from then on.
    OutlookBridge* started = &bridge;
    // The monitor is the context object, so the connection ends with it. The bridge is held as a
    // plain pointer and must still exist whenever the signal fires.
    QObject::connect(&connection, &OutlookConnection::isConnectedChanged, built.monitor.get(),
                     [started](bool connected) {
                         if (connected) started->startIfNeeded();
                     });
    return built;
}

BridgeSelection BridgeSelection::make(OutlookBridge& bridge, OutlookConnection& connection,
                                      std::shared_ptr<Defaults> defaults, GmailReceived gmailReceived) {
    std::shared_ptr<MailProvider> provider = MailProvider::make(MailProvider::standardDeadline);
    // One provider serves as both the mail source and the target of permission requests; the
    // lambda's copy keeps it alive as long as the monitor may ask.
    SelectionMonitor::PermissionRequest permission = [provider] { return provider->requestPermission(); };
    return make(bridge, connection, std::move(defaults), std::move(gmailReceived), provider,
                DesktopApplications::system(), Clock::system(), std::move(permission));
}

OutlookBridge::Handlers BridgeSelection::handlers(const BridgeSelection& selection,
                                                  OutlookConnection& connection,
                                                  std::shared_ptr<Defaults> defaults,
                                                  GmailReceived gmailReceived, AliasRefresh refreshAliases) {
    // Posts arrive on the bridge's thread; everything after the source's update runs
    // on the monitor's (GUI) thread, so the bridge never waits for it.
    QPointer<SelectionMonitor> monitor = selection.monitor.get();
    std::shared_ptr<BridgeSelectionSource> outlook = selection.outlook;
    std::shared_ptr<BridgeSelectionSource> gmail = selection.gmail;

    OutlookBridge::Handlers handlers;
    // The token is looked up again at each call, so signing in or out takes effect without
    // installing the handlers anew.
    handlers.token = [&connection] { return connection.cachedToken(); };
    handlers.outlook = [&connection] { return connection.cachedToken().has_value(); };
    handlers.gmail = [defaults] { return GmailBridge::enabled(*defaults); };
    handlers.selection = [monitor, outlook](const OutlookSelection& posted) {
        // The source guards itself with a mutex, so it can be updated right here on the bridge's
        // thread; the poll has to be queued to the monitor's thread.
        outlook->receive(posted);
        QMetaObject::invokeMethod(
            monitor,
            [monitor] {
                if (monitor) monitor->pollNow();
            },
            Qt::QueuedConnection);
    };
    // Shared by pointer, so that copies of the handler count against one limit and a post that
    // ends late still has a counter to give its place back to.
    auto inHand = std::make_shared<std::atomic<int>>(0);
    handlers.gmailMessage = [monitor, gmail, defaults, gmailReceived, refreshAliases, inHand](
                                const GmailMessage& posted, bool scanned) {
        // fetch_add returns the count before this post: with 255 in hand it returns 255 and the
        // post is taken as the 256th, while the next one gets 256, gives its place back and is
        // refused. Adding before checking keeps two posts at once from both taking the last place.
        if (inHand->fetch_add(1) >= gmailPostLimit) {
            inHand->fetch_sub(1);
            return false;
        }
        // Gives the place back however the post ends, dropped unrun included.
        std::shared_ptr<void> slot(nullptr, [inHand](void*) { inHand->fetch_sub(1); });
        // True means the post was queued, not that it was dealt with. The queued call's copy of
        // `slot` passes into the coroutine's frame, which holds the place until receiveGmail()
        // ends.
        return QMetaObject::invokeMethod(
            monitor,
            [monitor, gmail, defaults, gmailReceived, refreshAliases, posted, scanned, slot] {
                // Runs on by itself; everything it touches is held by value or guarded.
                [[maybe_unused]] auto detached = receiveGmail(monitor, gmail, defaults, gmailReceived,
                                                              refreshAliases, posted, scanned, slot);
            },
            Qt::QueuedConnection);
    };
    handlers.gmailOrigins = [defaults] { return GmailBridge::origins(*defaults); };
    handlers.takeScan = [defaults] { return GmailBridge::takeScan(*defaults); };
    handlers.outlookOrigins = OutlookBridge::outlookOrigins(defaults);
    return handlers;
}

}  // namespace vantel
