// Every list of the organiser and, for each email in at least one list, the ids of the
// lists that hold it. Refreshed by the environment after every organiser change.
//
// Main thread only. Refreshes may overlap: each takes the next generation, and only the
// latest one publishes its results or clears isLoading. Setters signal only a real change.
#pragma once

#include "Notes/MessageIdentity.h"
#include "Notes/Models/OrganizerCaller.h"
#include "Notes/Organizer/ChainRecord.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace vantel {

class ChainsListModel final : public QObject {
    Q_OBJECT

public:
    using Membership = QHash<MessageIdentity, QSet<QUuid>>;

    explicit ChainsListModel(std::shared_ptr<OrganizerCaller> store, QObject* parent = nullptr);
    ~ChainsListModel() override;

    const std::vector<ChainRecord>& chains() const { return chains_; }
    const Membership& membership() const { return membership_; }
    bool loadFailed() const { return loadFailed_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<QUuid>& openChainID() const { return openChainID_; }
    void setOpenChainID(std::optional<QUuid> id);

    QCoro::Task<void> refresh();

Q_SIGNALS:
    void chainsChanged();
    void membershipChanged();
    void loadFailedChanged();
    void loadingChanged();
    void openChainIDChanged();

private:
    void setLoadFailed(bool value);
    void setLoading(bool value);

    std::vector<ChainRecord> chains_;
    Membership membership_;
    bool loadFailed_ = false;
    bool isLoading_ = false;
    std::optional<QUuid> openChainID_;
    std::shared_ptr<OrganizerCaller> store_;
    quint64 generation_ = 0;
    // Cleared when the model ends, so a store answer arriving later touches nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct SharedSets;
    std::shared_ptr<SharedSets> sets_;
};

}  // namespace vantel
