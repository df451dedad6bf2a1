// "Add Vantel to Thunderbird", as the note window's placeholder and setup offer it:
// puts our add-on where Thunderbird will ask the user to enable it, then says in an
// alert what happened and what the user does next.
#pragma once

namespace vantel {

class Alerting;

void offerThunderbirdAddOn(Alerting& alerts);

}  // namespace vantel
