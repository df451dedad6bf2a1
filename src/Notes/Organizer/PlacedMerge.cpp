/*
 * Walks the held list and the rows read again side by side, as in merging two sorted lists, so
 * both must already be in the store's order. Held items among the ids drop out, and each row read
 * goes in before the first kept item it precedes.
 */
#include "Notes/Organizer/PlacedMerge.h"

#include <algorithm>
#include <cstring>

namespace vantel {

namespace {

// Texts in the store's order: by their UTF-8 bytes.
int compareStored(const QString& a, const QString& b) {
    if (a == b) return 0;
    const QByteArray first = a.toUtf8(), second = b.toUtf8();
    // UTF-16 order would differ: U+1F600 starts with the unit D83D, below U+FF01, but its UTF-8
    // byte F0 is above EF.
    if (const int c = std::memcmp(first.constData(), second.constData(),
                                  std::size_t(std::min(first.size(), second.size()))))
        return c;
    return first.size() < second.size() ? -1 : first.size() > second.size() ? 1 : 0;
}

}  // namespace

PlacedMerge mergePlaced(const std::vector<ApplicationSummary>& held, const std::vector<std::int64_t>& places,
                        const QSet<QUuid>& ids, const PlacedItems& read) {
    PlacedMerge merged;
    merged.items.reserve(held.size() + read.items.size());
    merged.places.reserve(merged.items.capacity());
    merged.movedTo.assign(held.size(), 0);
    const auto before = [&](std::size_t n, std::size_t o) {
        // Higher places come first.
        if (read.places[n] != places[o]) return read.places[n] > places[o];
        const ApplicationSummary &a = read.items[n], &b = held[o];
        if (const int c = compareStored(a.companyName, b.companyName)) return c < 0;
        return compareStored(a.role, b.role) < 0;
    };
    std::size_t next = 0;
    const auto take = [&](std::size_t n) {
        merged.cameAt.push_back(merged.items.size());
        merged.items.push_back(read.items[n]);
        merged.places.push_back(read.places[n]);
    };
    for (std::size_t o = 0; o < held.size(); ++o) {
        // movedTo stays 0 for these, which is also a real position; goneAt tells them apart.
        if (ids.contains(held[o].id)) {
            merged.goneAt.push_back(o);
            continue;
        }
        while (next < read.items.size() && before(next, o)) take(next++);
        merged.movedTo[o] = merged.items.size();
        merged.items.push_back(held[o]);
        merged.places.push_back(places[o]);
    }
    while (next < read.items.size()) take(next++);
    // With B of A, B, C read again unchanged, goneAt and cameAt are both {1}; if B now leads,
    // cameAt is {0}.
    merged.same = merged.goneAt == merged.cameAt &&
                  std::equal(merged.goneAt.begin(), merged.goneAt.end(), read.items.begin(), read.items.end(),
                             [&](std::size_t o, const ApplicationSummary& item) { return held[o] == item; });
    return merged;
}

}  // namespace vantel
