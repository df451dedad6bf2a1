// The custom fields of the shown tracker: each row renames its field in place (Return or
// Done saves), moves it up or down, or deletes it after saying how many items would lose
// a value; an add row (while there are fewer than 8) adds a field with a kind. Done is the
// only way out, so pending names are never dropped unseen; a failed rename keeps the sheet
// open with its problem line.
#pragma once

#include "Notes/Organizer/TrackerField.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vantel {

class Confirming;
class Announcer;
class InternshipsModel;
class VantelSheet;

class EditFieldsSheet : public QWidget {
    Q_OBJECT
public:
    EditFieldsSheet(InternshipsModel& model, Confirming& alerting, Announcer& announcer,
                    QWidget* parent = nullptr);

    static QString kindLabel(ItemFieldKind kind);  // the row's label: "Amount (CAD)"
    static QString deleteTitle(const TrackerField& field);
    static QString deleteMessage(int values);

    // True when the field needs nothing more; false when saving its name failed.
    QCoro::Task<bool> rename(TrackerField field);
    void add();
    QCoro::Task<void> remove(TrackerField field);
    QCoro::Task<void> done();

    QString title() const;
    std::optional<QString> problem() const { return problem_; }
    QLineEdit* nameBox(const QUuid& field) const;
    QWidget* addRow() const { return addRow_; }
    QLineEdit* newNameBox() const { return newName_; }
    QComboBox* newKindBox() const { return newKind_; }
    QPushButton* addButton() const { return addButton_; }
    VantelSheet* sheet() const { return sheet_; }

Q_SIGNALS:
    void finished();  // Done with every name saved

private:
    void rebuild();
    void setProblem(std::optional<QString> problem);

    InternshipsModel& model_;
    Confirming& alerting_;
    QHash<QUuid, QString> names_;
    std::optional<QString> problem_;
    VantelSheet* sheet_;
    QWidget* form_;
    QVBoxLayout* rows_;
    QWidget* rowsHost_ = nullptr;
    QHash<QUuid, QLineEdit*> boxes_;
    QWidget* addRow_;
    QLineEdit* newName_;
    QComboBox* newKind_;
    QPushButton* addButton_;
};

}  // namespace vantel
