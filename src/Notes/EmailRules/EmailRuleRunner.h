// Applies the email rules to the email the note window shows, through the organizer
// store: each rule tags, sets the status and/or pins, at most once per email. A rule's
// pair is marked done only when all of its actions went through; one that failed is
// tried again the next time the email is shown. Emails without a Message-ID are never
// touched. Failures are silent.
//
// Main thread only. Runs for different emails interleave at their store calls; a run
// that starts while another for the same email acts takes none of its rules.
#pragma once

#include "Notes/Editor/NoteHookAttaching.h"
#include "Notes/EmailRules/EmailRulesModel.h"
#include "Notes/MessageSummary.h"
#include "Notes/Organizer/EmailRuleActing.h"
#include "Support/ServiceCalls.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

namespace vantel {

using EmailRuleCalls = ServiceCalls<EmailRuleActing>;

class EmailRuleRunner final : public QObject, public NoteHookAttaching {
    Q_OBJECT
public:
    // No store (empty calls): the runner does nothing and takes no marks.
    EmailRuleRunner(EmailRulesModel& rules, EmailRuleCalls store, QObject* parent = nullptr);

    // Extends the shown hook: what was set before runs first, then a run for the email.
    void attach(EditorHooks& hooks, NoteEditorModel& editor) override;

    // Called once at the end of a run that had at least one rule to apply.
    void setOnApplied(std::function<void()> onApplied) { onApplied_ = std::move(onApplied); }

    // Never fails.
    QCoro::Task<void> run(ResolvedIdentity identity, MessageSummary summary);

private:
    QPointer<EmailRulesModel> rules_;
    EmailRuleCalls store_;
    std::function<void()> onApplied_;
};

}  // namespace vantel
