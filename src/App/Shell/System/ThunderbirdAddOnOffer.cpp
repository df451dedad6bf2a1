#include "App/Shell/System/ThunderbirdAddOnOffer.h"

#include "Appearance/Alerting.h"
#include "Mail/Thunderbird/ThunderbirdAddOnSetup.h"

namespace vantel {

void offerThunderbirdAddOn(Alerting& alerts) {
    const ThunderbirdAddOnSetup::Result result = ThunderbirdAddOnSetup::add(ThunderbirdAddOnSetup::system());
    const bool done = result.outcome == ThunderbirdAddOnSetup::Outcome::added ||
                      result.outcome == ThunderbirdAddOnSetup::Outcome::alreadyThere;
    alerts.ask({done ? QStringLiteral("Vantel is ready for Thunderbird")
                     : QStringLiteral("Vantel isn't in Thunderbird yet"),
                result.sentence,
                {}});
}

}  // namespace vantel
