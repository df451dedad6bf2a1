// How the organiser models reach the organizer store: one caller, shared by every model
// the environment builds over the store, that runs each call on the store's thread.
#pragma once

#include "Notes/Organizer/OrganizerServing.h"
#include "Support/ServiceCaller.h"

#include <memory>

namespace vantel {

using OrganizerCaller = ServiceCaller<OrganizerServing&>;

// A caller over a store hosted in an Actor; the actor must outlive the caller.
template <typename Store>
std::shared_ptr<OrganizerCaller> organizerCaller(Actor<Store>& actor) {
    return std::make_shared<ActorServiceCaller<OrganizerServing&, Store>>(actor);
}

}  // namespace vantel
