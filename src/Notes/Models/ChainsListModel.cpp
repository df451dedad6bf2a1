#include "Notes/Models/ChainsListModel.h"

#include "Notes/Models/RecordLookup.h"

#include <QVarLengthArray>

#include <algorithm>
#include <mutex>

namespace vantel {

namespace {

using ListIDs = QVarLengthArray<QUuid, 2>;

}  // namespace

// The sets of list ids the last refresh published, by the ids they hold. Emails in the same
// lists share one set: a store holds a few hundred combinations of lists but tens of
// thousands of listed emails, and a set of its own for each would cost more to make, compare
// and free than the whole read. Kept from one refresh to the next, so an unchanged email's
// set is the very one the model holds and compares equal at once.
struct ChainsListModel::SharedSets {
    std::mutex mutex;
    QHash<ListIDs, QSet<QUuid>> sets;
};

namespace {

// Who is in which of `chains`.
ChainsListModel::Membership membershipOf(const std::vector<ChainRecord>& chains,
                                         const std::vector<OrganizerServing::ListedEmail>& emails,
                                         QHash<ListIDs, QSet<QUuid>>& shared) {
    QSet<QUuid> listed;
    for (const ChainRecord& chain : chains) listed.insert(chain.id);
    QHash<ListIDs, QSet<QUuid>> used;
    const auto setOf = [&](ListIDs& ids) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        auto set = used.constFind(ids);
        if (set == used.cend()) {
            const auto kept = shared.constFind(ids);
            set = used.insert(ids, kept != shared.cend() ? *kept : QSet<QUuid>(ids.begin(), ids.end()));
        }
        return *set;
    };
    ChainsListModel::Membership membership;
    membership.reserve(qsizetype(emails.size()));
    ListIDs ids;
    for (const OrganizerServing::ListedEmail& email : emails) {
        ids.clear();
        for (const QUuid& id : email.chainIDs)
            if (listed.contains(id)) ids.append(id);
        if (ids.isEmpty()) continue;
        QSet<QUuid>& lists = membership[email.identity];
        for (const QUuid& id : std::as_const(lists)) ids.append(id);  // one email, two references
        lists = setOf(ids);
    }
    shared = std::move(used);  // only what is held now
    return membership;
}

// Two refreshes of unchanged lists build their dictionaries in the same order, so walking
// both side by side settles the comparison without a look-up a key; a difference on the way
// falls back to comparing by key.
bool sameMembership(const ChainsListModel::Membership& a, const ChainsListModel::Membership& b) {
    if (a.isSharedWith(b)) return true;
    if (a.size() != b.size()) return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j)
        if (!(i.key() == j.key()) || i.value() != j.value()) return a == b;
    return true;
}

}  // namespace

ChainsListModel::ChainsListModel(std::shared_ptr<OrganizerCaller> store, QObject* parent)
    : QObject(parent), store_(std::move(store)), sets_(std::make_shared<SharedSets>()) {}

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

    // One job on the store's thread: the lists, then who is in which, so the refresh costs
    // no hop (and no read) per list. What the model holds is compared there too, and handed
    // back when it still stands, so the window's thread neither compares nor frees tens of
    // thousands of entries after every organiser change.
    struct Loaded {
        std::vector<ChainRecord> chains;
        Membership membership;
    };
    Loaded loaded;
    bool failed = false;
    try {
        auto loading = store->call([sets = sets_, held = membership_](OrganizerServing& s) {
            Loaded result;
            result.chains = s.chains();
            const auto emails = s.listedEmails();
            {
                const std::lock_guard lock(sets->mutex);
                result.membership = membershipOf(result.chains, emails, sets->sets);
            }
            if (sameMembership(result.membership, held)) result.membership = held;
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
        if (!sameMembership(loaded.membership, membership_)) {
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
