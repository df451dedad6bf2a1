/*
 * Turns scan counts into the sentences shown to the user, with a separate wording for exactly 1,
 * so that 0 takes the plural as in "0 emails found".
 */
#include "Tracker/Scan/Views/ScanTexts.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/ScanRange.h"

namespace vantel::ScanTexts {

QString found(int filed) {
    // The count is of emails: beside the companies and applications they make, a bare
    // "3 found" reads as three of those.
    return filed == 1 ? QStringLiteral("1 email found")
                      : QString::number(filed) + QStringLiteral(" emails found");
}

QString done(int filed) {
    return filed == 1 ? QStringLiteral("Done · 1 email sorted")
                      : QStringLiteral("Done · ") + QString::number(filed) + QStringLiteral(" emails sorted");
}

QString skipped(int skipped) {
    return skipped == 1 ? QStringLiteral("· 1 email couldn't be read and was skipped")
                        : QStringLiteral("· ") + QString::number(skipped) +
                              QStringLiteral(" emails couldn't be read and were skipped");
}

// A known count wins over the failure flag, which matters only while there is none.
QString estimate(std::optional<long long> estimated, bool couldNotCount) {
    if (!estimated)
        return couldNotCount
                   ? QStringLiteral("Can't count: open %1 to see how many").arg(ChosenMailClient::name())
                   : QStringLiteral("Counting…");
    QString text = ScanPlan::roughCount(*estimated);
    // The limit itself isn't long yet: 5000 gets no addition, 5001 does.
    if (*estimated > longScan) text += QStringLiteral(" · may take a while");
    return text;
}

}  // namespace vantel::ScanTexts
