/*
 * Guards the set of forced keys with a mutex, so one thread may change it while another reads.
 */
#include "Doubles/InMemoryDefaults.h"

namespace vantel {

bool InMemoryDefaults::objectIsForced(const QString& key) const {
    std::lock_guard guard(lock_);
    return forced_.contains(key);
}

void InMemoryDefaults::setForced(const QString& key, bool forced) {
    std::lock_guard guard(lock_);
    if (forced)
        forced_.insert(key);
    else
        forced_.remove(key);
}

}  // namespace vantel
