/*
 * Draws a tracker menu button from the menu model and turns menu choices into moves or a new-item
 * sheet. The model's change signals lead to refresh(), which recomputes the face, while the menu
 * is rebuilt from commands() each time it is about to open. Choosing an item starts a coroutine
 * that reports back only on failure. Choosing to create one opens a sheet tracked by a guarded
 * pointer, so the button keeps at most one open and closes it on destruction.
 */
#include "Tracker/Views/TrackerMenuButton.h"

#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Tracker/Views/NewTrackerItemSheet.h"

#include <QDialog>
#include <QMenu>

namespace vantel {

namespace {

// Both pointers are copied into the coroutine and guarded: the button may be destroyed while the
// move is awaited, and then a failure goes unreported.
QCoro::Task<void> addTo(QPointer<TrackerMenuModel> model, QPointer<TrackerMenuButton> button, QUuid item) {
    if (!model) co_return;
    auto adding = model->add(item);
    const bool added = co_await adding;
    if (!added && button) Q_EMIT button->addFailed();
}

}  // namespace

TrackerMenuButton::TrackerMenuButton(TrackerMenuModel& model, bool labelled, Announcer& announcer,
                                     QWidget* parent)
    : VantelMenuButton(QString(), parent), model_(model), labelled_(labelled), announcer_(announcer) {
    menu_ = new QMenu(this);
    // Qt menus hide action tooltips by default; without this the text set in fill() would not
    // appear.
    menu_->setToolTipsVisible(true);
    setMenu(menu_);
    setShowsMenuIndicator(labelled_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(menu_, &QMenu::aboutToShow, this, &TrackerMenuButton::fill);
    connect(&model_, &TrackerMenuModel::targetsChanged, this, &TrackerMenuButton::refresh);
    connect(&model_, &TrackerMenuModel::currentItemChanged, this, &TrackerMenuButton::refresh);
    connect(&model_, &TrackerMenuModel::companyChanged, this, &TrackerMenuButton::refresh);
    refresh();
}

TrackerMenuButton::~TrackerMenuButton() {
    // The sheet may already be gone, which clears the pointer. Otherwise its enclosing window is
    // closed; a sheet that is its own window is left alone.
    if (naming_)
        if (QWidget* window = naming_->window(); window != naming_) window->close();
}

TrackerMenuButton::Face TrackerMenuButton::face() const {
    const auto& current = model_.currentItem();
    Face shown;
    shown.symbol = current ? QStringLiteral("square.stack.3d.up.fill") : QStringLiteral("square.stack.3d.up");
    shown.title = labelled_ ? (current ? current->role : QStringLiteral("Add to Tracker")) : QString();
    shown.tooltip = model_.menuTitle();
    shown.accessibleName =
        labelled_ ? (current ? current->role : QStringLiteral("Add to Tracker")) : model_.menuTitle();
    shown.accessibleValue =
        current ? QStringLiteral("In ") + current->role : QStringLiteral("Not in a tracker");
    return shown;
}

MenuCommands TrackerMenuButton::commands() {
    if (!model_.canFile()) return {MenuCommand::action(unfileableText(), {}).withEnabled(false)};
    QPointer<TrackerMenuModel> model(&model_);
    QPointer<TrackerMenuButton> self(this);
    // A null id stands for no current item, so no entry gets the checkmark.
    const QUuid current = model_.currentItem() ? model_.currentItem()->id : QUuid();
    MenuCommands menu;
    for (const TrackerMenuModel::Target& target : model_.targets()) {
        MenuCommands entries;
        for (const ApplicationSummary& item : target.items) {
            // The id is copied, as the model's targets may have changed by the time the entry is
            // chosen.
            auto entry =
                MenuCommand::action(item.role, [model, self, id = item.id] { addTo(model, self, id); });
            if (!current.isNull() && item.id == current)
                entry = std::move(entry).withSymbol(QStringLiteral("checkmark"));
            entries.push_back(std::move(entry));
        }
        if (!target.items.empty()) entries.push_back(MenuCommand::separator());
        entries.push_back(MenuCommand::action(QString::fromUtf8("New Item…"), [self, target] {
            if (self) self->startNaming(target);
        }));
        menu.push_back(
            MenuCommand::submenu(target.tracker.name, std::move(entries)).withEnabled(target.hasStages));
    }
    return menu;
}

void TrackerMenuButton::fill() {
    menu_->clear();
    const MenuCommands shown = commands();
    fillMenu(menu_, shown);
    // A tracker without stages explains itself on its disabled submenu.
    const QList<QAction*> actions = menu_->actions();
    // Pairs command i with action i, stopping at the shorter list.
    for (int i = 0; i < actions.size() && i < int(shown.size()); ++i)
        if (shown[std::size_t(i)].kind == MenuCommand::Kind::submenu && !shown[std::size_t(i)].enabled)
            actions[i]->setToolTip(noStagesText());
}

NewTrackerItemSheet* TrackerMenuButton::startNaming(const TrackerMenuModel::Target& target) {
    // While a sheet is open it is returned as it is, even when another target was asked for.
    if (naming_) return naming_;
    auto* sheet = new NewTrackerItemSheet(model_, target, announcer_);
    naming_ = sheet;
    QDialog* dialog = PresentedSheet::present(this, sheet);
    dialog->setWindowTitle(sheet->title());
    connect(sheet, &NewTrackerItemSheet::finished, dialog, &QDialog::close);
    return sheet;
}

void TrackerMenuButton::refresh() {
    const Face shown = face();
    setText(shown.title);
    setSymbol(shown.symbol);
    setToolTip(shown.tooltip);
    setAccessibleName(shown.accessibleName);
    setAccessibleDescription(shown.accessibleValue);
    setFade(opacity());
    updateGeometry();
}

}  // namespace vantel
