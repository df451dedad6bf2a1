// What the Teams page asks, answered by the test, and finding its buttons.
#pragma once

#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/NamePrompting.h"

#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace vantel::test {

// Stands in for the name prompt without opening a dialog, so a click that asks for text returns at
// once. The requests are kept so that tests can check titles and starting texts.
class ScriptedPrompts final : public NamePrompting {
public:
    std::vector<Request> asked;
    std::vector<std::optional<QString>> answers;  // taken in order; none left: cancelled
    std::optional<QString> prompt(QWidget*, const Request& request) override {
        asked.push_back(request);
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// Gives the same answer to each question until a test changes it, starting with yes.
class ScriptedConfirms final : public Confirming {
public:
    std::vector<Confirmation> asked;
    bool answer = true;
    bool confirm(QWidget*, const Confirmation& confirmation) override {
        asked.push_back(confirmation);
        return answer;
    }
};

// Finds the first button with exactly this text that isn't hidden within root; root itself needn't
// be on screen. Null if there is none.
inline QPushButton* buttonIn(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root)) return b;
    return nullptr;
}

// Unlike buttonIn, this counts hidden buttons too.
inline QStringList buttonTexts(QWidget* root) {
    QStringList texts;
    for (QPushButton* b : root->findChildren<QPushButton*>()) texts << b->text();
    return texts;
}

}  // namespace vantel::test
