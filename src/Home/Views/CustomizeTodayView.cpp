/*
 * Edits the Today page's sections and item limit through a checkable, draggable list and a combo
 * box. entries_ is the working copy, read from the settings once, when the view is built. Ticks,
 * drags, move() and restoreDefaults() each build a new vector and hand it to setEntries(), which
 * stores it and rebuilds the list from it. The filling_ flag keeps that rebuild from being taken
 * for user input. The limit takes its own path: the combo box writes it directly, and syncLimit()
 * shows the stored value.
 */
#include "Home/Views/CustomizeTodayView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Sidebar/HomeViewSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Holds the section's raw value on each row, so readListOrder() can identify a row without relying
// on its visible title.
constexpr int todaySectionRole = Qt::UserRole + 1;
// Label and stored limit, in the combo box's order. The 0 of "Everything" means no limit.
const std::array<std::pair<const char*, int>, 4> limits{
    {{"3 per section", 3}, {"5 per section", 5}, {"10 per section", 10}, {"Everything", 0}}};

}  // namespace

QString CustomizeTodayView::title(TodaySection section) {
    using C = TodaySection::Case;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a section without a title. A value outside the cases gets an empty string.
    switch (section.which) {
        case C::reminders:
            return QStringLiteral("Reminders");
        case C::due:
            return QStringLiteral("Due");
        case C::deadlines:
            return QStringLiteral("Deadlines This Week");
        case C::waitingLong:
            return QStringLiteral("Waiting Over a Week");
        case C::todos:
            return QStringLiteral("To-dos");
        case C::recentlyNoted:
            return QStringLiteral("Recently Noted");
        case C::pinned:
            return QStringLiteral("Pinned");
        case C::recentlyViewed:
            return QStringLiteral("Recently Viewed");
        case C::quiet:
            return QStringLiteral("Quiet for Two Weeks");
    }
    return {};
}

CustomizeTodayView::CustomizeTodayView(HomeViewSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("customizeToday"));
    setAccessibleName(QStringLiteral("Customize Today"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Customize Today"), this);
    heading->setFont(VantelStyle::font(VantelStyle::TextStyle::headline));
    column->addWidget(heading);
    auto* help = new QLabel(QStringLiteral("Tick what Today shows. Drag to reorder."), this);
    help->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    QPalette secondary = help->palette();
    secondary.setColor(QPalette::WindowText, KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
    help->setPalette(secondary);
    column->addWidget(help);

    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Today's sections"));
    list_->setFixedSize(listWidth, listHeight);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(list_);
    // Setting an item's flags, tick or data from code emits itemChanged too, hence the filling_
    // test.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_) return;
        setShown(list_->row(item), item->checkState() == Qt::Checked);
    });
    // A drag reorders the widget's rows; the new order is read back once the drop is done.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        // Waits for the event loop because readListOrder() may refill the list, which would clear
        // its rows while the move is still being carried out. With this as the context, the call
        // is dropped if the view is destroyed first.
        if (!filling_) QTimer::singleShot(0, this, [this] { readListOrder(); });
    });

    auto* limitRow = new QHBoxLayout;
    auto* showLabel = new QLabel(QStringLiteral("Show"), this);
    limitRow->addWidget(showLabel);
    limit_ = new QComboBox(this);
    limit_->setAccessibleName(QStringLiteral("Show"));
    showLabel->setBuddy(limit_);
    for (const auto& [text, value] : limits) limit_->addItem(QString::fromLatin1(text), value);
    limitRow->addWidget(limit_, 1);
    column->addLayout(limitRow);
    // activated fires for the user's choice only, not for setCurrentIndex(), so syncLimit() does
    // not write the setting back.
    connect(limit_, &QComboBox::activated, this,
            [this](int index) { settings_.setTodayItemsPerSection(limit_->itemData(index).toInt()); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    restore_ = new QPushButton(QStringLiteral("Restore Defaults"), this);
    buttons->addWidget(restore_);
    column->addLayout(buttons);
    connect(restore_, &QPushButton::clicked, this, &CustomizeTodayView::restoreDefaults);

    // Has to come after list_ and limit_ are created, since these two calls fill them.
    setEntries(TodaySection::decode(settings_.todaySectionsText()));
    syncLimit();
}

void CustomizeTodayView::setEntries(std::vector<TodaySection::Entry> entries) {
    entries_ = std::move(entries);
    settings_.setTodaySections(entries_);
    fill();
}

void CustomizeTodayView::fill() {
    // Each item joins list_ in its constructor, so the calls below already emit itemChanged.
    // Unguarded, they would reach setShown() with a half-built row, store its state and start
    // another fill.
    filling_ = true;
    list_->clear();
    for (const TodaySection::Entry& entry : entries_) {
        auto* item = new QListWidgetItem(title(entry.section), list_);
        // Without Qt::ItemIsDropEnabled a row cannot be dropped onto another one, only between
        // rows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(entry.shown ? Qt::Checked : Qt::Unchecked);
        item->setData(todaySectionRole, entry.section.rawValue());
    }
    filling_ = false;
}

// Rebuilds the entries from the rows as they now stand; the tick is read from the same row, so it
// travels with its section.
void CustomizeTodayView::readListOrder() {
    std::vector<TodaySection::Entry> order;
    for (int row = 0; row < list_->count(); ++row) {
        const auto section = TodaySection::fromRawValue(list_->item(row)->data(todaySectionRole).toString());
        if (!section) continue;
        order.push_back({*section, list_->item(row)->checkState() == Qt::Checked});
    }
    // A differing count means that some row was missing or unreadable, and storing that would lose
    // a section. An unchanged order is not written again.
    if (order.size() == entries_.size() && order != entries_) setEntries(std::move(order));
}

void CustomizeTodayView::setShown(int row, bool shown) {
    // QListWidget::row() gives -1 for an item that is not in the list, which ends here.
    if (row < 0 || row >= int(entries_.size())) return;
    std::vector<TodaySection::Entry> changed = entries_;
    changed[std::size_t(row)].shown = shown;
    setEntries(std::move(changed));
}

void CustomizeTodayView::move(int from, int to) {
    if (from < 0 || from >= int(entries_.size()) || to < 0 || to > int(entries_.size())) return;
    std::vector<TodaySection::Entry> changed = entries_;
    const TodaySection::Entry moving = changed[std::size_t(from)];
    changed.erase(changed.begin() + from);
    // `to` counts positions before the removal, so a downward move has to step back by one. In A B
    // C D E, moving 1 to 4 erases B and inserts it at 3: A C D B E. Moving 3 to 1 needs no
    // correction: A D B C E. A `to` equal to the size puts the row last.
    changed.insert(changed.begin() + (to > from ? to - 1 : to), moving);
    setEntries(std::move(changed));
}

void CustomizeTodayView::restoreDefaults() {
    setEntries(TodaySection::decode(QString()));
    // The same number that HomeViewSettings::todayItemsPerSection() falls back to; the two have to
    // stay equal.
    settings_.setTodayItemsPerSection(5);
    // The combo box does not follow the setting by itself.
    syncLimit();
}

void CustomizeTodayView::syncLimit() {
    // A stored value that is none of the choices shows no choice and keeps limiting Today.
    const int stored = settings_.todayItemsPerSection();
    // findData() gives -1 for a value not on offer, such as 7, and index -1 clears the selection.
    limit_->setCurrentIndex(limit_->findData(stored));
}

}  // namespace vantel
