#include "Notes/Models/ChainsListModel.h"

#include "Notes/Models/RecordLookup.h"

#include <QVarLengthArray>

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

namespace {

using ListIDs = QVarLengthArray<QUuid, 2>;

// Who is in which of `chains`. Emails in the same lists share one set: a store holds a few
// hundred combinations of lists but tens of thousands of listed emails, and a set of its
// own for each would cost more to make, compare and free than the whole read.
ChainsListModel::Membership membershipOf(const std::vector<ChainRecord>& chains,
                                         const std::vector<OrganizerServing::Membership>& pairs) {
    QSet<QUuid> listed;
    for (const ChainRecord& chain : chains) listed.insert(chain.id);
    QHash<MessageIdentity, ListIDs> lists;
    lists.reserve(qsizetype(pairs.size()));
    for (const OrganizerServing::Membership& pair : pairs)
        if (listed.contains(pair.chainID)) {
            ListIDs& ids = lists[pair.identity];
            if (!ids.contains(pair.chainID)) ids.append(pair.chainID);
        }
    QHash<ListIDs, QSet<QUuid>> shared;
    ChainsListModel::Membership membership;
    membership.reserve(lists.size());
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        std::sort(it->begin(), it->end());
        auto set = shared.find(*it);
        if (set == shared.end()) set = shared.insert(*it, QSet<QUuid>(it->begin(), it->end()));
        membership.insert(it.key(), *set);
    }
    return membership;
}

}  // namespace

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

    // One job on the store's thread: the lists, then who is in which, so the refresh costs
    // no hop (and no read) per list.
    struct Loaded {
        std::vector<ChainRecord> chains;
        Membership membership;
    };
    Loaded loaded;
    bool failed = false;
    try {
        auto loading = store->call([](OrganizerServing& s) {
            Loaded result;
            result.chains = s.chains();
            result.membership = membershipOf(result.chains, s.membership());
            return result;
        });
        loaded = co_await loading;
    } catch (...) {
        failed = true;
    }
    if (!current()) co_return;
    if (failed) {
        setLoadFailed(true);
    } else {
        if (loaded.chains != chains_) {
            chains_ = std::move(loaded.chains);
            Q_EMIT chainsChanged();
        }
        if (loaded.membership != membership_) {
            membership_ = std::move(loaded.membership);
            Q_EMIT membershipChanged();
        }
        setLoadFailed(false);
        if (openChainID_ && !holdsID(chains_, *openChainID_)) setOpenChainID(std::nullopt);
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
