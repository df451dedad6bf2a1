// The email rules' runner: it acts through the organizer store when there is
// one, and stays idle without it, taking no marks. What it changed reloads Home.
#include "App/Environment/AppEnvironment.h"

#include "Notes/EmailRules/EmailRuleRunner.h"
#include "Notes/Organizer/OrganizerStoreRuleActions.h"

namespace vantel {

std::unique_ptr<NoteHookAttaching> AppEnvironment::standardRuleRunner(AppEnvironment& environment) {
    EmailRuleCalls calls;
    if (OrganizerActor* actor = environment.threads()) {
        calls = [actor](std::function<void(EmailRuleActing&)> body) {
            return actor->call([body = std::move(body)](OrganizerStore& store) {
                OrganizerRuleActions acting(store);
                body(acting);
            });
        };
    }
    auto runner = std::make_unique<EmailRuleRunner>(environment.emailRules(), std::move(calls));
    // Rules tag, mark, pin and list emails: Home shows them after each run that acted.
    runner->setOnApplied([home = QPointer<HomeModel>(&environment.home())] {
        if (home) home->refreshLater();
    });
    return runner;
}

}  // namespace vantel
