/*
 * Supplies setup services that launch nothing, and turns a scan range into days to look back.
 */
#include "Setup/Wizard/SetupServices.h"

#include <algorithm>

namespace vantel {

SetupServices SetupServices::inert() {
    SetupServices services;
    services.mail = std::make_shared<MailPermission>([](bool) { return MailAutomationAccess::notAsked; });
    services.launchMail = []() -> QCoro::Task<bool> { co_return false; };
    return services;
}

qint64 SetupServices::gmailScanDays(const ScanRange& range, const QDateTime& now, const QTimeZone& zone) {
    constexpr qint64 everything = 3650;
    if (range.all) return everything;
    const QDateTime here = now.toTimeZone(zone);
    const std::optional<QDateTime> start = range.earliestDate(here);
    if (!start) return everything;
    const qint64 seconds = start->secsTo(here);
    // The extra day covers the part day at the start: 36 hours gives 129600 / 86400 + 1 = 2. A
    // future start gives 1.
    return std::max<qint64>(seconds / 86400 + 1, 1);
}

}  // namespace vantel
