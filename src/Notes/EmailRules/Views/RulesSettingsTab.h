// The Rules page of the Settings window: the email rules in their stored order, each
// with its switch, summary, "Edit…" and a "Delete" in its context menu and among its
// accessibility actions; "New Rule…" opens the editor on a fresh rule that joins the
// list only when saved. Every change goes through the rules model. Main thread only.
#pragma once

#include "Notes/EmailRules/EmailRule.h"
#include "Notes/EmailRules/Views/RuleEditor.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QDialog;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class Announcer;
class EmailRulesModel;
class KitLabel;
class RuleRow;
class VantelCard;

class RulesSettingsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumListHeight = 160;

    RulesSettingsTab(EmailRulesModel& model, QStringList tagNames, Announcer& announcer,
                     QWidget* parent = nullptr);

    // The tag names the editor offers (they may arrive after the page is built).
    void setTagNames(QStringList tagNames) { tagNames_ = std::move(tagNames); }
    static EmailRule freshRule();

    // Opens the editor sheet on the rule; one sheet at a time.
    void edit(const EmailRule& rule);
    RuleEditor* editor() const { return editor_; }
    QList<RuleRow*> rows() const;
    VantelCard* card() const { return card_; }
    QWidget* emptyRow() const { return empty_; }
    QPushButton* newRuleButton() const { return newRule_; }

private:
    void rebuild();

    QPointer<EmailRulesModel> model_;
    QStringList tagNames_;
    Announcer& announcer_;
    VantelCard* card_;
    QVBoxLayout* list_;
    QWidget* empty_ = nullptr;
    QPushButton* newRule_;
    QPointer<RuleEditor> editor_;
    QPointer<QDialog> sheet_;
};

// One rule's row. Its accessibility actions include "Delete".
class RuleRow : public QWidget {
    Q_OBJECT
public:
    RuleRow(const EmailRule& rule, QWidget* parent = nullptr);
    const EmailRule& rule() const { return rule_; }
    QAbstractButton* toggle() const { return toggle_; }
    QPushButton* editButton() const { return edit_; }
    QString summaryText() const;
    // The context menu's and the accessibility action's "Delete".
    Q_INVOKABLE void requestDelete() { Q_EMIT deleteRequested(rule_.id); }

Q_SIGNALS:
    void enabledChanged(const QUuid& id, bool enabled);
    void editRequested(const EmailRule& rule);
    void deleteRequested(const QUuid& id);

private:
    EmailRule rule_;
    QAbstractButton* toggle_;
    QPushButton* edit_;
    KitLabel* summary_;
};

}  // namespace vantel
