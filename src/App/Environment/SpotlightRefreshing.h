// The search index as the environment's hooks reach it: asked for a refresh after a
// note was saved, deleted or stored data changed. Requests that come close together
// are coalesced by the indexer.
#pragma once

namespace vantel {

class SpotlightRefreshing {
public:
    virtual ~SpotlightRefreshing() = default;
    virtual void refreshSoon() = 0;
    // Rebuilds at once (a switched preference takes effect now).
    virtual void refreshNow() = 0;
};

}  // namespace vantel
