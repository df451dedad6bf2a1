// An organiser caller that runs each call at once on the calling thread, so a model's
// change or load has landed when it returns; counts the calls made.
#pragma once

#include "Notes/Models/OrganizerCaller.h"

namespace vantel::testing {

class DirectOrganizerCaller final : public OrganizerCaller {
public:
    explicit DirectOrganizerCaller(OrganizerServing& store) : store_(store) {}
    void post(Job job) override {
        ++calls;
        job(store_);
    }

    int calls = 0;

private:
    OrganizerServing& store_;
};

}  // namespace vantel::testing
