// The email lists over the Home model fixture: scene defaults for the row settings, a
// scripted name prompt and alert, and a few filed emails with follow-up state.
#pragma once

#include "../../Model/HomeFixture.h"
#include "../AnsweringDialogs.h"
#include "Doubles/InMemoryDefaults.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Emails/EmailListServices.h"

#include <QApplication>

#include <deque>

namespace vantel::test {

using ScriptedPrompting = AnsweringNames;

class ScriptedAlerting final : public Alerting {
public:
    int ask(const Alert& alert) override {
        shown.push_back(alert);
        return 0;
    }
    std::vector<Alert> shown;
};

class EmailListTest : public HomeTest {
protected:
    EmailListTest() {
        services.home = model.get();
        services.settings = &settings;
        services.clock = &clock;
        services.prompting = &prompting;
        services.alerting = &alerting;
    }

    ThreadItem email(const QString& messageID) {
        const QUuid id = idOf(messageID);
        for (const ThreadItem& item : organizer.allEmails(1000))
            if (item.id == id) return item;
        return {};
    }

    InMemoryDefaults scene;
    HomeViewSettings settings{scene};
    ScriptedPrompting prompting;
    ScriptedAlerting alerting;
    EmailListServices services;
};

}  // namespace vantel::test
