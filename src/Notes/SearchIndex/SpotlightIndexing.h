// Where the indexer writes: the application's items become exactly the given entries,
// or are removed. Neither reports a failure; the next rebuild writes the whole set again.
#pragma once

#include "Notes/SearchIndex/SpotlightEntry.h"

#include <vector>

namespace vantel {

class SpotlightIndexing {
public:
    virtual ~SpotlightIndexing() = default;
    virtual void replaceAll(const std::vector<SpotlightEntry>& entries) = 0;
    virtual void removeAll() = 0;
};

}  // namespace vantel
