// The sheet that makes or changes one email rule. It edits its own copy, made once when
// it opens; nothing reaches the rules model before Save or Delete. Texts are saved as
// typed (an empty field is none). Main thread only.
#pragma once

#include "Notes/EmailRules/EmailRule.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vantel {

class Announcer;
class EmailRulesModel;
class KitLabel;
class VantelSheet;

class RuleEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 420;
    static inline const QString exampleDomain = QStringLiteral("example.com");

    RuleEditor(EmailRulesModel& model, EmailRule rule, QStringList tagNames, Announcer& announcer,
               QWidget* parent = nullptr);

    const EmailRule& rule() const { return rule_; }
    bool canSave() const;
    // The notice under the form; nothing when there is none.
    std::optional<QString> notice() const;
    void save();
    void remove();

    QLineEdit* nameField() const { return name_; }
    QLineEdit* domainField() const { return domain_; }
    QCheckBox* subdomainsToggle() const { return subdomains_; }
    QLineEdit* subjectField() const { return subject_; }
    QComboBox* tagPicker() const { return tag_; }
    QComboBox* statusPicker() const { return status_; }
    QCheckBox* pinToggle() const { return pin_; }
    KitLabel* domainNotice() const { return domainNotice_; }
    KitLabel* incompleteNotice() const { return incompleteNotice_; }
    QPushButton* deleteButton() const { return delete_; }
    VantelSheet* sheet() const { return sheet_; }

Q_SIGNALS:
    // Save, Delete or Cancel: the presenter closes the sheet.
    void finished();

private:
    void refresh();

    QPointer<EmailRulesModel> model_;
    EmailRule rule_;
    QLineEdit* name_;
    QLineEdit* domain_;
    QCheckBox* subdomains_;
    QLineEdit* subject_;
    QComboBox* tag_;
    QComboBox* status_;
    QCheckBox* pin_;
    KitLabel* domainNotice_;
    KitLabel* incompleteNotice_;
    QPushButton* delete_;
    VantelSheet* sheet_;
};

}  // namespace vantel
