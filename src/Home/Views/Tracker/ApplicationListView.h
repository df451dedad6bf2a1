// The shown tracker's items as a list grouped by company (eyebrow headers, the company
// with the newest email first), painted row by row: a row is a place in the model's
// groups, never a widget. Selecting a row selects the item in the model, and the
// tracker page then shows its detail page. A bar under the list shows archived items on
// request and adds an item by hand; an item's context menu merges it into another after
// a confirmation. Lays its empty text over itself while the model has no groups.
//
// Owns no data: everything is read from the tracker model and changed through its
// operations, whose reloads redraw the list. Main thread only.
#pragma once

#include "Appearance/Views/MenuCommand.h"
#include "Appearance/Views/VantelSheet.h"
#include "Notes/Organizer/ApplicationSummary.h"

#include <QLineEdit>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QModelIndex;
class QPushButton;

namespace vantel {

class Announcer;
class ApplicationListRows;
class Confirming;
class InternshipsModel;

class ApplicationListView : public QWidget {
    Q_OBJECT
public:
    ApplicationListView(InternshipsModel& model, Confirming& confirming, Announcer& announcer,
                        QWidget* parent = nullptr);

    // The "Merge Into" submenu of one item, as data.
    struct MergeMenu {
        bool enabled = false;
        QString tooltip;
        QString accessibleName;
        MenuCommands entries;  // same company by role, a separator, others by label
    };
    MergeMenu mergeMenu(const ApplicationSummary& source);
    // The words of this tracker: the empty text, the add button, the sheet's title and
    // its refusal.
    static QString emptyText(bool isInternships, bool hasStages);
    QString addTitle() const;  // "New Application…" / "New Item…"
    bool offersAdd() const;
    QString sheetTitle() const;
    QString addProblemText() const;

    // Opens the sheet for adding an item by hand (fields empty); the sheet is owned here.
    VantelSheet* openNewItemSheet();
    QCoro::Task<void> submitNewItem();
    // Asks to merge `source` into `target`, and merges on "Merge".
    void confirmMerge(const ApplicationSummary& source, const ApplicationSummary& target);

    QListView* list() const { return list_; }
    QCheckBox* archivedToggle() const { return archived_; }
    QPushButton* barAddButton() const { return barAdd_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    QPushButton* emptyAddButton() const { return emptyAdd_; }
    VantelSheet* newItemSheet() const { return sheet_; }
    QLineEdit* companyField() const { return companyField_; }
    QLineEdit* nameField() const { return nameField_; }
    // The list row of an item; invalid when it is not shown.
    QModelIndex row(const QUuid& item) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void showSelected();
    void updateBar();
    void showContextMenu(const QPoint& at);
    void selectionChanged();
    void updateSheet();
    std::optional<ApplicationSummary> itemAt(const QModelIndex& row) const;

    InternshipsModel& model_;
    Confirming& confirming_;
    Announcer& announcer_;
    bool rebuilding_ = false;
    ApplicationListRows* rows_;
    QListView* list_;
    QCheckBox* archived_;
    QPushButton* barAdd_;
    QWidget* empty_;
    QLabel* emptyLabel_;
    QPushButton* emptyAdd_;
    QPointer<QWidget> sheetWindow_;
    QPointer<VantelSheet> sheet_;
    QPointer<QLineEdit> companyField_;
    QPointer<QLineEdit> nameField_;
    std::optional<QString> addProblem_;
};

}  // namespace vantel
