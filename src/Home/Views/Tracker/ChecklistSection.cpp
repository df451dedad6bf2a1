/*
 * Shows the model's checklist as tick boxes and passes the user's changes back to the model. The
 * boxes are made from scratch in rebuild(), which runs at construction and on each
 * checklistChanged; ticking, renaming, deleting and adding only send a request. commands() is the
 * single source of a step's actions, used for both the context menu and the spoken description.
 */
#include "Home/Views/Tracker/ChecklistSection.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/NamePrompting.h"
#include "Home/Views/Tracker/SectionKit.h"
#include "Home/Views/Tracker/TrackerItemWords.h"
#include "Tracker/InternshipsModel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoroTask>

namespace vantel {
namespace {

// The typed text stays unless the step went in and the field still holds what was sent:
// anything typed meanwhile is the user's next step.
QCoro::Task<void> addStep(QPointer<InternshipsModel> model, QPointer<QLineEdit> field, QString text) {
    // The coroutine takes its arguments by value, so they outlive the caller during the wait. The
    // model is used only before the first suspension, when submit() has just passed a live one;
    // the field may be gone afterwards and is checked.
    const bool added = co_await model->addChecklistEntry(text);
    if (added && field && field->text() == text) field->clear();
}

}  // namespace

ChecklistSection::ChecklistSection(InternshipsModel& model, NamePrompting& prompting, QWidget* parent)
    : QWidget(parent), model_(model), prompting_(prompting) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    heading_ = sectionHeading(QStringLiteral("Checklist"), this);
    column->addWidget(heading_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    column->addLayout(rows_);
    add_ = new QLineEdit(this);
    add_->setPlaceholderText(QStringLiteral("Add a step…"));
    add_->setAccessibleName(QStringLiteral("Add a step"));
    column->addWidget(add_);
    connect(add_, &QLineEdit::returnPressed, this, &ChecklistSection::submit);
    connect(&model_, &InternshipsModel::checklistChanged, this, &ChecklistSection::rebuild);
    rebuild();
}

// The returned task is dropped on purpose of flow: a QCoro task starts at once and runs on without
// being awaited.
void ChecklistSection::submit() {
    addStep(QPointer<InternshipsModel>(&model_), QPointer<QLineEdit>(add_), add_->text());
}

// The commands can outlive this widget, so they hold guarded pointers and a copy of the step or
// its id, and do nothing once their target is gone.
MenuCommands ChecklistSection::commands(const ChecklistEntry& step) {
    const QPointer<ChecklistSection> self(this);
    const QPointer<InternshipsModel> model(&model_);
    return {MenuCommand::action(QStringLiteral("Rename…"),
                                [self, step] {
                                    if (self) self->rename(step);
                                }),
            MenuCommand::action(
                QStringLiteral("Delete"),
                [model, id = step.id] {
                    if (model) model->deleteChecklistEntry(id);
                },
                MenuCommand::Role::destructive)};
}

void ChecklistSection::rename(const ChecklistEntry& step) {
    // The prompt starts with the step's current text. No value means the user gave no new name,
    // and the model is not asked.
    const auto text = prompting_.prompt(this, {QStringLiteral("Rename step"), QString(),
                                               QStringLiteral("Step"), step.text, QStringLiteral("Rename")});
    if (text) model_.renameChecklistEntry(step.id, *text);
}

void ChecklistSection::rebuild() {
    // Deletion waits for the event loop, because a rebuild may come while one of these boxes is
    // still inside its own click or menu handler. boxes_ is emptied at once, so boxes() lists only
    // the new ones.
    for (QCheckBox* box : boxes_) box->deleteLater();
    boxes_.clear();
    const auto& steps = model_.checklist();
    setSectionHeading(heading_, TrackerItemWords::checklistHeading(steps));
    const auto appearance = VantelTheme::currentAppearance();
    for (const ChecklistEntry& step : steps) {
        auto* box = new QCheckBox(step.text, this);
        box->setChecked(step.done);
        QFont font = box->font();
        font.setStrikeOut(step.done);
        box->setFont(font);
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, VantelTheme::color(step.done ? VantelTheme::Token::inkSecondary
                                                                            : VantelTheme::Token::ink,
                                                                  appearance));
        box->setPalette(palette);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        const QPointer<InternshipsModel> model(&model_);
        // clicked comes from the user only, unlike toggled, so neither the setChecked above nor
        // the one in this handler sends a request. For a step that is not done, a click gives on =
        // true, the box goes back to unticked, and the model is asked for true.
        connect(box, &QCheckBox::clicked, this, [model, box, step](bool on) {
            // The box shows the stored state until the model's reload says otherwise.
            box->setChecked(step.done);
            if (model) model->setChecklistEntry(step.id, on);
        });
        connect(box, &QWidget::customContextMenuRequested, this, [this, box, step](const QPoint& at) {
            QMenu menu(box);
            fillMenu(&menu, commands(step));
            menu.exec(box->mapToGlobal(at));
        });
        QStringList actions;
        for (const auto& action : accessibilityActions(commands(step))) actions << action.name;
        // The actions are joined for the description, with the ellipsis character (U+2026) taken
        // out: “Rename…” is described as “Rename”.
        box->setAccessibleDescription(actions.join(QStringLiteral(", ")).remove(QChar(0x2026)));
        rows_->addWidget(box);
        boxes_.push_back(box);
    }
}

}  // namespace vantel
