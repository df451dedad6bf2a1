// The tracker model over the in-memory store, with prompts and confirmations answered
// by the test.
#pragma once

#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/NamePrompting.h"
#include "Tracker/ModelFixture.h"

#include <deque>

namespace vantel::test {

class AnsweredPrompting final : public NamePrompting {
public:
    std::optional<QString> prompt(QWidget*, const Request& request) override {
        asked.push_back(request);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<QString>> answers;
    std::vector<Request> asked;
};

class AnsweredAlerting final : public Confirming {
public:
    bool confirm(QWidget*, const Confirmation& confirmation) override {
        asked.push_back(confirmation);
        return answer;
    }
    bool answer = false;
    std::vector<Confirmation> asked;
};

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
