/*
 * Reads one sender's card, emails, to-dos and tracker items through awaited service calls and
 * stores each result by way of assign(), which signals a watcher only on a difference. load()
 * keeps a fixed order because the tracker items are looked up by ids that the people service
 * returns first, and the tracker names come last. The coroutines follow the model through a
 * QPointer, since it may be destroyed while one of them is suspended.
 */
#include "Notes/People/PersonProfileModel.h"

#include <QPointer>
#include <QSet>

namespace vantel {

PersonProfileModel::PersonProfileModel(QString senderKey, ServiceCalls<PeopleServing> people,
                                       ServiceCalls<ApplicationServing> applications, QObject* parent)
    : QObject(parent),
      senderKey_(std::move(senderKey)),
      people_(std::move(people)),
      applications_(std::move(applications)) {}

// The field is set before the signal goes out, so a slot that reads the model sees the new value.
// Clearing a list that is already empty stays silent.
template <typename T>
void PersonProfileModel::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    Q_EMIT changed();
}

// An email without a status still counts when it has a reminder, and the reminder's time is not
// compared with the clock, so one in the past counts too.
std::vector<ThreadItem> PersonProfileModel::followUps() const {
    std::vector<ThreadItem> result;
    for (const ThreadItem& email : emails_) {
        const bool pending = email.status == TrackerStatus::open || email.status == TrackerStatus::waiting;
        if (pending || email.remindAt) result.push_back(email);
    }
    return result;
}

QString PersonProfileModel::trackerName(const ApplicationSummary& item) const {
    for (const TrackerInfo& tracker : trackers_)
        if (tracker.id == item.trackerID) return tracker.name;
    return QStringLiteral("Applications");
}

// Each step is awaited before the next and lands at once, so a watching sheet fills in
// section by section. Every read that fails leaves its section empty.
QCoro::Task<void> PersonProfileModel::load() {
    QPointer<PersonProfileModel> self(this);
    // Local copies let the later steps build their calls without touching the model, which may be
    // gone after any await.
    const QString key = senderKey_;
    const ServiceCalls<PeopleServing> people = people_;
    const ServiceCalls<ApplicationServing> applications = applications_;

    co_await reloadCard();
    if (!self) co_return;

    std::vector<ThreadItem> emails;
    try {
        auto reading = askService(people, [key](PeopleServing& s) { return s.emails(key, emailLimit); });
        emails = co_await reading;
    } catch (...) {
    }
    // A failed read arrives here with an empty list, so the assignment clears entries from an
    // earlier load.
    if (!self) co_return;
    self->assign(self->emails_, std::move(emails));

    std::vector<SenderTask> tasks;
    try {
        auto reading =
            askService(people, [key](PeopleServing& s) { return s.openTasks(key, taskNoteLimit); });
        tasks = co_await reading;
    } catch (...) {
    }
    if (!self) co_return;
    self->assign(self->tasks_, std::move(tasks));

    if (!applications) {
        self->assign(self->items_, {});
        co_return;
    }
    QSet<QUuid> ids;
    try {
        // The sender's items are asked of the people service, which knows the senders.
        auto reading = askService(people, [key](PeopleServing& s) { return s.applicationIDs(key); });
        ids = co_await reading;
    } catch (...) {
        if (self) self->assign(self->items_, {});
        co_return;
    }
    if (!self) co_return;
    // Without ids neither the items nor the trackers are asked for; trackers_ keeps what it held.
    if (ids.isEmpty()) {
        self->assign(self->items_, {});
        co_return;
    }

    std::vector<ApplicationSummary> items;
    try {
        auto reading = askService(applications, [ids](ApplicationServing& s) { return s.applications(ids); });
        items = co_await reading;
    } catch (...) {
    }
    if (!self) co_return;
    self->assign(self->items_, std::move(items));

    // Items are already on show by now, under the fallback name from trackerName() until this list
    // lands and changed() makes watchers ask again.
    std::vector<TrackerInfo> trackers;
    try {
        auto reading = askService(applications, [](ApplicationServing& s) { return s.trackers(); });
        trackers = co_await reading;
    } catch (...) {
    }
    if (self) self->assign(self->trackers_, std::move(trackers));
}

QCoro::Task<void> PersonProfileModel::saveCard(QString text) {
    QPointer<PersonProfileModel> self(this);
    const QString key = senderKey_;
    try {
        auto writing = askService(people_, [key, text](PeopleServing& s) {
            s.setPersonCard(key, text);
            return true;
        });
        co_await writing;
    } catch (...) {
        // Dropped: the read below shows what the store holds.
    }
    if (self) co_await self->reloadCard();
}

QCoro::Task<void> PersonProfileModel::reloadCard() {
    QPointer<PersonProfileModel> self(this);
    const QString key = senderKey_;
    std::optional<QString> card;
    try {
        auto reading = askService(people_, [key](PeopleServing& s) { return s.personCard(key); });
        card = co_await reading;
    } catch (...) {
        card.reset();
    }
    if (self) self->assign(self->card_, std::move(card));
}

}  // namespace vantel
