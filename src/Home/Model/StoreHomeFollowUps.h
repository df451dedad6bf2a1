// Home's follow-up calls over the organiser's follow-up store, for a store that serves
// follow-ups in its own terms.
#pragma once

#include "Home/Model/HomeFollowUps.h"
#include "Notes/Organizer/EmailFollowUpServing.h"

namespace vantel {

class StoreHomeFollowUps final : public HomeFollowUps {
public:
    explicit StoreHomeFollowUps(EmailFollowUpServing& store) : store_(store) {}

    std::vector<ThreadItem> pinnedEmails() override { return store_.pinnedEmails(); }
    std::vector<ThreadItem> followedEmails() override { return store_.followedEmails(); }
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override {
        store_.setEmailStatus(status, dueOn, email);
    }
    void setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) override {
        store_.setEmailReminder(at, email);
    }
    void setPinned(bool pinned, const QUuid& email) override { store_.setPinned(pinned, email); }

private:
    EmailFollowUpServing& store_;
};

}  // namespace vantel
