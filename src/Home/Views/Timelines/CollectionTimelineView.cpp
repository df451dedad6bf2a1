/*
 * Shows the emails of the selected list as a timeline whose header scrolls along with the rows.
 * What is shown comes from the model: three of its signals run reload, which makes title, count
 * and rows anew. The callbacks use only a row's id, so opening a row or asking for its menu looks
 * the record up again. Removing an entry is left to the model, and the page follows when a signal
 * runs reload.
 */
#include "Home/Views/Timelines/CollectionTimelineView.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Model/HomeModel.h"
#include "Home/Views/Timelines/TimelineRow.h"

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Gives a copy, or nothing when the id is no longer among the model's items; the callers then open
// nothing or offer an empty menu.
std::optional<ChainItemRecord> itemOf(const HomeModel& model, const QUuid& id) {
    for (const ChainItemRecord& item : model.collectionItems())
        if (item.id == id) return item;
    return std::nullopt;
}

}  // namespace

CollectionTimelineView::CollectionTimelineView(HomeModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The callbacks are handed to the timeline and test these weak pointers before each use, so a
    // call after the target is gone does nothing.
    const QPointer<HomeModel> weak(&model_);
    const QPointer<CollectionTimelineView> self(this);
    TimelineList::Host host;
    host.open = [weak](const TimelineRow& row) {
        if (!weak) return;
        if (const auto item = itemOf(*weak, row.id)) weak->openInMail(*item);
    };
    host.menu = [self](const TimelineRow& row) -> MenuCommands {
        if (!self) return {};
        const auto item = itemOf(self->model_, row.id);
        return item ? self->rowMenu(*item) : MenuCommands{};
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    top_ = new QWidget;
    auto* column = new QVBoxLayout(top_);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(0);
    header_ = new VantelPageHeader(QStringLiteral("List"), QString());
    column->addWidget(header_);
    divider_ = new QFrame;
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    column->addWidget(divider_);
    timeline_ = new TimelineList(std::move(host));
    timeline_->setSideInset(32);
    layout->addWidget(timeline_, 1);
    // The header and its hairline scroll with the rows.
    timeline_->setLead(top_, [this] { return header_->textColumn()->accessibleName(); });
    for (auto signal : {&HomeModel::collectionsChanged, &HomeModel::collectionItemsChanged,
                        &HomeModel::selectedCollectionChanged})
        connect(&model_, signal, this, &CollectionTimelineView::reload);
    reload();
}

// The divider is filled with its palette's Window colour, a fixed value, so a change of appearance
// has to be written into the palette again.
void CollectionTimelineView::restyle() {
    QPalette hairline = divider_->palette();
    hairline.setColor(QPalette::Window, KitEnvironment::color(this, VantelTheme::Token::hairline));
    divider_->setPalette(hairline);
}

void CollectionTimelineView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (KitEnvironment::isRestyleEvent(event->type())) restyle();
}

void CollectionTimelineView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
}

MenuCommands CollectionTimelineView::rowMenu(const ChainItemRecord& item) const {
    const QPointer<HomeModel> model(&model_);
    MenuCommands menu;
    menu.push_back(
        MenuCommand::action(QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [model, item] {
            if (model) model->openInMail(item);
        }));
    // Holds the list the entry belonged to when the menu was built, so a later change of selection
    // does not redirect the removal.
    menu.push_back(
        MenuCommand::action(QStringLiteral("Remove from List"), [model, id = item.id, list = item.chainID] {
            // The coroutine takes parameters instead of captures: they are copied into its frame,
            // while the closure object is gone once this statement ends and its captures would
            // dangle after co_await.
            [](QPointer<HomeModel> home, QUuid reference, QUuid collection) -> QCoro::Task<void> {
                if (!home) co_return;
                auto removing = home->removeFromCollection(reference, collection);
                co_await removing;
            }(model, id, list);
        }));
    return menu;
}

void CollectionTimelineView::reload() {
    const ChainRecord* shown = nullptr;
    for (const ChainRecord& list : model_.collections())
        if (model_.selectedCollection() && list.id == *model_.selectedCollection()) shown = &list;
    // Without a selected list the whole timeline is hidden, header included, so the old title can
    // stay as it is.
    timeline_->setVisible(shown);
    if (shown) {
        const int count = int(model_.collectionItems().size());
        header_->setTitle(shown->name);
        // One item gives "1 email", none "0 emails" and three "3 emails".
        header_->setSubtitle(QString::number(count) + QStringLiteral(" email") +
                             (count == 1 ? QString() : QStringLiteral("s")));
    }
    std::vector<TimelineRow> rows;
    for (const ChainItemRecord& item : model_.collectionItems()) {
        TimelineRow row;
        row.id = item.id;
        row.date = item.mailDate;
        row.title = item.title;
        row.note = item.notePreview;
        rows.push_back(std::move(row));
    }
    timeline_->setRows(std::move(rows));
    // Comes after the new title, as the lead's name is taken from the header.
    timeline_->refreshLead();
}

}  // namespace vantel
