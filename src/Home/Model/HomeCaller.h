// The one way the Home model reaches the organiser's services: each job runs on the
// store's own thread (its Actor in the application), one at a time in the order posted,
// and hands its result or its exception back to the awaiting coroutine on the main thread.
// Which services are offered is fixed when the caller is made.
#pragma once

#include "Home/Model/HomeFollowUps.h"
#include "Home/Model/StoreHomeFollowUps.h"
#include "Notes/Organizer/ApplicationServing.h"
#include "Notes/Organizer/EmailTagServing.h"
#include "Notes/Organizer/OrganizerServing.h"
#include "Notes/Organizer/PeopleServing.h"
#include "Notes/Organizer/ThreadServing.h"
#include "Support/Actor.h"
#include "Support/ServiceCaller.h"

#include <memory>
#include <type_traits>

namespace vantel {

// What a job is given; a service the store does not offer is null.
struct HomeServices {
    ThreadServing* threads = nullptr;
    OrganizerServing* organizer = nullptr;
    EmailTagServing* emailTags = nullptr;
    HomeFollowUps* followUps = nullptr;
    ApplicationServing* applications = nullptr;
    PeopleServing* people = nullptr;

    template <typename Store>
    static HomeServices of(Store& store) {
        HomeServices services;
        if constexpr (std::is_base_of_v<ThreadServing, Store>) services.threads = &store;
        if constexpr (std::is_base_of_v<OrganizerServing, Store>) services.organizer = &store;
        if constexpr (std::is_base_of_v<EmailTagServing, Store>) services.emailTags = &store;
        if constexpr (std::is_base_of_v<HomeFollowUps, Store>) services.followUps = &store;
        if constexpr (std::is_base_of_v<ApplicationServing, Store>) services.applications = &store;
        if constexpr (std::is_base_of_v<PeopleServing, Store>) services.people = &store;
        return services;
    }
};

// Which services are offered, as the main thread may read it.
struct HomeOffer {
    bool threads = false;
    bool organizer = false;
    bool emailTags = false;
    bool followUps = false;
    bool applications = false;
    bool people = false;

    static HomeOffer of(const HomeServices& services) {
        return {services.threads != nullptr,      services.organizer != nullptr,
                services.emailTags != nullptr,    services.followUps != nullptr,
                services.applications != nullptr, services.people != nullptr};
    }
};

class HomeCaller : public ServiceCaller<const HomeServices&> {
public:
    virtual HomeOffer offered() const = 0;

    // A caller over a store hosted in an Actor; the actor must outlive the caller.
    template <typename Store>
    static std::unique_ptr<HomeCaller> over(Actor<Store>& actor);
};

template <typename Store>
class ActorHomeCaller final : public HomeCaller {
public:
    explicit ActorHomeCaller(Actor<Store>& actor) : actor_(actor) {}

    HomeOffer offered() const override {
        return {std::is_base_of_v<ThreadServing, Store>,
                std::is_base_of_v<OrganizerServing, Store>,
                std::is_base_of_v<EmailTagServing, Store>,
                std::is_base_of_v<HomeFollowUps, Store> || std::is_base_of_v<EmailFollowUpServing, Store>,
                std::is_base_of_v<ApplicationServing, Store>,
                std::is_base_of_v<PeopleServing, Store>};
    }
    void post(Job job) override {
        actor_.call([job = std::move(job)](Store& store) {
            HomeServices services = HomeServices::of(store);
            if constexpr (!std::is_base_of_v<HomeFollowUps, Store> &&
                          std::is_base_of_v<EmailFollowUpServing, Store>) {
                // Lives for this one job, on the store's thread.
                StoreHomeFollowUps followUps(store);
                services.followUps = &followUps;
                job(services);
            } else {
                job(services);
            }
        });
    }

private:
    Actor<Store>& actor_;
};

template <typename Store>
std::unique_ptr<HomeCaller> HomeCaller::over(Actor<Store>& actor) {
    return std::make_unique<ActorHomeCaller<Store>>(actor);
}

}  // namespace vantel
