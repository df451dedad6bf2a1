// How the tracker model reaches the organizer store: the shared ServiceCaller, given
// the tracker's services and whether the store also serves approvals.
#pragma once

#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/ApprovalServing.h"
#include "Support/Actor.h"
#include "Support/ServiceCaller.h"

#include <memory>
#include <type_traits>

namespace vantel {

// What a job is given: the tracker service, and the approval service when the store
// also serves it.
struct TrackerServices {
    ApplicationServing& applications;
    ApprovalServing* approvals;
};

class StoreCaller : public ServiceCaller<TrackerServices> {
public:
    // Whether the store serves ApprovalServing besides ApplicationServing.
    virtual bool servesApprovals() const = 0;

    // A caller over a store hosted in an Actor; the actor must outlive the caller.
    template <typename Store>
    static std::unique_ptr<StoreCaller> over(Actor<Store>& actor);
};

template <typename Store>
class ActorStoreCaller final : public StoreCaller {
public:
    explicit ActorStoreCaller(Actor<Store>& actor) : actor_(actor) {}

    bool servesApprovals() const override { return std::is_base_of_v<ApprovalServing, Store>; }
    void post(Job job) override {
        actor_.call([job = std::move(job)](Store& store) {
            ApprovalServing* approvals = nullptr;
            if constexpr (std::is_base_of_v<ApprovalServing, Store>) approvals = &store;
            job(TrackerServices{store, approvals});
        });
    }

private:
    Actor<Store>& actor_;
};

template <typename Store>
std::unique_ptr<StoreCaller> StoreCaller::over(Actor<Store>& actor) {
    return std::make_unique<ActorStoreCaller<Store>>(actor);
}

}  // namespace vantel
