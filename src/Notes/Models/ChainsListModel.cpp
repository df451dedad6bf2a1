#include "Notes/Models/ChainsListModel.h"

#include <algorithm>

namespace vantel {

ChainsListModel::ChainsListModel(std::shared_ptr<OrganizerCaller> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

ChainsListModel::~ChainsListModel() {
    *alive_ = false;
}

void ChainsListModel::setOpenChainID(std::optional<QUuid> id) {
    if (id == openChainID_) return;
    openChainID_ = id;
    Q_EMIT openChainIDChanged();
}

QCoro::Task<void> ChainsListModel::refresh() {
    if (!store_) {
        setLoadFailed(true);
        co_return;
    }
    const quint64 generation = ++generation_;
    const std::shared_ptr<bool> alive = alive_;
    const auto current = [&] { return *alive && generation == generation_; };
    std::shared_ptr<OrganizerCaller> store = store_;
    setLoading(true);

    std::vector<ChainRecord> loaded;
    Membership membership;
    bool failed = false;
    try {
        auto listing = store->call([](OrganizerServing& s) { return s.chains(); });
        loaded = co_await listing;
        // Only lists that hold something are asked for their items, one after the other.
        for (const ChainRecord& chain : loaded) {
            if (chain.itemCount <= 0) continue;
            auto reading = store->call([id = chain.id](OrganizerServing& s) { return s.items(id); });
            const std::vector<ChainItemRecord> items = co_await reading;
            for (const ChainItemRecord& item : items) membership[item.identity].insert(chain.id);
        }
    } catch (...) {
        failed = true;
    }
    if (!current()) co_return;
    if (failed) {
        setLoadFailed(true);
    } else {
        if (loaded != chains_) {
            chains_ = std::move(loaded);
            Q_EMIT chainsChanged();
        }
        if (membership != membership_) {
            membership_ = std::move(membership);
            Q_EMIT membershipChanged();
        }
        setLoadFailed(false);
        if (openChainID_ && std::none_of(chains_.begin(), chains_.end(),
                                         [&](const ChainRecord& c) { return c.id == *openChainID_; }))
            setOpenChainID(std::nullopt);
    }
    setLoading(false);
}

void ChainsListModel::setLoadFailed(bool value) {
    if (value == loadFailed_) return;
    loadFailed_ = value;
    Q_EMIT loadFailedChanged();
}

void ChainsListModel::setLoading(bool value) {
    if (value == isLoading_) return;
    isLoading_ = value;
    Q_EMIT loadingChanged();
}

}  // namespace vantel
