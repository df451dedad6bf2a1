/*
 * Shows the home models as a grid of place tiles above a tree of sections and rows, with a "New…"
 * menu at the foot. Changes in the models, settings or preferences are gathered into one
 * rebuild(), which derives sections_ and tiles_ and refills the tree; its items carry indexes back
 * into sections_. Clicks and drops write to the models or settings, and the view follows at the
 * next rebuild, while syncing_ marks tree changes made by the code itself. Dialogs work from state
 * too: present() opens what presentation_ or the model asks for, and the state is cleared once it
 * is dealt with.
 */
#include "Home/Views/HomeSidebar.h"

#include "Home/Views/Tracker/TrackerNameSheet.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/TagColor.h"
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/FileChoosing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/MenuAccessibility.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/SystemAlerting.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/EditSidebarView.h"
#include "Home/Views/Emails/NewCollectionAlert.h"
#include "Home/Views/HomePlaceTile.h"
#include "Home/Views/HomeSidebarAccessible.h"
#include "Home/Views/Tracker/EditFieldsSheet.h"
#include "Home/Views/Tracker/EditStagesSheet.h"
#include "Home/Views/Tracker/TrackerCalendarOffer.h"
#include "Home/Views/Tracker/TrackerNameSheet.h"
#include "Home/Views/TrackerCSVFlow.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerNotice.h"
#include "Tracker/InternshipsModel.h"

#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

enum Role {
    kindRole = Qt::UserRole + 1,  // ItemKind
    // This index and the next hold only for the sections_ of the same rebuild; rowAt() checks
    // their range before using them.
    sectionRole,                  // index into sections_
    rowRole,                      // index into the section's rows
    symbolRole,
    badgeRole,
    // Set on tag rows alone. An empty string means a tag without a colour, while an invalid value
    // means the row is no tag, and paint() tells the two apart.
    tagColorRole,
    // True on a header that can fold; it decides the chevron, the click and whether a collapse is
    // kept or undone.
    collapsibleRole,
};

enum class ItemKind { tiles, header, row };

constexpr int rowHeight = 28;
constexpr int headerHeight = 28;
constexpr int tileInsetTop = 4, tileInsetSide = 4, tileInsetBottom = 8;

// Sections other than the three named here take the companies colour, so a new kind of tile gets a
// colour without a change here.
QColor tileColour(HomeModel::Section section) {
    switch (section) {
        case HomeModel::Section::today:
            return VantelStyle::placeToday();
        case HomeModel::Section::waiting:
            return VantelStyle::placeWaiting();
        case HomeModel::Section::pinned:
            return VantelStyle::placePinned();
        default:
            return VantelStyle::placeCompanies();
    }
}

class SidebarDelegate final : public QStyledItemDelegate {
public:
    // The height comes through a callback because the tile grid is replaced at each rebuild, so a
    // stored height or grid pointer would go stale.
    SidebarDelegate(QTreeView* view, std::function<int()> tileHeight)
        : QStyledItemDelegate(view), view_(view), tileHeight_(std::move(tileHeight)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        switch (ItemKind(index.data(kindRole).toInt())) {
            case ItemKind::tiles:
                return {option.rect.width(), tileHeight_() + tileInsetTop + tileInsetBottom};
            case ItemKind::header:
                return {option.rect.width(), headerHeight};
            case ItemKind::row:
                break;
        }
        return {option.rect.width(), rowHeight};
    }

    // Draws headers and rows entirely by itself, without the base class, so selection, badge and
    // elision must all be handled here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = view_->viewport();
        const ItemKind kind = ItemKind(index.data(kindRole).toInt());
        // Returns before painter->save(), so save and restore stay paired. The tiles are real
        // widgets and need no drawing here.
        if (kind == ItemKind::tiles) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Rows of the list start flush with the tiles, whatever the tree's indentation.
        QRect rect = option.rect;
        // With the right edge set below, this leaves 8 pixels free on each side of the viewport,
        // for the selection shape as well as for the texts.
        rect.setLeft(8);
        rect.setRight(view_->viewport()->width() - 8);
        if (kind == ItemKind::header) {
            QFont font = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(KitEnvironment::color(widget, VantelTheme::Token::inkSecondary));
            // The text area starts 8 pixels lower, so a 28-pixel header has its title centred in
            // the bottom 20 pixels, nearer to its own rows than to the section above.
            QRect text = rect.adjusted(4, 8, 0, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
            if (index.data(collapsibleRole).toBool()) {
                // The chevron follows the tree's real state, not the setting, so it matches what
                // is open at the time of painting.
                const bool open = view_->isExpanded(index);
                const QPixmap chevron = SymbolIcon::pixmap(
                    open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10,
                    KitEnvironment::color(widget, VantelTheme::Token::inkSecondary),
                    widget->devicePixelRatioF());
                painter->drawPixmap(QRect(rect.right() - 14, text.center().y() - 5, 10, 10), chevron);
            }
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = view_->hasFocus();
        if (selected) {
            painter->setPen(Qt::NoPen);
            // A focused list gets the solid accent fill, an unfocused one a 16 percent tint. The
            // texts must switch with it, which is what prominent does below.
            painter->setBrush(focused ? KitEnvironment::color(widget, VantelTheme::Token::accentFill)
                                      : KitEnvironment::color(widget, VantelTheme::Token::accent, 0.16));
            painter->drawRoundedRect(QRectF(rect).adjusted(0, 1, 0, -1), 6, 6);
        }
        const bool prominent = selected && focused;
        QColor tint = prominent ? VantelStyle::onAccentFill()
                                : KitEnvironment::color(widget, VantelTheme::Token::inkSecondary);
        const QVariant tagColour = index.data(tagColorRole);
        // A tag's own colour replaces the tint even on a selected, focused row. An empty string is
        // passed on as "no colour", and tagDisplayColor picks what to show for it.
        if (tagColour.isValid())
            tint = tagDisplayColor(
                tagColour.toString().isEmpty() ? std::nullopt : std::optional<QString>(tagColour.toString()),
                KitEnvironment::appearance(widget));
        const QPixmap icon =
            SymbolIcon::pixmap(index.data(symbolRole).toString(), 16, tint, widget->devicePixelRatioF());
        painter->drawPixmap(QRect(rect.left() + 6, rect.center().y() - 8, 16, 16), icon);
        const QFont font = VantelStyle::font(VantelStyle::TextStyle::body);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        const int badge = index.data(badgeRole).toInt();
        // The title gets what the badge leaves. In a viewport 300 wide the row spans 8 to 292, so
        // right starts at 284; a badge 14 wide takes 270 to 284 and moves right to 262. The title
        // then starts at 38 and is 262 - 8 - 30 = 224 wide.
        int right = rect.right() - 8;
        // A badge of 0 is not drawn and takes no room from the title.
        if (badge > 0) {
            const QString text = QString::number(badge);
            painter->setPen(prominent ? VantelStyle::onAccentFill()
                                      : KitEnvironment::color(widget, VantelTheme::Token::inkSecondary));
            const int width = metrics.horizontalAdvance(text);
            painter->drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter, text);
            right -= width + 8;
        }
        painter->setPen(prominent ? VantelStyle::onAccentFill()
                                  : KitEnvironment::color(widget, VantelTheme::Token::ink));
        // The 30 pixels hold the 6-pixel inset, the 16-pixel icon and a gap of 8. The width is
        // kept from going negative when the sidebar is very narrow.
        const QRect title(rect.left() + 30, rect.top(), std::max(0, right - rect.left() - 30), rect.height());
        painter->drawText(
            title, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
        painter->restore();
    }

private:
    QTreeView* view_;
    std::function<int()> tileHeight_;
};

}  // namespace

// ---- The list: drags stay inside their section ----

std::optional<HomeSidebarList::Drop> HomeSidebarList::dropAt(const QPoint& pos, int draggedSection) const {
    // Turns a position into a section and an insertion place, or nullopt if the drop is not
    // allowed there. Both the drag feedback and the drop itself ask here, so they agree on what is
    // allowed.
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return std::nullopt;
    Drop drop;
    if (!index.parent().isValid()) {
        // On a section's header: the top of that section.
        drop.section = index.row();
        // Destination 0 inserts before the section's first row.
        drop.destination = 0;
    } else {
        drop.section = index.parent().row();
        const QRect rect = visualRect(index);
        // The destination is a gap between rows, counted before the dragged row is taken out. For
        // row 2 drawn from y 100 to 127 the middle is 113: a drop at 112 gives 2, before it, and
        // one at 113 gives 3, after it.
        drop.destination = pos.y() < rect.center().y() ? index.row() : index.row() + 1;
    }
    // A row may only land in the section it came from. With no drag running draggedSection_ is -1,
    // which no section matches.
    if (drop.section != draggedSection || !reorderable || !reorderable(drop.section)) return std::nullopt;
    // With 3 draggable rows the destinations 0 to 3 are allowed, 3 being the end of them; anything
    // further would land among the rows that stay fixed.
    if (draggableCount && drop.destination > draggableCount(drop.section)) return std::nullopt;
    return drop;
}

// The base call runs the whole drag and returns after the drop, so the dragged section and row are
// noted before it and cleared after it. dropEvent() reads them in between.
void HomeSidebarList::startDrag(Qt::DropActions actions) {
    const QModelIndex index = currentIndex();
    // Headers have no parent and cannot be dragged.
    if (!index.isValid() || !index.parent().isValid()) return;
    draggedSection_ = index.parent().row();
    draggedRows_ = {index.row()};
    QTreeView::startDrag(actions);
    draggedSection_ = -1;
    draggedRows_.clear();
}

void HomeSidebarList::dragMoveEvent(QDragMoveEvent* event) {
    // The base class goes first because it draws the drop indicator, scrolls near the edges and
    // may accept the event. The check after it then takes that back for places dropAt() refuses.
    QTreeView::dragMoveEvent(event);
    if (event->source() != this || !dropAt(event->position().toPoint(), draggedSection_)) event->ignore();
}

void HomeSidebarList::dropEvent(QDropEvent* event) {
    // Drags from other widgets or windows give no drop: the row numbers in draggedRows_ mean
    // something for this list alone.
    const auto drop =
        event->source() == this ? dropAt(event->position().toPoint(), draggedSection_) : std::nullopt;
    // The model is never moved by the view: the new order is written and the rows derived again.
    event->setDropAction(Qt::IgnoreAction);
    // Accepted with the ignore action, so the base startDrag() does not see a finished move, after
    // which it would remove the dragged row from the model.
    event->accept();
    if (drop && onMove) onMove(drop->section, draggedRows_, drop->destination);
    // The base dropEvent() is not called, so its closing work is done here: stop the scrolling,
    // leave the dragging state and repaint without the drop indicator.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

// ---- The sidebar ----

HomeSidebar::HomeSidebar(HomeModel& home, InternshipsModel& trackers, HomeViewSettings& settings,
                         PreferencesStore* preferences, QWidget* parent)
    : QWidget(parent), home_(home), trackers_(trackers), settings_(settings), preferences_(preferences) {
    // Comes before the widgets are made, so the accessibility support is in place when they are
    // first asked about.
    HomeSidebarAccessible::install();
    setObjectName(QStringLiteral("homeSidebar"));
    setAccessibleName(QStringLiteral("Sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    items_ = new QStandardItemModel(this);
    list_ = new HomeSidebarList(this);
    list_->setAccessibleName(QStringLiteral("Places"));
    list_->setModel(items_);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    // No indentation and no branch decoration: the delegate sets its own left edge and draws its
    // own chevron.
    list_->setIndentation(0);
    // Headers and rows take their heights from the delegate one by one, so the tree must not
    // assume that the first height fits them all.
    list_->setUniformRowHeights(false);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    // The grid does not exist until the first rebuild() at the end of this constructor, so until
    // then a single tile's minimum height stands in for it.
    list_->setItemDelegate(new SidebarDelegate(
        list_, [this] { return tileGrid_ ? tileGrid_->sizeHint().height() : HomePlaceTile::minimumHeight; }));
    column->addWidget(list_, 1);

    // Static because dialogs keeps a plain pointer to it; it is shared by all sidebars and
    // outlives each of them.
    static SystemAlerting systemAlerts;
    dialogs = {&NamePrompting::dialogs(), &Confirming::messageBoxes(), &systemAlerts,
               &FileChoosing::system()};
    // The commands get presentation_ and a callback that schedules present(), so a menu command
    // opens no dialog itself: the dialog comes from the state, after the menu's own call has
    // returned.
    commands_ =
        std::make_unique<HomeSidebarCommands>(home_, trackers_, presentation_, [this] { schedulePresent(); });
    HomeSidebarCommands::Hooks& hooks = commands_->hooks;
    hooks.hasFieldEditor = true;
    hooks.hasStageEditor = true;
    hooks.hasNameSheet = true;
    // The tracker is current and refreshed by now: all its items, whatever the filter.
    hooks.offerCalendar = [this](const QString& name) {
        offerTrackerCalendar(trackers_.unfiltered(), name, trackers_.fieldDates());
    };
    // The dialogs are looked up when the hook runs, not when it is set, so replacing an entry of
    // dialogs later also takes effect here.
    hooks.exportCSV = [this](const QString& name, const QString& text) {
        TrackerCSVFlow::exportCSV(window(), *dialogs.files, *dialogs.alerts, name, text);
    };
    hooks.importCSV = [this](QString name) {
        return TrackerCSVFlow::importCSV(window(), *dialogs.files, *dialogs.alerts, trackers_,
                                         std::move(name));
    };

    // The "New…" menu at the sidebar's foot; its items are derived when it opens.
    addButton_ = new MenuToolButton(this);  // its menu reachable by assistive technologies
    addButton_->setObjectName(QStringLiteral("sidebarAddMenu"));
    addButton_->setText(QString::fromUtf8("New…"));
    addButton_->setAccessibleName(QString::fromUtf8("New…"));
    addButton_->setIcon(
        QIcon(SymbolIcon::pixmap(QStringLiteral("plus.circle"), 16,
                                 KitEnvironment::color(this, VantelTheme::Token::ink), devicePixelRatioF())));
    addButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addButton_->setAutoRaise(true);
    addButton_->setPopupMode(QToolButton::InstantPopup);
    addButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* addMenuHost = new QMenu(addButton_);
    connect(addMenuHost, &QMenu::aboutToShow, this, [this, addMenuHost] {
        // The same menu object serves each opening, so the old items have to go first or they
        // would pile up.
        addMenuHost->clear();
        fillMenu(addMenuHost, addMenu());
    });
    addButton_->setMenu(addMenuHost);
    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(12, 8, 12, 8);
    addRow->addWidget(addButton_);
    addRow->addStretch(1);
    column->addLayout(addRow);

    // rebuild() calls this for each section to set the drop flags, so it must be set before the
    // first rebuild(); calling an empty std::function throws.
    list_->reorderable = [this](int section) {
        if (section < 0 || section >= int(sections_.size())) return false;
        const auto kind = sections_[section].kind;
        return kind == SidebarSection::Kind::trackers || kind == SidebarSection::Kind::lists;
    };
    // Used by dropAt() as the last allowed destination, which works as long as a section's
    // draggable rows come before its fixed ones.
    list_->draggableCount = [this](int section) {
        if (section < 0 || section >= int(sections_.size())) return 0;
        return int(std::count_if(sections_[section].rows.begin(), sections_[section].rows.end(),
                                 [](const SidebarRow& row) { return row.draggable; }));
    };
    // The rows and the destination are positions in the section, while ids lists the draggable
    // rows alone. The two agree because draggable rows come first; a fixed row placed among them
    // would shift the numbers.
    list_->onMove = [this](int section, std::vector<int> rows, int destination) {
        if (section < 0 || section >= int(sections_.size())) return;
        const SidebarSection& shown = sections_[section];
        QStringList ids;
        for (const SidebarRow& row : shown.rows)
            if (row.draggable) ids << row.id;
        const auto order = HomeSidebarRows::moved(ids, std::move(rows), destination);
        // Without a new order nothing is written, so a drop that moves nothing causes no rebuild.
        if (!order) return;
        // The section is a tracker or a list section here, since dropAt() lets no other kind
        // through.
        if (shown.kind == SidebarSection::Kind::trackers)
            settings_.setTrackerOrder(*order);
        else
            settings_.setListOrder(*order);
    };

    // Where a single click also activates, both signals arrive for one click. rowClicked() bears
    // that: the second call writes the same fold state or the same pick again.
    connect(list_, &QTreeView::clicked, this, &HomeSidebar::rowClicked);
    connect(list_, &QTreeView::activated, this, &HomeSidebar::rowClicked);
    connect(list_, &QWidget::customContextMenuRequested, this, &HomeSidebar::showRowMenu);
    connect(list_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        // Dropped even while syncing_ is set, because the cached entries depend on which sections
        // are open, whoever opened or closed them.
        shownEntries_.reset();
        // During rebuild() the tree folds and unfolds by the code's own hand; without this check
        // that would be written back as the user's choice.
        if (syncing_) return;
        if (index.data(collapsibleRole).toBool())
            settings_.setTagsExpanded(false);
        else
            list_->expand(index);  // only Tags folds
    });
    connect(list_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        shownEntries_.reset();
        if (!syncing_ && index.data(collapsibleRole).toBool()) settings_.setTagsExpanded(true);
    });

    // One change often sends several of these signals, for example a new section together with a
    // cleared thread. scheduleRebuild() turns them into a single rebuild.
    const auto later = [this] { scheduleRebuild(); };
    for (auto signal :
         {&HomeModel::sectionChanged, &HomeModel::selectedThreadChanged,
          &HomeModel::selectedCollectionChanged, &HomeModel::selectedTagChanged,
          &HomeModel::selectedSmartChanged, &HomeModel::savedViewsChanged, &HomeModel::selectedViewChanged,
          &HomeModel::threadsChanged, &HomeModel::collectionsChanged, &HomeModel::tagsChanged,
          &HomeModel::pinnedChanged, &HomeModel::followedChanged, &HomeModel::applicationsChanged,
          &HomeModel::fieldDatesChanged})
        connect(&home_, signal, this, later);
    for (auto signal : {&InternshipsModel::trackersChanged, &InternshipsModel::trackerIDChanged,
                        &InternshipsModel::groupsChanged})
        connect(&trackers_, signal, this, later);
    connect(&settings_, &HomeViewSettings::changed, this, later);
    if (preferences_) connect(preferences_, &PreferencesStore::changed, this, later);
    // Only changes of the request are acted on: one pending when the sidebar appears waits.
    connect(&home_, &HomeModel::requestedNewChanged, this, [this] { commands_->takeRequest(); });
    // Both directions arrive here: when the flag is set present() opens the sheet, and when it is
    // cleared present() closes one that is still open.
    connect(&home_, &HomeModel::editingSidebarChanged, this, [this] { schedulePresent(); });
    // Asked for before this window opened (the View menu opens Home, then asks).
    if (home_.editingSidebar()) schedulePresent();
    // Run at once instead of being scheduled, so the sidebar is filled when first shown. It stays
    // last because it needs the list's callbacks, the commands and the "New…" button to be in
    // place.
    rebuild();
}

// The coroutines hold their own reference to this flag and test it after a dialog or an await,
// before they touch the sidebar again. The flag outlives the sidebar for as long as one of them
// runs.
HomeSidebar::~HomeSidebar() {
    *alive_ = false;
}

// Waits for the event loop, so a burst of signals leads to one rebuild, and no rebuild pulls the
// rows away from under the click or drop that caused it.
void HomeSidebar::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in the meantime clears the flag, and the timer then has nothing left
        // to do. With this as its context the timer also dies with the sidebar.
        if (rebuildPending_) rebuild();
    });
}

// Derives everything anew and refills the tree instead of patching it. Pointers from rowAt() and
// references from shownEntries() do not survive this call.
void HomeSidebar::rebuild() {
    rebuildPending_ = false;
    shownEntries_.reset();
    HomeSidebarInputs in =
        HomeSidebarInputs::from(home_, trackers_, settings_, preferences_ && preferences_->usesInternships(),
                                now ? now() : Clock::system().now());
    if (teams) in.teams = teams();
    // Both are replaced before the items are made, since list_->reorderable below reads the new
    // sections_.
    sections_ = HomeSidebarRows::sections(in);
    tiles_ = HomeSidebarRows::tiles(in);

    // From here to the end of the filling, fold signals come from the code and must not reach the
    // settings.
    syncing_ = true;
    // Clearing the model loses the scroll position, so it is kept here and put back at the end.
    const int scroll = list_->verticalScrollBar()->value();
    items_->clear();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SidebarSection& section = sections_[s];
        auto* top = new QStandardItem(section.header);
        top->setData(int(section.kind == SidebarSection::Kind::tiles ? ItemKind::tiles : ItemKind::header),
                     kindRole);
        top->setData(int(s), sectionRole);
        top->setData(section.collapsible, collapsibleRole);
        top->setFlags(Qt::ItemIsEnabled |
                      (list_->reorderable(int(s)) ? Qt::ItemIsDropEnabled : Qt::NoItemFlags));
        for (std::size_t r = 0; r < section.rows.size(); ++r) {
            const SidebarRow& row = section.rows[r];
            auto* item = new QStandardItem(row.title);
            item->setData(int(ItemKind::row), kindRole);
            item->setData(int(s), sectionRole);
            item->setData(int(r), rowRole);
            item->setData(row.symbol, symbolRole);
            item->setData(row.badge, badgeRole);
            // A tag without a colour gets an empty string instead of no value, so that paint()
            // still treats the row as a tag.
            if (row.kind == SidebarRow::Kind::tag)
                item->setData(row.tagColor ? QVariant(*row.tagColor) : QVariant(QString()), tagColorRole);
            if (!row.help.isEmpty()) item->setData(row.help, Qt::ToolTipRole);
            if (!row.accessibilityHint.isEmpty())
                item->setData(row.accessibilityHint, Qt::AccessibleDescriptionRole);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // A draggable row is also a drop target, since a drop is aimed at the rows beside the
            // gap.
            if (row.draggable) flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
            item->setFlags(flags);
            top->appendRow(item);
        }
        items_->appendRow(top);
        list_->setFirstColumnSpanned(int(s), QModelIndex(), true);
        const bool open = !section.collapsible || settings_.tagsExpanded();
        // Comes after the item has joined the model: before that top->index() is invalid and the
        // call would do nothing. Sections that cannot fold are opened whatever the setting says.
        list_->setExpanded(top->index(), open);
    }
    rebuildTiles();
    syncing_ = false;
    shownEntries_.reset();  // in case it was asked for while the rows were being made
    syncSelection();
    // Last, because making the selected row current can scroll the list to it.
    list_->verticalScrollBar()->setValue(scroll);
    update();
}

void HomeSidebar::rebuildTiles() {
    // A new grid each time the list is rebuilt.
    if (tileGrid_) {
        // deleteLater() waits for the event loop, so the old grid is hidden at once or it would
        // stay visible beside the new one until then.
        tileGrid_->hide();
        tileGrid_->deleteLater();
    }
    tileGrid_ = new QWidget(this);
    tileGrid_->setAccessibleName(QStringLiteral("Places"));
    auto* grid = new QGridLayout(tileGrid_);
    grid->setContentsMargins(tileInsetSide, tileInsetTop, tileInsetSide, tileInsetBottom);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // The buttons belong to the old grid and go with it, so their pointers must not be kept.
    tileButtons_.clear();
    for (const SidebarTile& tile : tiles_) {
        auto* button = new HomePlaceTile(tile, tileColour(tile.section), tileGrid_);
        button->setSelected(SidebarSelection::tileSelected(home_, trackers_, tile.section));
        // Copied for the handlers below: tile refers into tiles_, which the next rebuild replaces.
        const HomeModel::Section section = tile.section;
        connect(button, &QAbstractButton::clicked, this, [this, section] {
            if (onChoose) onChoose();
            SidebarSelection::set(home_, trackers_, SidebarPicks::Section{section});
        });
        const std::optional<SidebarPlace> hides = tile.hides;
        button->commands = [this, hides] {
            // A tile that can be hidden offers both hiding and the editor; the others offer the
            // editor alone.
            if (hides) return hideMenu(*hides);
            return MenuCommands{MenuCommand::action(QString::fromUtf8("Edit Sidebar…"),
                                                    [this] { home_.setEditingSidebar(true); })};
        };
        // A spanning tile always takes row 0 across both columns, so its own row and column are
        // not used.
        if (tile.spans)
            grid->addWidget(button, 0, 0, 1, 2);
        else
            grid->addWidget(button, tile.row, tile.column);
        tileButtons_.push_back(button);
    }
    // Equal stretch gives both columns the same share of spare width, whatever the titles'
    // lengths.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Above the list rather than inside it: widgets in a list's rows are out of reach of
    // screen readers, which list only the rows' texts.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, tileGrid_);
    // Row 0 of the tree is taken to be the tiles section, which the grid above now stands for.
    // Sections must therefore keep the tiles first, or another section would vanish from the list.
    list_->setRowHidden(0, QModelIndex(), true);
}

// Carries the models' current pick over to the tree, not the other way. The first row with an
// equal pick wins, and the outer loop stops as soon as one is found.
void HomeSidebar::syncSelection() {
    syncing_ = true;
    const auto pick = SidebarSelection::get(home_, trackers_);
    QModelIndex found;
    if (pick) {
        for (std::size_t s = 0; s < sections_.size() && !found.isValid(); ++s)
            for (std::size_t r = 0; r < sections_[s].rows.size(); ++r)
                if (sections_[s].rows[r].pick == *pick) {
                    found = indexOf(int(s), int(r));
                    break;
                }
    }
    if (found.isValid()) {
        list_->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
    } else {
        // When no row carries the pick, as when a tile is chosen, the current row is cleared along
        // with the selection, so no row stays current without being selected.
        list_->selectionModel()->clearSelection();
        list_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    syncing_ = false;
}

// Works because rebuild() adds one top-level item per section and one child per row, in order, so
// the positions in sections_ are also those in the tree.
QModelIndex HomeSidebar::indexOf(int section, int row) const {
    return items_->index(row, 0, items_->index(section, 0));
}

const std::vector<HomeSidebar::Entry>& HomeSidebar::shownEntries() const {
    // Asked for on every query of an assistive technology: derived once per rebuild or fold.
    if (shownEntries_) return *shownEntries_;
    // The result is a reference into this cache, good until the next rebuild or fold resets it;
    // callers should not hold on to it.
    std::vector<Entry>& entries = shownEntries_.emplace();
    for (int s = 0; s < items_->rowCount(); ++s) {
        // Leaves out the tiles section, whose tiles are widgets of their own.
        if (list_->isRowHidden(s, QModelIndex())) continue;
        const QModelIndex top = items_->index(s, 0);
        const int section = top.data(sectionRole).toInt();
        if (section < 0 || section >= int(sections_.size())) continue;
        const QString prefix = QString::number(int(sections_[section].kind));
        // The key is made of kinds and ids instead of positions, so an entry keeps its key when a
        // rebuild moves it. With section kind 2, row kind 1 and id abc, the row's key is
        // row/2/1/abc.
        entries.push_back({top, QStringLiteral("header/") + prefix});
        // A folded section adds its header alone.
        if (!list_->isExpanded(top)) continue;
        for (int r = 0; r < items_->rowCount(top); ++r) {
            if (list_->isRowHidden(r, top)) continue;
            const QModelIndex index = items_->index(r, 0, top);
            if (const SidebarRow* row = rowAt(index))
                entries.push_back(
                    {index, QStringLiteral("row/%1/%2/%3").arg(prefix).arg(int(row->kind)).arg(row->id)});
        }
    }
    return entries;
}

bool HomeSidebar::isFoldable(const QModelIndex& index) const {
    return index.isValid() && ItemKind(index.data(kindRole).toInt()) == ItemKind::header &&
           index.data(collapsibleRole).toBool();
}

// Takes the same path as a click, so folding, onChoose and the syncing_ guard apply here too.
void HomeSidebar::press(const QModelIndex& index) {
    rowClicked(index);
}

// Reads the tree's selection, which follows the models at the next rebuild; right after a pick it
// can still be the old row.
std::optional<HomeSidebarPick> HomeSidebar::selectedRow() const {
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return std::nullopt;
    if (const SidebarRow* row = rowAt(selected.front())) return row->pick;
    return std::nullopt;
}

// Gives a pointer into sections_, or null for headers, tiles, invalid indexes and indexes out of
// range. The next rebuild() makes it invalid, so callers copy what they need before running
// anything that could rebuild.
const SidebarRow* HomeSidebar::rowAt(const QModelIndex& index) const {
    if (!index.isValid() || ItemKind(index.data(kindRole).toInt()) != ItemKind::row) return nullptr;
    const int s = index.data(sectionRole).toInt(), r = index.data(rowRole).toInt();
    if (s < 0 || s >= int(sections_.size()) || r < 0 || r >= int(sections_[s].rows.size())) return nullptr;
    return &sections_[s].rows[r];
}

void HomeSidebar::rowClicked(const QModelIndex& index) {
    if (syncing_) return;
    if (ItemKind(index.data(kindRole).toInt()) == ItemKind::header) {
        // Writes the setting and leaves the tree as it is; the rebuild folds it. Until then
        // isExpanded() gives the same answer, so a second call for the same click writes the same
        // value instead of undoing the first.
        if (index.data(collapsibleRole).toBool()) settings_.setTagsExpanded(!list_->isExpanded(index));
        return;
    }
    if (const SidebarRow* row = rowAt(index)) {
        // Copied before onChoose runs, since outside code could cause a rebuild and leave row
        // dangling.
        const HomeSidebarPick pick = row->pick;
        if (onChoose) onChoose();
        SidebarSelection::set(home_, trackers_, pick);
    }
}

MenuCommands HomeSidebar::hideMenu(SidebarPlace place) {
    return {
        MenuCommand::action(QString::fromUtf8("Hide “") + place.title() + QString::fromUtf8("”"),
                            [this, place] { settings_.hide(place); }),
        MenuCommand::action(QString::fromUtf8("Edit Sidebar…"), [this] { home_.setEditingSidebar(true); }),
    };
}

// Companies and smart places are settled first, so rowCommands cannot replace their menus; for the
// other kinds it replaces the built-in commands entirely. An empty result means no menu.
MenuCommands HomeSidebar::commandsFor(const SidebarRow& row, bool flat) {
    switch (row.kind) {
        case SidebarRow::Kind::company:
            return {};
        case SidebarRow::Kind::smartPlace:
            return row.place ? hideMenu(*row.place) : MenuCommands{};
        default:
            break;
    }
    if (rowCommands) return rowCommands(row, flat);
    switch (row.kind) {
        case SidebarRow::Kind::tracker:
            // A row holds its id as text, so the record is looked up among the model's current
            // ones. If it has gone since the last rebuild, the row has no commands.
            for (const TrackerInfo& tracker : trackers_.trackers())
                if (HomeSidebarRows::idText(tracker.id) == row.id)
                    return commands_->trackerCommands(tracker, flat);
            return {};
        case SidebarRow::Kind::list:
            for (const ChainRecord& list : home_.collections())
                if (HomeSidebarRows::idText(list.id) == row.id) return commands_->listCommands(list);
            return {};
        case SidebarRow::Kind::view:
            for (const SavedViewRecord& view : home_.savedViews())
                if (HomeSidebarRows::idText(view.id) == row.id) return commands_->viewCommands(view);
            return {};
        case SidebarRow::Kind::tag:
            for (const TagRecord& tag : home_.tags())
                if (HomeSidebarRows::idText(tag.id) == row.id) return commands_->tagCommands(tag, flat);
            return {};
        default:
            return {};
    }
}

MenuCommands HomeSidebar::addMenu() {
    // Derived afresh at each opening, so the menu fits the models as they are now even if a
    // rebuild is still waiting.
    HomeSidebarInputs in =
        HomeSidebarInputs::from(home_, trackers_, settings_, preferences_ && preferences_->usesInternships(),
                                now ? now() : Clock::system().now());
    return commands_->addMenu(HomeSidebarRows::showsLists(in));
}

// ---- Presentations: each state turned into its dialog, written back however it closes ----

QString HomeSidebar::renameRefusal(const QString& name, const QStringList& otherNames) {
    // Called after a rename has failed, to find the reason: an unusable name first, then a clash
    // with another name, and otherwise the general failure. Names are compared by the key of their
    // cleaned form, so spellings with the same key count as taken.
    const auto cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) return text(OrganizerNotice::invalidName);
    const QString key = OrganizerNaming::nameKey(*cleaned);
    for (const QString& other : otherNames)
        if (const auto otherClean = OrganizerNaming::cleanName(other);
            otherClean && OrganizerNaming::nameKey(*otherClean) == key)
            return text(OrganizerNotice::nameTaken);
    return text(OrganizerNotice::failure);
}

// Puts off present() to the event loop, so no dialog opens inside the menu action or signal that
// asked for it, and several requests in a row lead to one call.
void HomeSidebar::schedulePresent() {
    if (presentPending_) return;
    presentPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (presentPending_) present();
    });
}

namespace {

// Runs a presentation coroutine and presents again once it ends (another state may wait).
template <typename Start>
void runPresentation(HomeSidebar* sidebar, bool& presenting, std::shared_ptr<bool> alive, Start start) {
    // Set before start() runs, because a presentation can open its dialog at once. The dialog's
    // own event loop may call present() again, which then leaves the other questions waiting.
    presenting = true;
    // The lambda captures nothing on purpose: a coroutine's parameters are copied into its frame,
    // but captures live in the closure, which is gone after this statement. start is moved into
    // the frame too, so it lasts through the await.
    [](HomeSidebar* sidebar, bool* presenting, std::shared_ptr<bool> alive,
       Start start) -> QCoro::Task<void> {
        auto running = start();
        co_await running;
        // Both presenting and sidebar belong to the widget, so neither may be touched once it has
        // gone.
        if (!*alive) co_return;
        *presenting = false;
        sidebar->present();
    }(sidebar, &presenting, std::move(alive), std::move(start));
}

}  // namespace

// Can be called at any time and opens only what is asked for and not yet open. Sheets may stand
// beside each other, while questions come one at a time in the fixed order below; those not
// reached stay set for the next call.
void HomeSidebar::present() {
    presentPending_ = false;
    HomeSidebarPresentation& s = presentation_;
    // Sheets stay open beside the rest (they are window-modal, not nested loops).
    if (s.editingFields && !fieldSheet_) openFieldSheet();
    if (s.editingStages && !stageSheet_) openStageSheet();
    if (s.naming && !nameSheet_) openNameSheet();
    if (home_.editingSidebar() && !sidebarSheet_) openSidebarSheet();
    // The flag was cleared elsewhere while the sheet was open. A sheet closed by the user has
    // already gone by now, so nothing is closed twice.
    if (!home_.editingSidebar() && sidebarSheet_) sidebarSheet_->close();
    // The smart list editor, when the window was given one; without it the request is
    // dropped, so nothing stays set.
    if ((s.newSmartList || s.editingView) && savedViewEditor) {
        // The editor is window-modal and closes itself; the state is handed over once.
        const std::optional<SavedViewRecord> view = s.newSmartList ? std::nullopt : s.editingView;
        // Cleared before the editor is called, so a present() made during that call does not open
        // a second one. A request for a new list wins over one to edit a view.
        s.newSmartList = false;
        s.editingView.reset();
        savedViewEditor(window(), view);
    }
    s.newSmartList = false;
    s.editingView.reset();
    // The question now open calls present() again when it ends, so a waiting one is not lost.
    if (presenting_) return;
    if (s.newList) {
        presentNewList();
    } else if (s.renamingList || s.renamingView) {
        runPresentation(this, presenting_, alive_, [this] { return presentRename(); });
    } else if (s.renamingTag) {
        runPresentation(this, presenting_, alive_, [this] { return presentTagRename(); });
    } else if (s.deleting) {
        runPresentation(this, presenting_, alive_, [this] { return presentDelete(); });
    } else if (s.sharing) {
        runPresentation(this, presenting_, alive_, [this] { return presentShare(); });
    }
}

void HomeSidebar::presentNewList() {
    // Without an email: the list starts empty. The alert keeps asking while a name is refused.
    presenting_ = true;
    // This alert reports its end by a signal instead of a coroutine, so presenting_ is set and
    // cleared by hand here, without runPresentation().
    auto* alert = new NewCollectionAlert(home_, *dialogs.names, window());
    connect(alert, &NewCollectionAlert::stateChanged, this, [this, alert](NewCollectionAlert::State state) {
        if (state != NewCollectionAlert::State::idle) return;
        // Deleted later because this handler runs inside the alert's own signal.
        alert->deleteLater();
        presentation_.newList = false;
        presenting_ = false;
        schedulePresent();  // another question may wait
    });
    // Asked after the connection is made, so that an end reached during this very call is noticed
    // too.
    alert->ask(std::nullopt);
}

QCoro::Task<void> HomeSidebar::presentRename() {
    // The coroutine's own reference to the flag: once the sidebar has gone, alive_ itself can no
    // longer be read.
    const std::shared_ptr<bool> alive = alive_;
    QPointer<HomeModel> home(&home_);
    // Copies, because presentation_ can change while a dialog is open or a rename is running, and
    // the ids must stay those the question began with.
    const std::optional<ChainRecord> list = presentation_.renamingList;
    const std::optional<SavedViewRecord> view = presentation_.renamingView;
    NamePrompting::Request request{QStringLiteral("Rename list"), QString(), QStringLiteral("Name"),
                                   presentation_.newName, QStringLiteral("Rename")};
    while (true) {
        const auto answer = dialogs.names->prompt(window(), request);
        // Checked after the prompt and after each await, since the window or the model can go away
        // during either.
        if (!*alive || !home) co_return;
        // Cancelling ends the loop and still reaches the resets below, so the question is not
        // asked again.
        if (!answer) break;
        presentation_.newName = *answer;
        bool renamed = true;
        QStringList others;
        if (list) {
            auto renaming = home->renameCollection(list->id, *answer);
            renamed = co_await renaming;
            if (!*alive || !home) co_return;
            // Read after the await, so the names are those that the refused rename ran against.
            // The renamed list itself is left out, or its own name would count as taken.
            for (const ChainRecord& other : home->collections())
                if (other.id != list->id) others << other.name;
        }
        if (view) {
            auto renaming = home->renameView(view->id, *answer);
            const bool viewRenamed = co_await renaming;
            if (!*alive || !home) co_return;
            // If a list and a view are both set, both renames must succeed for the loop to end.
            renamed = renamed && viewRenamed;
            for (const SavedViewRecord& other : home->savedViews())
                if (other.id != view->id) others << other.name;
        }
        if (renamed) break;
        // The next round shows the reason and keeps the typed text, so the user can correct it
        // instead of starting over.
        request.message = renameRefusal(*answer, others);
        request.text = *answer;
    }
    presentation_.renamingList.reset();
    presentation_.renamingView.reset();
}

QCoro::Task<void> HomeSidebar::presentTagRename() {
    const std::shared_ptr<bool> alive = alive_;
    QPointer<HomeModel> home(&home_);
    // Requires renamingTag to be set, which present() checks before starting this.
    const TagRecord tag = *presentation_.renamingTag;
    const QString message = QStringLiteral("Every email with this tag shows the new name.");
    NamePrompting::Request request{QStringLiteral("Rename tag"), message, QStringLiteral("Name"),
                                   presentation_.newName, QStringLiteral("Rename")};
    while (true) {
        const auto answer = dialogs.names->prompt(window(), request);
        if (!*alive || !home) co_return;
        if (!answer) break;
        presentation_.newName = *answer;
        auto renaming = home->renameTag(tag.id, *answer);
        const bool renamed = co_await renaming;
        if (!*alive || !home) co_return;
        if (renamed) break;
        QStringList others;
        for (const TagRecord& other : home->tags())
            if (other.id != tag.id) others << other.name;
        // The refusal goes above the standing message, built from the original text each time, so
        // refusals do not pile up over several rounds.
        request.message = renameRefusal(*answer, others) + QStringLiteral("\n\n") + message;
        request.text = *answer;
    }
    presentation_.renamingTag.reset();
}

QCoro::Task<void> HomeSidebar::presentDelete() {
    const std::shared_ptr<bool> alive = alive_;
    const TrackerInfo tracker = *presentation_.deleting;
    // Serves only to find the name of the tracker's team for the question, which is why the
    // internships setting and the now hook play no part.
    HomeSidebarInputs in = HomeSidebarInputs::from(home_, trackers_, settings_, false, Clock::system().now());
    if (teams) in.teams = teams();
    const bool chosen = dialogs.confirms->confirm(
        window(), {HomeSidebarCommands::deleteQuestion(tracker, HomeSidebarRows::teamName(in, tracker.teamID),
                                                       HomeSidebarRows::trackerCount(trackers_, tracker.id)),
                   HomeSidebarCommands::deleteMessage(tracker), QStringLiteral("Delete"), true});
    if (!*alive) co_return;  // the window closed under the question
    // Cleared as soon as there is an answer, yes or no. presenting_ stays set until the deletion
    // has finished, so the next question waits for it.
    presentation_.deleting.reset();
    if (!chosen) co_return;
    auto deleting = trackers_.deleteTracker(tracker.id);
    co_await deleting;
}

QCoro::Task<void> HomeSidebar::presentShare() {
    const std::shared_ptr<bool> alive = alive_;
    const TrackerShareChoice choice = *presentation_.sharing;
    const bool chosen = dialogs.confirms->confirm(
        window(), {HomeSidebarCommands::shareQuestion(choice), HomeSidebarCommands::shareMessage(),
                   QStringLiteral("Share"), false});
    if (!*alive) co_return;
    presentation_.sharing.reset();
    if (!chosen) co_return;
    // From here on the coroutine may outlast the sidebar, so the model is reached through a
    // guarded pointer and no longer through the member.
    QPointer<InternshipsModel> trackers(&trackers_);
    // The hook is optional; without it the trackers are simply refreshed.
    if (commands_->hooks.share) {
        auto sharing = commands_->hooks.share(choice.tracker.id, choice.team.id);
        co_await sharing;
        if (!trackers) co_return;
    }
    auto loading = trackers->refresh();
    co_await loading;
}

void HomeSidebar::openFieldSheet() {
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Edit Fields"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new EditFieldsSheet(trackers_, *dialogs.confirms,
                                      announcer ? *announcer : Announcer::silent(), dialog);
    layout->addWidget(sheet);
    connect(sheet, &EditFieldsSheet::finished, dialog, &QDialog::close);
    // Hangs on the dialog's destruction, which each way of closing leads to because of
    // WA_DeleteOnClose. Until then the flag and fieldSheet_ together keep a second sheet from
    // opening.
    connect(dialog, &QObject::destroyed, this, [this] { presentation_.editingFields = false; });
    fieldSheet_ = dialog;
    dialog->show();
}

void HomeSidebar::openStageSheet() {
    QDialog* dialog = EditStagesSheet::present(trackers_, *dialogs.confirms,
                                               announcer ? *announcer : Announcer::silent(), window());
    // Cleared when the dialog is destroyed, as for the field sheet, so a cancelled sheet does not
    // come back at the next present().
    connect(dialog, &QObject::destroyed, this, [this] { presentation_.editingStages = false; });
    stageSheet_ = dialog;
}

void HomeSidebar::openNameSheet() {
    const TrackerNamePurpose& naming = *presentation_.naming;
    // With a tracker in renaming the sheet renames it; without one it makes a new tracker.
    const auto purpose = naming.renaming ? TrackerNameSheet::Purpose::renaming(*naming.renaming)
                                         : TrackerNameSheet::Purpose::newTracker();
    TrackerNameSheet* sheet = TrackerNameSheet::present(
        window(), trackers_, purpose, [](bool) {}, announcer ? *announcer : Announcer::silent());
    // Every way of closing ends in the sheet's window going away.
    connect(sheet, &QObject::destroyed, this, [this] { presentation_.naming.reset(); });
    nameSheet_ = sheet;
}

void HomeSidebar::openSidebarSheet() {
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Edit Sidebar"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new EditSidebarView(settings_, [dialog] { dialog->close(); }, dialog));
    // This flag belongs to the model, not to presentation_, and the model may already be gone when
    // the dialog is destroyed, hence the guarded pointer.
    connect(dialog, &QObject::destroyed, this, [home = QPointer<HomeModel>(&home_)] {
        if (home) home->setEditingSidebar(false);
    });
    sidebarSheet_ = dialog;
    dialog->show();
}

void HomeSidebar::showRowMenu(const QPoint& pos) {
    const SidebarRow* row = rowAt(list_->indexAt(pos));
    // Headers and empty space have no row and so open no menu.
    if (!row) return;
    // The menu below runs its own event loop, in which a rebuild can replace sections_; the
    // commands are therefore made from a copy.
    const SidebarRow copy = *row;
    const MenuCommands commands = commandsFor(copy, false);
    if (commands.empty()) return;
    QMenu menu(this);
    fillMenu(&menu, commands);
    menu.exec(list_->viewport()->mapToGlobal(pos));
}

void HomeSidebar::paintEvent(QPaintEvent*) {
    // The theme's sidebar colour, or the desktop's own window colour under the system design.
    const QColor ink = KitEnvironment::color(this, VantelTheme::Token::ink);
    // The ink is compared with the last one used because setting the icon and palette asks for a
    // repaint; without the check each paint would lead to another. It also makes the button follow
    // a change of theme.
    if (ink != addInk_) {
        addInk_ = ink;
        addButton_->setIcon(
            QIcon(SymbolIcon::pixmap(QStringLiteral("plus.circle"), 16, ink, devicePixelRatioF())));
        QPalette colours = addButton_->palette();
        colours.setColor(QPalette::ButtonText, ink);
        addButton_->setPalette(colours);
    }
    QPainter painter(this);
    const bool system = preferences_ && preferences_->preset() == DesignPreset::system;
    painter.fillRect(rect(), system ? palette().color(QPalette::Window)
                                    : KitEnvironment::color(this, VantelTheme::Token::sidebar));
}

}  // namespace vantel
