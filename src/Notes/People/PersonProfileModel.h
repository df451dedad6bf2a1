// Everything known about one sender, who is known only by its sender key (a one-way
// code of the address): the card the user keeps, the sender's emails, the unticked
// to-dos in notes on them, and the tracker items that hold one of them. load() fills the
// lists section by section; no failure reaches the caller, a failed read leaves its
// section empty.
//
// Main thread only. Several loads and saves may interleave; each field holds the last
// value assigned, and changed() is emitted only when a value really changes.
#pragma once

#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/PeopleServing.h"
#include "Notes/Organizer/SenderTask.h"
#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Support/ServiceCalls.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace vantel {

class PersonProfileModel final : public QObject {
    Q_OBJECT
public:
    static constexpr int emailLimit = 100;
    static constexpr int taskNoteLimit = 100;

    // Without `applications` no tracker items are loaded.
    PersonProfileModel(QString senderKey, ServiceCalls<PeopleServing> people,
                       ServiceCalls<ApplicationServing> applications = {}, QObject* parent = nullptr);

    const QString& senderKey() const { return senderKey_; }
    const std::optional<QString>& card() const { return card_; }
    const std::vector<ThreadItem>& emails() const { return emails_; }
    const std::vector<SenderTask>& tasks() const { return tasks_; }
    const std::vector<ApplicationSummary>& items() const { return items_; }
    const std::vector<TrackerInfo>& trackers() const { return trackers_; }

    // The emails still open, waiting or with a reminder, in their order.
    std::vector<ThreadItem> followUps() const;
    // The name of the item's tracker; "Applications" while it is not known.
    QString trackerName(const ApplicationSummary& item) const;

    QCoro::Task<void> load();
    // Stores the card as typed (the store trims it and deletes an empty one), then shows
    // what is stored.
    QCoro::Task<void> saveCard(QString text);

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void assign(T& field, T value);
    QCoro::Task<void> reloadCard();

    QString senderKey_;
    ServiceCalls<PeopleServing> people_;
    ServiceCalls<ApplicationServing> applications_;
    std::optional<QString> card_;
    std::vector<ThreadItem> emails_;
    std::vector<SenderTask> tasks_;
    std::vector<ApplicationSummary> items_;
    std::vector<TrackerInfo> trackers_;
};

}  // namespace vantel
