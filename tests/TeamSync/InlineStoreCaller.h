// The organiser store reached on the calling thread, for sync tests that drive one pass
// at a time.
#pragma once

#include "TeamSync/TeamSync.h"

namespace vantel::test {

class InlineCaller final : public TeamSync::StoreCaller {
public:
    explicit InlineCaller(SyncServing& store) : store_(store) {}
    void post(Job job) override { job(store_); }

private:
    SyncServing& store_;
};

}  // namespace vantel::test
