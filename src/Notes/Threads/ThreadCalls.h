// How the models reach the company-thread service (see ServiceCalls.h).
#pragma once

#include "Notes/Organizer/ThreadServing.h"
#include "Support/ServiceCalls.h"

namespace vantel {

using ThreadCalls = ServiceCalls<ThreadServing>;

}  // namespace vantel
