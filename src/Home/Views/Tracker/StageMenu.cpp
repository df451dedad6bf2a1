/*
 * Shows an item's stage on a tool button that opens a menu for changing it. The face is drawn from
 * a stored copy of the item, once at construction and again on each setItem, and the button is
 * then fixed to the size of that face. The menu entries are worked out from the model whenever the
 * menu is about to show, so they need no refresh in between.
 */
#include "Home/Views/Tracker/StageMenu.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Home/Views/Tracker/StageChip.h"
#include "Tracker/InternshipsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace vantel {

StageMenu::StageMenu(InternshipsModel& model, const ApplicationSummary& item, QWidget* parent)
    : QToolButton(parent), model_(model), item_(item) {
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 0; } "
                       "QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* face = new QHBoxLayout(this);
    face->setContentsMargins(0, 0, 0, 0);
    face->setSpacing(4);
    chip_ = new StageChip(QString(), false, this);
    // Mouse events go to the button, which owns the menu, and not to the widget lying on top of
    // it.
    chip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* chevron = new QLabel(this);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setPixmap(
        SymbolIcon::pixmap(QStringLiteral("chevron.down"), 10,
                           VantelTheme::color(VantelTheme::Token::accent, VantelTheme::currentAppearance()),
                           devicePixelRatioF()));
    face->addWidget(chip_);
    face->addWidget(chevron);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(face->sizeHint());

    auto* menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillMenu(menu, commands());
    });
    setMenu(menu);
    showFace();
}

void StageMenu::setItem(const ApplicationSummary& item) {
    item_ = item;
    showFace();
}

void StageMenu::showFace() {
    const DisplayStage shown = StageChip::displayStage(model_, item_);
    const QString name = model_.stageName(shown);
    chip_->set(name, shown.isClosedOut());
    setAccessibleName(QStringLiteral("Stage: ") + name + QStringLiteral(". Change"));
    // The size was fixed for the previous stage name, so it has to be fixed again or a longer name
    // would not fit.
    if (layout()) setFixedSize(layout()->sizeHint());
}

MenuCommands StageMenu::commands() {
    MenuCommands list;
    // The returned entries may outlive this button or the model, so they hold guarded pointers and
    // their own copies of the item id and stage.
    const QPointer<InternshipsModel> model(&model_);
    for (const StageInfo& stage : model_.stages()) {
        auto entry = MenuCommand::action(stage.name, [model, id = item_.id, ref = stage.ref] {
            if (model) model->setStage(id, ref);
        });
        // Compares the stored stage, not the displayed one, so the checkmark can stand on a
        // different stage from the one the chip names.
        if (stage.ref == item_.stage) entry = std::move(entry).withSymbol(QStringLiteral("checkmark"));
        list.push_back(std::move(entry));
    }
    list.push_back(MenuCommand::separator());
    const QPointer<StageMenu> self(this);
    list.push_back(MenuCommand::action(QStringLiteral("New Stage…"), [self] {
        if (self) Q_EMIT self->addingStage();
    }));
    list.push_back(MenuCommand::action(QStringLiteral("Edit Stages…"), [self] {
        if (self) Q_EMIT self->editingStages();
    }));
    list.push_back(MenuCommand::action(QStringLiteral("Edit Fields…"), [self] {
        if (self) Q_EMIT self->editingFields();
    }));
    return list;
}

}  // namespace vantel
