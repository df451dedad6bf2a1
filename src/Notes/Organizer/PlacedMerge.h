// A list of tracker items kept in the store's order, with the items a write changed read
// again and put back where a whole read would put them.
#pragma once

#include "Notes/Organizer/ApplicationServing.h"

#include <QSet>
#include <QUuid>

#include <cstdint>
#include <vector>

namespace vantel {

struct PlacedMerge {
    std::vector<ApplicationSummary> items;
    std::vector<std::int64_t> places;
    // Where each item of the held list went (kept ones only), and each item read.
    std::vector<std::size_t> movedTo, cameAt;
    // The held items taken out: the ones among the ids.
    std::vector<std::size_t> goneAt;
    // The rows read again equal the ones they replace, in the same places.
    bool same = false;
};

// `held` (in the store's order, with its `places`) less its items among `ids`, with the
// `read` rows of those ids still listed (in the same order) put in by their places, then by
// company name and role as the store compares them; an item read that ties goes after.
PlacedMerge mergePlaced(const std::vector<ApplicationSummary>& held, const std::vector<std::int64_t>& places,
                        const QSet<QUuid>& ids, const PlacedItems& read);

}  // namespace vantel
