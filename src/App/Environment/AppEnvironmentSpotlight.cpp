// The search index of the running application: the file stand-in over the organizer
// store, following the preference.
#include "App/Environment/AppEnvironment.h"

#include "App/Shell/DemoData.h"
#include "Notes/SearchIndex/FileSpotlightIndex.h"
#include "Notes/SearchIndex/SpotlightIndexer.h"

namespace vantel {

namespace {

class SpotlightService final : public SpotlightRefreshing {
public:
    SpotlightService(ServiceCalls<EmailTagServing> store, std::function<bool()> enabled)
        : indexer_(std::move(store), index_, std::move(enabled)) {}
    void refreshSoon() override { indexer_.refreshSoon(); }
    void refreshNow() override {
        // The indexer comes in as a parameter, which the coroutine's frame keeps; a capture would
        // end with the temporary lambda. The rebuild goes on after this method has returned.
        [](QPointer<SpotlightIndexer> indexer) -> QCoro::Task<void> {
            if (!indexer) co_return;
            auto rebuilding = indexer->refresh();
            co_await rebuilding;
        }(QPointer<SpotlightIndexer>(&indexer_));
    }

private:
    // Declared before the indexer, which is constructed with it: members are built in this order
    // and destroyed in reverse.
    FileSpotlightIndex index_;
    SpotlightIndexer indexer_;
};

}  // namespace

std::unique_ptr<SpotlightRefreshing> AppEnvironment::standardSpotlight(AppEnvironment& environment) {
    // Demo data gets no index at all, so users of the service have to expect null.
    if (DemoData::isOn()) return nullptr;
    QPointer<PreferencesStore> preferences(&environment.preferences());
    // Read anew at each call, and false once the preferences are gone.
    return std::make_unique<SpotlightService>(environment.storeCalls<EmailTagServing>(), [preferences] {
        return preferences && preferences->spotlightIndexing();
    });
}

}  // namespace vantel
