// A notifier that keeps what it was asked to show and answers as told.
#pragma once

#include "Platform/Notifications/ReminderNotifying.h"

#include <vector>

namespace vantel::test {

class FakeNotifier final : public ReminderNotifying {
public:
    QCoro::Task<bool> show(ReminderNotificationText text) override {
        ++attempts;
        if (!accepts) co_return false;
        shown.push_back(std::move(text));
        co_return true;
    }
    QCoro::Task<bool> allowed() override {
        ++permissionChecks;
        co_return permitted;
    }

    std::vector<ReminderNotificationText> shown;
    bool accepts = true;
    bool permitted = true;
    int attempts = 0;
    int permissionChecks = 0;
};

}  // namespace vantel::test
