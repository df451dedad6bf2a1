// Dialogs that answer from a script and record what they were asked, for the sidebar's
// prompts, confirmations, alerts and file panels.
#pragma once

#include "Appearance/Alerting.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/NamePrompting.h"

#include <deque>
#include <vector>

namespace vantel::test {

// Answers are used up from the front. An empty queue gives nullopt, just as a scripted nullopt
// does, so only asked shows how many prompts there were.
class AnsweringNames final : public NamePrompting {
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

class AnsweringConfirms final : public Confirming {
public:
    bool confirm(QWidget*, const Confirmation& confirmation) override {
        asked.push_back(confirmation);
        return answer;
    }
    // Declines until a test sets it, and then gives the same answer to each question.
    bool answer = false;
    std::vector<Confirmation> asked;
};

class RecordingAlerts final : public Alerting {
public:
    int ask(const Alert& alert) override {
        asked.push_back(alert);
        // The same result for each alert, whatever buttons it offers.
        return 0;
    }
    std::vector<Alert> asked;
};

class ScriptedFiles final : public FileChoosing {
public:
    // This method and the next answer without recording; only calls that take a Panel reach
    // panels.
    QStringList chooseFiles(QWidget*, const QString&) override { return {}; }
    std::optional<QString> chooseSaveLocation(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseFile(QWidget*, const Panel& panel) override {
        panels.push_back(panel);
        return answer;
    }
    std::optional<QString> chooseSaveFile(QWidget*, const Panel& panel) override {
        panels.push_back(panel);
        return answer;
    }
    // Shared by the open and the save panel and not used up by a call.
    std::optional<QString> answer;
    std::vector<Panel> panels;
};

}  // namespace vantel::test
