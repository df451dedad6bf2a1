// The tracker model over the in-memory store, with prompts and confirmations answered
// by the test.
#pragma once

#include "../AnsweringDialogs.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/NamePrompting.h"
#include "Tracker/ModelFixture.h"

#include <deque>

namespace vantel::test {

// The Home views' scripted dialogs, under the names these tests use.
using AnsweredPrompting = AnsweringNames;
using AnsweredAlerting = AnsweringConfirms;

class PageTest : public ModelTest {
protected:
    // Files an email for the item and selects it.
    QUuid openItem(const QString& company, const QString& role) {
        const QUuid item = file(company + role + "@x", company, role, clock.now());
        run(model->refresh());
        run(model->select(item));
        return item;
    }
    ApplicationSummary shown() { return model->selectedApplication().value(); }

    AnsweredPrompting prompting;
    AnsweredAlerting alerting;
};

}  // namespace vantel::test
