// A setup window over an ephemeral preferences store, a permission asker the test
// answers and services that record what they were asked to do.
#pragma once

#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Setup/Views/SetupWindowView.h"
#include "Setup/Wizard/SetupWizard.h"

#include <QCoroTask>

#include <deque>

namespace vantel::test {

// Stands in for the services around a setup window, so tests can set what the mail permission says
// and read back what setup did. The asker answers from values the test sets, and services bundles
// it with a mail launch that fails and callbacks that write to calls. open builds flow, wizard and
// window over the one store, so call it before wizard or anything that uses view. A second open
// replaces the window but keeps store, asker and calls.
class FakeMailAsker final : public MailPermissionAsking {
public:
    std::deque<MailAutomationAccess> asks;
    MailAutomationAccess checked = MailAutomationAccess::notAsked;
    QCoro::Task<MailAutomationAccess> ask() override {
        // Queued answers are used up first, front to back; once they run out, ask repeats what
        // check says.
        const MailAutomationAccess answer = asks.empty() ? checked : asks.front();
        if (!asks.empty()) asks.pop_front();
        co_return answer;
    }
    QCoro::Task<MailAutomationAccess> check() override { co_return checked; }
};

struct SetupWindowFixture {
    std::unique_ptr<PreferencesStore> store = PreferencesStore::ephemeral();
    std::shared_ptr<FakeMailAsker> asker = std::make_shared<FakeMailAsker>();
    QStringList calls;
    // Declared after store and calls, so it is destroyed before them: its flow is built on the
    // store, and its closed handler writes to calls.
    std::unique_ptr<SetupWindowView> view;

    SetupServices services() {
        SetupServices s;
        s.mail = asker;
        s.launchMail = []() -> QCoro::Task<bool> { co_return false; };
        s.announce = [this](const QString& text) { calls << "say " + text; };
        s.startMailBridge = [this] { calls << "bridge"; };
        return s;
    }
    bool stillMotion = false;  // pages and drawings appear whole at once

    SetupWindowView& open(bool gmailOffered = false, SetupServices custom = {}, bool firstRun = true) {
        auto wizard = std::make_unique<SetupWizard>(std::make_unique<SetupFlow>(*store, firstRun),
                                                    custom.mail ? custom : services());
        wizard->setGmailOffered(gmailOffered);
        view = std::make_unique<SetupWindowView>(std::move(wizard));
        if (stillMotion) KitEnvironment::setReducesMotion(view.get(), true);
        QObject::connect(view.get(), &SetupWindowView::closed, [this] { calls << "closed"; });
        view->show();
        return *view;
    }
    SetupWizard& wizard() { return view->wizard(); }
};

}  // namespace vantel::test
