// The page of the tracker item the model has selected: a fixed header (company, role,
// rename, archive, stage menu, due date with its calendar popover, the calendar hand-off,
// what the company asks for), then a scrolling body with the checklist, the field values
// and the people, and the item's timeline. It keeps no data: every change is one model
// operation and the page redraws from the model's reload. With nothing selected it shows
// nothing at all.
#pragma once

#include "Notes/Organizer/ApplicationSummary.h"
#include "Notes/Organizer/ItemFieldDate.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vantel {

class Confirming;
class ApprovalSection;
class Announcer;
class ChecklistSection;
class FieldDrafts;
class FieldsSection;
class InternshipsModel;
class NamePrompting;
class PeopleSection;
class StageMenu;
class TimelineView;
class VantelPageHeader;

class ApplicationDetailView : public QWidget {
    Q_OBJECT
public:
    // `drafts` are the tracker page's, so typed field values outlive this page; without
    // them the page keeps its own.
    ApplicationDetailView(InternshipsModel& model, Announcer& announcer, NamePrompting& prompting,
                          Confirming& alerting, FieldDrafts* drafts = nullptr, QWidget* parent = nullptr);
    ~ApplicationDetailView() override;

    // The calendar hand-off of "Add to Calendar…": the items, the tracker's name and the
    // date-field values. Set by the environment; the button does nothing without it.
    std::function<void(const std::vector<ApplicationSummary>&, const QString&,
                       const std::vector<ItemFieldDate>&)>
        offerCalendar;

    // Prompts and actions, as the buttons and menus run them.
    void rename();
    void addStage();
    void split(const QUuid& email);
    void toggleArchive();
    void sendBack();
    void editFields();  // the field sheet, modal, closed by its Done only
    void openDuePopover();
    void setDue(std::optional<QDate> day);  // "Set" with a day, "Clear" without

    // Pieces, for the tests and the screenshots.
    VantelPageHeader* header() const { return header_; }
    QPushButton* renameButton() const { return renameButton_; }
    QPushButton* archiveButton() const { return archiveButton_; }
    QPushButton* dueButton() const { return dueButton_; }
    QPushButton* calendarButton() const { return calendarButton_; }
    QLabel* deadlineLabel() const { return deadline_; }
    QWidget* asksRow() const { return asks_; }
    StageMenu* stageMenu() const { return stageMenu_; }
    ApprovalSection* approval() const { return approval_; }
    ChecklistSection* checklist() const { return checklist_; }
    FieldsSection* fields() const { return fields_; }
    PeopleSection* people() const { return people_; }
    TimelineView* timeline() const { return timeline_; }
    QFrame* duePopover() const { return duePopover_; }
    QDialog* fieldsDialog() const { return fieldsDialog_; }
    QCalendarWidget* dueCalendar() const { return dueCalendar_; }
    QPushButton* dueClearButton() const { return dueClear_; }
    bool isEmpty() const { return !shown_; }

Q_SIGNALS:
    // "Edit Stages…" of the stage menu, for the stage editor's presenter.
    void editingStages();

private:
    void rebuild();
    void showHeader(const ApplicationSummary& item);
    void showAsks(const QStringList& asks);
    void showPeople();
    void askToRename(ApplicationSummary item, QString role);

    InternshipsModel& model_;
    Announcer& announcer_;
    NamePrompting& prompting_;
    Confirming& alerting_;
    FieldDrafts* ownDrafts_ = nullptr;
    FieldDrafts* drafts_;
    std::optional<ApplicationSummary> shown_;
    QString newStage_;  // kept, so the prompt shows the name typed last time

    QWidget* content_;
    VantelPageHeader* header_;
    QPushButton* renameButton_;
    QPushButton* archiveButton_;
    StageMenu* stageMenu_ = nullptr;
    QLabel* deadline_;
    QPushButton* dueButton_;
    QPushButton* calendarButton_;
    QWidget* asks_;
    QScrollArea* scroll_;
    QVBoxLayout* sections_;
    ApprovalSection* approval_;
    ChecklistSection* checklist_;
    FieldsSection* fields_ = nullptr;
    PeopleSection* people_ = nullptr;
    TimelineView* timeline_;
    QFrame* duePopover_ = nullptr;
    QPointer<QDialog> fieldsDialog_;
    QCalendarWidget* dueCalendar_ = nullptr;
    QPushButton* dueClear_ = nullptr;
};

}  // namespace vantel
