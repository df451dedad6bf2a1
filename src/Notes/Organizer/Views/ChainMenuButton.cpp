/*
 * Keeps a menu button in step with a MessageOrganizerModel. The model holds the lists and
 * memberships and the button keeps no copy, so refresh reads them again on stateChanged and
 * subjectChanged, and menuEntries builds the menu afresh whenever it is about to show. Picking a
 * list calls back into the model, whose next signal updates the label. Creating a list goes
 * through a prompt instead: its submit runs createChain, which turns the model's outcome into a
 * close or a notice.
 */
#include "Notes/Organizer/Views/ChainMenuButton.h"

#include "Notes/Models/MessageOrganizerModel.h"
#include "Notes/Organizer/Views/NamePromptView.h"
#include "Notes/Organizer/Views/PresentedSheet.h"

#include <QDialog>
#include <QMenu>

namespace vantel {

namespace {

// A free coroutine, so that nothing it needs lives in the prompt that may close meanwhile.
QCoro::Task<std::optional<OrganizerNotice>> createChain(QPointer<MessageOrganizerModel> model, QString name) {
    if (!model) co_return OrganizerNotice::failure;
    const auto outcome = co_await model->createChainAndAdd(std::move(name));
    // Once the list exists the prompt closes; a failed second step shows in the window.
    if (outcome.created) co_return std::nullopt;
    // The model may have gone during the await, so the pointer is tested again before its notice
    // is read. An empty result would tell the prompt that all went well, so a missing notice
    // becomes failure.
    if (!model) co_return OrganizerNotice::failure;
    co_return model->notice().value_or(OrganizerNotice::failure);
}

}  // namespace

ChainMenuButton::ChainMenuButton(MessageOrganizerModel& model, bool labelled, Announcer& announcer,
                                 QWidget* parent)
    : VantelMenuButton(QString(), parent), model_(model), labelled_(labelled), announcer_(announcer) {
    menu_ = new QMenu(this);
    setMenu(menu_);
    setShowsMenuIndicator(labelled_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(*menu_, menuEntries()); });
    connect(&model_, &MessageOrganizerModel::stateChanged, this, &ChainMenuButton::refresh);
    connect(&model_, &MessageOrganizerModel::subjectChanged, this, &ChainMenuButton::refresh);
    refresh();
}

QString ChainMenuButton::countText(int count) {
    if (count == 0) return QStringLiteral("Add to List");
    if (count == 1) return QStringLiteral("In 1 list");
    return QStringLiteral("In %1 lists").arg(count);
}

bool ChainMenuButton::isAvailable() const {
    return model_.hasStore() && model_.subject().isAvailable();
}

QString ChainMenuButton::reasonText() const {
    return model_.disabledReason().value_or(QStringLiteral("Lists aren't available."));
}

std::vector<MenuEntry> ChainMenuButton::menuEntries() const {
    if (!isAvailable()) return {MenuEntry::disabled(reasonText())};
    // The actions may run after the model or this button has gone, so they hold QPointers and
    // copies of the records, and do nothing once the pointer is null.
    QPointer<MessageOrganizerModel> model(&model_);
    std::vector<MenuEntry> entries;
    for (const ChainRecord& chain : model_.suggested())
        entries.push_back(MenuEntry::item(
            QStringLiteral("Suggested: add to \u201C%1\u201D").arg(chain.name),
            [model, chain] {
                if (model) model->add(chain);
            },
            QStringLiteral("sparkle.magnifyingglass")));
    if (!model_.suggested().empty()) entries.push_back(MenuEntry::divider());
    for (const ChainRecord& chain : model_.chains())
        entries.push_back(MenuEntry::toggle(chain.name, model_.memberOf().contains(chain.id), [model, chain] {
            if (model) model->toggle(chain);
        }));
    if (model_.chains().empty())
        entries.push_back(MenuEntry::disabled(QStringLiteral("You have no lists yet")));
    entries.push_back(MenuEntry::divider());
    // Building the entries is const but startCreating is not; the cast only serves the guarded
    // pointer that the action uses later.
    QPointer<ChainMenuButton> self(const_cast<ChainMenuButton*>(this));
    entries.push_back(MenuEntry::item(QStringLiteral("New List\u2026"), [self] {
        if (self) self->startCreating();
    }));
    std::vector<MenuEntry> removals;
    for (const ChainRecord& chain : model_.memberChains())
        removals.push_back(MenuEntry::item(chain.name, [model, chain] {
            if (model) model->remove(chain);
        }));
    if (!removals.empty())
        entries.push_back(MenuEntry::submenu(QStringLiteral("Remove from\u2026"), removals));
    return entries;
}

double ChainMenuButton::opacity() const {
    return isAvailable() ? 1.0 : 0.5;
}

// Empty for an available button with a label, as its name already gives the count; refresh then
// falls back to hint(). Without a label, 0 lists give "Not in a list" and 2 give "In 2 lists".
QString ChainMenuButton::accessibleValue() const {
    if (!isAvailable()) return QStringLiteral("Unavailable. ") + model_.disabledReason().value_or(QString());
    if (labelled_) return {};
    const int count = static_cast<int>(model_.memberOf().size());
    return count == 0 ? QStringLiteral("Not in a list") : countText(count);
}

void ChainMenuButton::startCreating() {
    // One prompt at a time. prompt_ is a QPointer, so it becomes null by itself when the closed
    // dialog deletes the prompt, and a new one can open.
    if (prompt_) return;
    QPointer<MessageOrganizerModel> model(&model_);
    auto* prompt = new NamePromptView(
        QStringLiteral("New list"), QStringLiteral("List name"), QStringLiteral("Create and Add"),
        NamePromptView::Kind::name, QString(),
        [model](QString name) { return createChain(model, std::move(name)); }, announcer_);
    prompt_ = prompt;
    QDialog* dialog = PresentedSheet::present(this, prompt);
    connect(prompt, &NamePromptView::finished, dialog, &QDialog::close);
}

void ChainMenuButton::refresh() {
    const int count = static_cast<int>(model_.memberOf().size());
    const QString symbol = count > 0 ? QStringLiteral("link.circle.fill") : QStringLiteral("link");
    setText(labelled_ ? countText(count) : QString());
    setSymbol(symbol);
    setAccessibleName(labelled_ ? countText(count) : QStringLiteral("Lists"));
    const QString value = accessibleValue();
    setAccessibleDescription(value.isEmpty() ? hint() : value);
    setToolTip(isAvailable() ? QStringLiteral("Add this message to a list") : reasonText());
    setFade(opacity());
    updateGeometry();
}

}  // namespace vantel
