/*
 * Runs the add-on setup and turns its outcome into one alert: the title is chosen here, while the
 * explanation is the sentence the setup returned.
 */
#include "App/Shell/System/ThunderbirdAddOnOffer.h"

#include "Appearance/Alerting.h"
#include "Mail/Thunderbird/ThunderbirdAddOnSetup.h"

namespace vantel {

void offerThunderbirdAddOn(Alerting& alerts) {
    const ThunderbirdAddOnSetup::Result result = ThunderbirdAddOnSetup::add(ThunderbirdAddOnSetup::system());
    using Outcome = ThunderbirdAddOnSetup::Outcome;
    // An add-on that was already there counts as success, so repeating the offer still gives the
    // "ready" title.
    const bool done = result.outcome == Outcome::added || result.outcome == Outcome::alreadyThere;
    alerts.ask({result.outcome == Outcome::switchedOff
                    ? QStringLiteral("Vantel is switched off in Thunderbird")
                : done ? QStringLiteral("Vantel is ready for Thunderbird")
                       : QStringLiteral("Vantel isn't in Thunderbird yet"),
                result.sentence,
                {}});
}

}  // namespace vantel
