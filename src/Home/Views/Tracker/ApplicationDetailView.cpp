/*
 * Lays out the header and body once in the constructor, then has rebuild() fill them from the
 * model's selected application. Nine model signals lead to rebuild(), which copies the selection
 * into shown_; the button handlers read that copy or ask the model for the selected id again.
 * Handlers that need words from the user go through prompting_ and treat a missing answer as a
 * cancel. They change the model and leave the widgets alone, so a result appears when the model
 * signals. The approval, checklist and timeline widgets live as long as the page, while the field
 * and people sections come and go with their data.
 */
#include "Home/Views/Tracker/ApplicationDetailView.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Views/Tracker/ApprovalSection.h"
#include "Home/Views/Tracker/ChecklistSection.h"
#include "Home/Views/Tracker/DeadlineText.h"
#include "Home/Views/Tracker/DoneOnlyDialog.h"
#include "Home/Views/Tracker/EditFieldsSheet.h"
#include "Home/Views/Tracker/EmailRow.h"
#include "Home/Views/Tracker/FieldDrafts.h"
#include "Home/Views/Tracker/FieldsSection.h"
#include "Home/Views/Tracker/PeopleSection.h"
#include "Home/Views/Tracker/StageMenu.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Tracker/InternshipsModel.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroTask>

namespace vantel {
namespace {

QFrame* hairline(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The colour is read once, when the line is made. HexArgb keeps the alpha channel, which a
    // plain colour name would drop.
    line->setStyleSheet(
        QStringLiteral("background: %1;")
            .arg(VantelTheme::color(VantelTheme::Token::hairline, VantelTheme::currentAppearance())
                     .name(QColor::HexArgb)));
    return line;
}

QPushButton* smallButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setAttribute(Qt::WA_MacSmallSize);
    QFont font = button->font();
    // Scales from the button's own font, so a 13 point font becomes 11.7.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    button->setFont(font);
    return button;
}

// Moves the selected item (read when the task starts) to a stage added by that name; a
// refused name leaves the item where it is.
QCoro::Task<void> addStageAndMove(QPointer<InternshipsModel> model, QString name) {
    // The task can outlive the page, so it takes the model as a QPointer and the name by value
    // instead of referring to the caller's objects.
    if (!model) co_return;
    // The id is copied before the first wait. If the user selects another item while the stage is
    // being added, the move still applies to the item that was selected at the start.
    const auto selected = model->selected();
    if (!selected) co_return;
    const auto stage = co_await model->addStage(name);
    // The model is tested again because it may have been destroyed while the task was suspended.
    if (!stage || !model) co_return;
    co_await model->setStage(*selected, *stage);
}

// Shows an instant as local time in the given zone. Anything finer than a millisecond is cut off,
// since QDateTime counts whole milliseconds.
QDateTime localOf(Clock::WallTime time, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

// None for a day the clock cannot hold.
std::optional<Clock::WallTime> onDay(const QDate& day, Clock::WallTime timeOf, const QTimeZone& zone) {
    // Keeps the local time of day and changes the date alone: a time of 17:30 on 3 May moved to 9
    // May gives 17:30 on 9 May in the same zone.
    return wallTimeOf(QDateTime(day, localOf(timeOf, zone).time(), zone));
}

// The day depends on the zone: 23:30 UTC on 1 May is already 2 May in a zone two hours ahead.
QDate dayOf(Clock::WallTime time, const QTimeZone& zone) {
    return localOf(time, zone).date();
}

// Holds the field sheet: Escape and the window's close button do nothing, so names
// typed and not yet saved are never dropped unseen; the sheet's Done closes it.
}  // namespace

ApplicationDetailView::ApplicationDetailView(InternshipsModel& model, Announcer& announcer,
                                             NamePrompting& prompting, Confirming& alerting,
                                             FieldDrafts* drafts, QWidget* parent)
    : QWidget(parent), model_(model), announcer_(announcer), prompting_(prompting), alerting_(alerting) {
    // Drafts made here are children of the page and die with it; drafts passed in stay the
    // caller's and must outlive the page, because the field section uses them until the destructor
    // has run.
    if (!drafts) ownDrafts_ = new FieldDrafts(this);
    drafts_ = drafts ? drafts : ownDrafts_;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Everything visible sits inside this one widget, so rebuild() can hide the whole page with a
    // single call when nothing is selected.
    content_ = new QWidget(this);
    root->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* headerBox = new QWidget(content_);
    auto* headerColumn = new QVBoxLayout(headerBox);
    headerColumn->setContentsMargins(32, 0, 32, 8);
    headerColumn->setSpacing(8);
    auto* trailing = new QWidget(headerBox);
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    renameButton_ = smallButton(QStringLiteral("Rename…"), trailing);
    archiveButton_ = smallButton(QStringLiteral("Archive"), trailing);
    trailingRow->addWidget(renameButton_);
    trailingRow->addWidget(archiveButton_);
    header_ = new VantelPageHeader(QString(), QString(), std::nullopt, trailing, headerBox);
    headerColumn->addWidget(header_);

    auto* stageRow = new QHBoxLayout;
    stageRow->setSpacing(8);
    // Starts with an empty summary, as the approval section does below; showHeader() hands over
    // the real item once there is one.
    stageMenu_ = new StageMenu(model_, ApplicationSummary{}, headerBox);
    deadline_ = new DeadlineText(headerBox);
    dueButton_ = smallButton(QStringLiteral("Set Due Date…"), headerBox);
    calendarButton_ = smallButton(QStringLiteral("Add to Calendar…"), headerBox);
    calendarButton_->setToolTip(QStringLiteral(
        "Calendar opens and asks which calendar to add the due date to. Adding it again updates it."));
    stageRow->addWidget(stageMenu_);
    stageRow->addWidget(deadline_);
    stageRow->addWidget(dueButton_);
    stageRow->addWidget(calendarButton_);
    stageRow->addStretch();
    headerColumn->addLayout(stageRow);
    asks_ = new QWidget(headerBox);
    auto* asksRow = new QHBoxLayout(asks_);
    asksRow->setContentsMargins(0, 0, 0, 0);
    asksRow->setSpacing(4);
    headerColumn->addWidget(asks_);
    column->addWidget(headerBox);
    column->addWidget(hairline(content_));

    // Body.
    scroll_ = new QScrollArea(content_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll_);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(32, 12, 32, 12);
    bodyColumn->setSpacing(0);
    // The order in this layout matters: approval is at index 0 and the checklist at 1, rebuild()
    // inserts the fields at 2, and showPeople() appends at the end. A new section placed before
    // the checklist must also shift that index.
    sections_ = new QVBoxLayout;
    sections_->setContentsMargins(0, 0, 0, 12);
    sections_->setSpacing(12);
    approval_ = new ApprovalSection(model_, ApplicationSummary{}, body);
    sections_->addWidget(approval_);
    checklist_ = new ChecklistSection(model_, prompting_, body);
    sections_->addWidget(checklist_);
    bodyColumn->addLayout(sections_);
    bodyColumn->addWidget(hairline(body));
    timeline_ = new TimelineView(model_, body);
    timeline_->split = [this](QUuid email) { split(email); };
    bodyColumn->addWidget(timeline_);
    // Takes up the spare height, so short content stays at the top of the scroll area.
    bodyColumn->addStretch();
    scroll_->setWidget(body);
    // The stretch factor gives the remaining height to the scroll area, while the header keeps its
    // own.
    column->addWidget(scroll_, 1);

    connect(renameButton_, &QPushButton::clicked, this, &ApplicationDetailView::rename);
    connect(archiveButton_, &QPushButton::clicked, this, &ApplicationDetailView::toggleArchive);
    connect(dueButton_, &QPushButton::clicked, this, &ApplicationDetailView::openDuePopover);
    // The hand-off takes a list, and here it holds the one shown item. Without a current tracker
    // the name falls back to "Applications".
    connect(calendarButton_, &QPushButton::clicked, this, [this] {
        if (!shown_ || !offerCalendar) return;
        const auto tracker = model_.tracker();
        offerCalendar({*shown_}, tracker ? tracker->name : QStringLiteral("Applications"),
                      model_.fieldDates());
    });
    connect(approval_, &ApprovalSection::sendingBack, this, &ApplicationDetailView::sendBack);
    connect(stageMenu_, &StageMenu::addingStage, this, &ApplicationDetailView::addStage);
    connect(stageMenu_, &StageMenu::editingStages, this, &ApplicationDetailView::editingStages);
    connect(stageMenu_, &StageMenu::editingFields, this, &ApplicationDetailView::editFields);

    // The loop compiles because these signals share one type, without arguments. A signal with
    // parameters has to be connected separately.
    for (auto signal : {&InternshipsModel::selectedChanged, &InternshipsModel::unfilteredChanged,
                        &InternshipsModel::emailsChanged, &InternshipsModel::historyChanged,
                        &InternshipsModel::fieldsChanged, &InternshipsModel::peopleChanged,
                        &InternshipsModel::stagesChanged, &InternshipsModel::trackersChanged,
                        &InternshipsModel::trackerIDChanged})
        connect(&model_, signal, this, &ApplicationDetailView::rebuild);
    // Has to come last, because it uses the widgets and layouts created above.
    rebuild();
}

// The order of destruction matters. Drafts owned by the page are its child, created before the
// field section, so leaving both to Qt's own clean-up could destroy the drafts first.
ApplicationDetailView::~ApplicationDetailView() {
    // The field section saves what is still typed while the drafts are alive.
    delete fields_;
    fields_ = nullptr;
}

// Brings the page in line with the model. It runs after each connected signal, often with the same
// item as before, so its steps must bear repeating.
void ApplicationDetailView::rebuild() {
    const auto item = model_.selectedApplication();
    shown_ = item;
    content_->setVisible(item.has_value());
    // With no selection the widgets keep their old contents, but they are hidden and shown_ is
    // already empty, which is what the handlers test.
    if (!item) return;
    showHeader(*item);
    // The field section exists only while the model has fields. An existing one is given the new
    // item instead of being replaced, so it isn't torn down on each model signal.
    if (!model_.fields().empty()) {
        if (!fields_) {
            // The checklist's parent is the scrolling body, which has no member of its own.
            fields_ = new FieldsSection(model_, *drafts_, announcer_, item->id, checklist_->parentWidget());
            sections_->insertWidget(2, fields_);
        } else {
            fields_->setItem(item->id);
        }
    } else if (fields_) {
        delete fields_;
        fields_ = nullptr;
    }
    approval_->setItem(*item);
    showPeople();
    timeline_->setItem(*item);
    // Comes after setItem(), so the reload runs with the new item in place.
    timeline_->reload();
}

// The wording follows the kind of tracker, so the name word is looked up on each call and not
// fixed in the constructor.
void ApplicationDetailView::showHeader(const ApplicationSummary& item) {
    const bool internships = model_.isInternships();
    const QString nameWord = TrackerItemWords::nameWord(internships).toLower();
    header_->setEyebrow(item.companyName);
    header_->setTitle(item.role);
    renameButton_->setToolTip(QStringLiteral("Rename ") + nameWord);
    renameButton_->setAccessibleName(QStringLiteral("Rename ") + nameWord);
    const bool archived = item.archivedAt.has_value();
    archiveButton_->setText(archived ? QStringLiteral("Unarchive") : QStringLiteral("Archive"));
    archiveButton_->setToolTip(
        archived ? QStringLiteral("Put it back in the list")
                 : QStringLiteral(
                       "Hide it from the list, the board and Today. It stays in backups and Show Archived."));
    stageMenu_->setItem(item);
    // The member is declared as a QLabel, but the constructor makes a DeadlineText. The cast is
    // valid only as long as that stays so.
    static_cast<DeadlineText*>(deadline_)->setState(model_.deadlineState(item), model_.zone, model_.locale);
    dueButton_->setText(TrackerItemWords::dueButtonTitle(item));
    // Depends on the date fields as well as the item, so a change of fields alone can show or hide
    // the button.
    calendarButton_->setVisible(TrackerItemWords::offersCalendar(item, model_.fieldDates()));
    showAsks(item.asks);
}

void ApplicationDetailView::showAsks(const QStringList& asks) {
    auto* row = static_cast<QHBoxLayout*>(asks_->layout());
    // Empties the row before refilling it. Deleting a layout item does not delete its widget, so
    // both are deleted; the trailing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* old = row->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    // A hidden row takes no space in the header column, so an item without asks leaves no gap
    // under the stage row.
    asks_->setVisible(!asks.isEmpty());
    if (asks.isEmpty()) return;
    const auto appearance = VantelTheme::currentAppearance();
    for (const QString& ask : asks) {
        auto* chip = new QLabel(ask, asks_);
        chip->setFont(VantelStyle::font(VantelStyle::TextStyle::caption));
        chip->setStyleSheet(
            QStringLiteral(
                "QLabel { border: 1px solid %1; border-radius: 8px; padding: 2px 8px; color: %2; }")
                .arg(VantelTheme::color(VantelTheme::Token::hairline, appearance).name(QColor::HexArgb),
                     VantelTheme::color(VantelTheme::Token::ink, appearance).name()));
        chip->setAccessibleName(QString());
        row->addWidget(chip);
    }
    row->addStretch();
    asks_->setAccessibleName(TrackerItemWords::asksLabel(asks));
}

// Builds the section anew each time, so it always holds the current people. With no senders there
// is no section at all. It is appended after rebuild() has dealt with the fields, which keeps it
// last.
void ApplicationDetailView::showPeople() {
    delete people_;
    people_ = nullptr;
    if (model_.people().senders < 1) return;
    people_ = new PeopleSection(model_.people(), checklist_->parentWidget());
    sections_->addWidget(people_);
}

// Prompts with the current role filled in. The answer goes to askToRename(), which handles a clash
// with another item.
void ApplicationDetailView::rename() {
    if (!shown_) return;
    const bool internships = model_.isInternships();
    const QString word = TrackerItemWords::nameWord(internships);
    const auto role = prompting_.prompt(this, {QStringLiteral("Rename ") + word.toLower(), QString(), word,
                                               shown_->role, QStringLiteral("Rename")});
    if (!role) return;
    askToRename(*shown_, *role);
}

// A rename onto another item's role merges the two: the user sees what moves where
// and may back out, in which case nothing is renamed.
void ApplicationDetailView::askToRename(ApplicationSummary item, QString role) {
    // The id to rename comes from the model's selection at this moment; the passed item serves
    // only as a fallback for the wording below.
    const auto selected = model_.selected();
    if (!selected) return;
    if (const auto target = model_.mergeTarget(*selected, role)) {
        // Prefers the model's present version of the item, so that the merge text describes
        // current data.
        const auto source = model_.selectedApplication().value_or(item);
        const bool confirmed =
            alerting_.confirm(this, {TrackerItemWords::mergeTitle(source, *target),
                                     TrackerItemWords::mergeMessage(source, *target, model_.isInternships()),
                                     QStringLiteral("Merge"), false});
        if (!confirmed) return;
    }
    // The same call serves a plain rename and a confirmed merge; the confirmation above is the
    // only difference between them here.
    model_.renameRole(*selected, role);
}

void ApplicationDetailView::addStage() {
    const QString kind = TrackerItemWords::kindWord(model_.isInternships());
    const auto name =
        prompting_.prompt(this, {QStringLiteral("New stage"),
                                 QStringLiteral("This ") + kind + QStringLiteral(" moves to the new stage."),
                                 QStringLiteral("Name"), newStage_, QStringLiteral("Add")});
    if (!name) return;
    // Stored before the model has answered, so a refused name is offered again for correction.
    // Cancelling the prompt leaves the earlier name in place.
    newStage_ = *name;
    // Nothing waits for the task: the handler returns and the move follows once the stage has been
    // added.
    addStageAndMove(QPointer<InternshipsModel>(&model_), *name);
}

// Works from the email's id, which the timeline passes in, and so needs no shown item. Cancelling
// creates nothing.
void ApplicationDetailView::split(const QUuid& email) {
    const bool internships = model_.isInternships();
    const QString kind = TrackerItemWords::kindWord(internships);
    const auto role = prompting_.prompt(
        this, {QStringLiteral("New ") + kind,
               QStringLiteral("The email moves to a new ") + kind + QStringLiteral(" at the same company."),
               TrackerItemWords::nameWord(internships), QString(), QStringLiteral("Create")});
    if (!role) return;
    model_.newApplication(email, *role);
}

// Decides from the same archivedAt value that gave the button its text, so "Unarchive" leads to
// unarchive().
void ApplicationDetailView::toggleArchive() {
    if (!shown_) return;
    if (shown_->archivedAt)
        model_.unarchive(shown_->id);
    else
        model_.archive(shown_->id);
}

void ApplicationDetailView::sendBack() {
    const auto note =
        prompting_.prompt(this, {QStringLiteral("Send back?"),
                                 QStringLiteral("It stays at its stage. Your note is shared with the team."),
                                 QStringLiteral("Note (optional)"), QString(), QStringLiteral("Send Back")});
    // Only a missing answer cancels. An empty note is still an answer and is sent on.
    if (!note) return;
    const auto selected = model_.selected();
    if (selected) model_.decide(*selected, false, *note);
}

void ApplicationDetailView::editFields() {
    // The QPointer turns null when the dialog is deleted, so this blocks a second sheet while one
    // exists and lets a later call open a new one.
    if (fieldsDialog_) return;
    auto* dialog = new DoneOnlyDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* sheet = new EditFieldsSheet(model_, alerting_, announcer_, dialog);
    dialog->setWindowTitle(sheet->title());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    connect(sheet, &EditFieldsSheet::finished, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // Lets the dialog end through the sheet's own done(). The sheet is the dialog's child, so the
    // captured pointer lasts as long as the dialog does. The sheet's finished signal then accepts
    // the dialog.
    dialog->finish = [sheet] { sheet->done(); };
    fieldsDialog_ = dialog;
    // Returns at once; the sheet stays open, modal to its window.
    dialog->open();
}

void ApplicationDetailView::openDuePopover() {
    if (!shown_) return;
    // Built on first use and kept. What depends on the item, zone or locale is set below on each
    // opening.
    if (!duePopover_) {
        duePopover_ = new QFrame(this, Qt::Popup);
        duePopover_->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(duePopover_);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        dueCalendar_ = new QCalendarWidget(duePopover_);
        dueCalendar_->setAccessibleName(QStringLiteral("Due"));
        dueCalendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        column->addWidget(dueCalendar_);
        QDialogButtonBox* row = SheetButtons::row(duePopover_);
        dueClear_ = SheetButtons::addSecondary(row, QStringLiteral("Clear"));
        QPushButton* set = row->addButton(QStringLiteral("Set"), QDialogButtonBox::AcceptRole);
        set->setDefault(true);
        column->addWidget(row);
        connect(dueClear_, &QPushButton::clicked, this, [this] { setDue(std::nullopt); });
        connect(set, &QPushButton::clicked, this, [this] { setDue(dueCalendar_->selectedDate()); });
        // Activated means a double-click or Enter on a day, which sets the date without the Set
        // button.
        connect(dueCalendar_, &QCalendarWidget::activated, this, [this](QDate day) { setDue(day); });
    }
    // Only whole days the clock holds can be picked.
    dueCalendar_->setDateRange(dayOf(Clock::WallTime::min(), model_.zone).addDays(1),
                               dayOf(Clock::WallTime::max(), model_.zone).addDays(-1));
    // Without a due date the calendar opens on today, as the model's clock and zone see it. The
    // range is set first, so that the day is chosen within the current limits.
    const Clock::WallTime due = shown_->deadline.value_or(model_.now());
    dueCalendar_->setSelectedDate(dayOf(due, model_.zone));
    dueCalendar_->setFirstDayOfWeek(model_.locale.firstDayOfWeek());
    dueClear_->setVisible(shown_->deadline.has_value());
    // Measured after Clear is shown or hidden, so the frame fits the buttons it has now.
    duePopover_->adjustSize();
    // A popup is a window of its own, so it needs screen coordinates; this puts it under the
    // button's lower left corner.
    duePopover_->move(dueButton_->mapToGlobal(QPoint(0, dueButton_->height())));
    duePopover_->show();
    dueCalendar_->setFocus();
}

// All the ways out of the popover that change the date end here. It can also be called without the
// popover ever having been opened.
void ApplicationDetailView::setDue(std::optional<QDate> day) {
    if (duePopover_) duePopover_->hide();
    if (!shown_) return;
    if (!day) {
        model_.setDeadline(shown_->id, std::nullopt);
        return;
    }
    // Picking a day keeps the time of day: a deadline of 3 May 17:00 moved to 9 May stays at
    // 17:00. With no deadline yet, the current time of day is used.
    const Clock::WallTime timeOf = shown_->deadline.value_or(model_.now());
    // If the clock cannot hold the result, the old deadline stays untouched.
    if (const auto due = onDay(*day, timeOf, model_.zone)) model_.setDeadline(shown_->id, *due);
}

}  // namespace vantel
