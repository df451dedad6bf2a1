/*
 * Shows emails as a list view whose rows a delegate paints, and adds what painting can't give: a
 * title, a footer, a floating bar of quick actions, context menus, accessibility actions and a
 * popover for editing one email. Rows are known by a key that outlives a refill, while the bar
 * follows an email id or the selection. Editing runs through one EditingKey: input sets the key,
 * its change signal reaches followEditingKey(), and that opens or closes the popover. Changes of
 * rows, settings or width go through relayout(); changes of hover, focus, selection or scroll
 * position go through updateBar().
 */
#include "Home/Views/Emails/HomeEmailList.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/MenuAccessibility.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Emails/AddToCollectionMenu.h"
#include "Home/Views/Emails/EmailFollowUpBadgeStrip.h"
#include "Home/Views/Emails/EmailFollowUpMenu.h"
#include "Home/Views/Emails/EmailPanel.h"
#include "Home/Views/Emails/EmailTagChips.h"
#include "Home/Views/Emails/HomeEmailListDelegate.h"
#include "Home/Views/Emails/HomeEmailListModel.h"
#include "Home/Views/Emails/NewCollectionAlert.h"
#include "Home/Views/Emails/ReminderDateSheet.h"
#include "Home/Views/Emails/ScrollingLead.h"
#include "Notes/Extras/TemplatesModel.h"
#include "Notes/Organizer/Views/PresentedSheet.h"
#include "Notes/People/Views/PersonProfileView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// barInset is the gap between the quick action bar and the row's right edge; titleSide is the
// title's inset.
constexpr int barInset = 8;
constexpr int titleSide = 12;

// Tells when the popover closes (hides), while it is still whole.
class HideWatcher final : public QObject {
public:
    explicit HideWatcher(QObject* parent) : QObject(parent) {}
    std::function<void()> onHide;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An event filter runs before the watched widget handles the event, so the callback still
        // finds the frame intact. It is taken out of onHide before it runs, so a further Hide
        // event finds nothing to call.
        if (event->type() == QEvent::Hide && onHide) {
            auto run = std::exchange(onHide, nullptr);
            run();
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// A borderless button of one pixel that exists to carry a row's actions to accessibility clients.
// It takes no focus, so Tab does not stop on it; updateAccess() places it and fills its actions.
EmailRowAccess::EmailRowAccess(QWidget* parent) : QToolButton(parent) {
    MenuAccessibility::expose(this, nullptr);
    setAccessibleName(QStringLiteral("Email actions"));
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(1, 1);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
}

HomeEmailList::HomeEmailList(EmailListServices services, Options options, QWidget* parent)
    : QListView(parent), services_(services), options_(std::move(options)) {
    setObjectName(QStringLiteral("homeEmailList"));
    setAccessibleName(options_.title.value_or(QStringLiteral("Emails")));
    rows_ = new HomeEmailListModel(this);
    rows_->setTitle(options_.title);
    rows_->spokenText = [this](int row) { return spoken(row); };
    delegate_ = new HomeEmailListDelegate(*rows_, this);
    delegate_->setMode(options_.mode);
    setModel(rows_);
    setItemDelegate(delegate_);
    // Heights differ from row to row, with the preview, the badges and the wrapped chips, so the
    // view has to ask for each one.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    // In batched mode the view lays out this many rows at a time and returns to the event loop in
    // between, so a very long list does not block the window.
    setBatchSize(2000);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (options_.mode == EmailListMode::section) {
        setSelectionMode(QAbstractItemView::SingleSelection);
        if (options_.fitsRows) {
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        }
    } else {
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // A shared key belongs to the caller and has to outlive this list, which keeps a plain pointer
    // to it. Lists on the same key all hear a change, and the one that has the row opens the
    // popover. Without a shared key the list makes and owns one.
    if (options_.sharedEditing) {
        editing_ = options_.sharedEditing;
    } else {
        ownEditing_ = std::make_unique<EditingKey>();
        editing_ = ownEditing_.get();
    }
    connect(editing_, &EditingKey::changed, this, &HomeEmailList::followEditingKey);

    titleLabel_ = new KitLabel(QString(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary,
                               QFont::DemiBold, this);
    QFont eyebrow = titleLabel_->font();
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    titleLabel_->setFont(eyebrow);
    titleLabel_->setWordWrap(false);
    if (options_.mode == EmailListMode::stack)
        titleLabel_->setAccessibleDescription(QStringLiteral("heading"));
    if (options_.collapsible && options_.mode == EmailListMode::section) {
        disclosure_ = new QToolButton(this);
        disclosure_->setAutoRaise(true);
        disclosure_->setFocusPolicy(Qt::NoFocus);
        connect(disclosure_, &QToolButton::clicked, this, [this] {
            setExpanded(!expanded_);
            Q_EMIT expandedChanged(expanded_);
        });
    }
    showTitle();

    alert_ = new NewCollectionAlert(*services_.home, *services_.prompting, this);

    bar_ = new QWidget(viewport());
    bar_->setObjectName(QStringLiteral("quickActions"));
    bar_->setAutoFillBackground(true);
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(4, 2, 4, 2);
    barLayout->setSpacing(4);
    for (const QString& title : {QStringLiteral("Open in %1").arg(ChosenMailClient::name()),
                                 QStringLiteral("Tomorrow"), QStringLiteral("Done")}) {
        auto* button = new QToolButton(bar_);
        button->setText(title);
        button->setAutoRaise(false);
        QFont small = button->font();
        // The kit sizes fonts in pixels, where the point size reads -1.
        if (small.pointSizeF() > 0) {
            small.setPointSizeF(small.pointSizeF() * 0.9);
        } else {
            // 13 pixels become 11.7, rounded to 12. A font that reports no pixel size either is
            // resolved through QFontInfo, and the result is kept at 1 or more because Qt rejects a
            // pixel size of 0.
            const int pixels = small.pixelSize() > 0 ? small.pixelSize() : QFontInfo(small).pixelSize();
            small.setPixelSize(std::max(1, qRound(pixels * 0.9)));
        }
        button->setFont(small);
        barLayout->addWidget(button);
        barButtons_.push_back(button);
        // The index is captured after push_back, so the first button gets 0. It is the button's
        // place in the result of quickActions(), which must keep the same order as the titles
        // above.
        connect(button, &QToolButton::clicked, this, [this, index = int(barButtons_.size()) - 1] {
            const auto row = quickActionRow();
            if (!row) return;
            // The actions are built again at the click, for the row the bar stands on now. An
            // email already done has two actions, so index 2 has to be checked against the size.
            const auto actions = quickActions(rows_->item(*row), raisedRow(*row));
            if (index < int(actions.size())) actions[size_t(index)].run();
        });
    }
    bar_->hide();

    if (services_.settings)
        connect(services_.settings, &HomeViewSettings::changed, this, [this] { readSettings(); });
    connect(services_.home, &HomeModel::tagsChanged, this,
            [this] { rows_->setTags(services_.home->tags()); });
    connect(rows_, &HomeEmailListModel::contentChanged, this, [this] {
        relayout();
        // relayout() merely schedules the view's layout, so the bar waits for a later turn of the
        // event loop before it asks for the row's rectangle.
        QTimer::singleShot(0, this, [this] { updateBar(); });
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateBar();
        Q_EMIT pickChanged();
    });
    rows_->setTags(services_.home->tags());
    delegate_->setZone(services_.home->zone);
    readSettings();
    // Hidden until setItems() brings emails or setLead() gives the list a header to show.
    setVisible(false);
}

HomeEmailList::~HomeEmailList() {
    *alive_ = false;
    // Deleting the frame can hide it and so run its hide callback. A QPointer to this list is
    // still set inside this destructor, which is why the callback also checks the alive_ flag,
    // cleared above.
    if (QFrame* frame = popover_) {
        popover_ = nullptr;
        delete frame;
    }
}

void HomeEmailList::readSettings() {
    // Without settings the defaults apply: notes, tags and badges shown, rows not compact.
    delegate_->setOptions(services_.settings ? EmailRowOptions::of(*services_.settings) : EmailRowOptions{});
    relayout();
}

void HomeEmailList::relayout() {
    // The width comes first, because row heights depend on it: chips wrap onto more lines in a
    // narrower list. The fixed height set below is the sum of those heights.
    delegate_->setWidth(viewport()->width());
    scheduleDelayedItemsLayout();
    if (fitsRows()) {
        updateGeometry();
        setFixedHeight(contentHeight());
    }
    viewport()->update();
}

void HomeEmailList::setItems(std::vector<ThreadItem> items) {
    // Read now, because the vector is moved into the model below and can't be asked afterwards.
    // The selection is likewise noted before the rows are replaced.
    const bool empty = items.empty();
    // The selection is the row key's: it outlives new emails for the same rows.
    const std::optional<TodayPick> kept = selectedPick();
    rows_->setItems(std::move(items));
    // Rows that arrive while the list is folded are hidden here, as setExpanded() does for those
    // already present. The index is asked for its row because a lead also stands in the model, so
    // an email's number and its model row can differ.
    if (!expanded_)
        for (int row = 0; row < int(rows_->items().size()); ++row) setRowHidden(indexOf(row).row(), true);
    if (footer_) footer_->setVisible(expanded_ && !empty);
    if (kept)
        if (const auto row = rows_->rowOfKey(*kept->emailKey()))
            selectionModel()->setCurrentIndex(indexOf(*row), QItemSelectionModel::ClearAndSelect);
    // A list is part of its host, never a window of its own: shown before it has a parent
    // it would open as one, and the application closes its open popups for the new window.
    // Unparented, it only stops being hidden on purpose, so the host's layout shows it.
    if (parentWidget() || empty)
        setVisible(!empty || lead_);
    else
        setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    // The lead is measured and spoken anew, since its texts may have changed with the rows.
    refreshLead();
    // Comes after the visibility is settled, as openPopover() does nothing in a hidden list. A key
    // set before its email arrived opens the popover now; a key whose row is gone closes it.
    followEditingKey();
}

void HomeEmailList::setTitle(std::optional<QString> title) {
    if (title == options_.title) return;
    options_.title = std::move(title);
    rows_->setTitle(options_.title);
    setAccessibleName(options_.title.value_or(QStringLiteral("Emails")));
    showTitle();
    refreshLead();
    followEditingKey();
}

void HomeEmailList::showTitle() {
    titleLabel_->setText(options_.title.value_or(QString()).toUpper());
    // With a disclosure button the label stays visible even without a title, because
    // updateGeometries() gives the button its place as part of the title line.
    titleLabel_->setVisible(options_.title.has_value() || disclosure_);
    if (disclosure_) {
        const QColor ink = KitEnvironment::color(this, VantelTheme::Token::inkSecondary);
        disclosure_->setIcon(QIcon(
            SymbolIcon::pixmap(expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                               12, ink, devicePixelRatioF())));
        const QString name = options_.title.value_or(QStringLiteral("emails"));
        disclosure_->setAccessibleName((expanded_ ? QStringLiteral("Hide ") : QStringLiteral("Show ")) +
                                       name);
    }
    // Showing or hiding the title changes the top margin, which is worked out there.
    updateGeometries();
}

void HomeEmailList::setFooter(QWidget* footer) {
    if (footer == footer_) return;
    // The list owns its footer: the old one is deleted here and the new one becomes a child.
    // Passing null just removes it; passing the present footer returns above, before this delete
    // could hit it.
    delete footer_;
    footer_ = footer;
    if (footer_) {
        footer_->setParent(this);
        footer_->setVisible(expanded_ && !rows_->items().empty());
    }
    updateGeometries();
    relayout();
}

void HomeEmailList::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    for (int row = 0; row < int(rows_->items().size()); ++row) setRowHidden(indexOf(row).row(), !expanded_);
    if (footer_) footer_->setVisible(expanded_);
    // The popover points at a row, and a folded list has none in sight.
    if (!expanded_) closePopover();
    showTitle();
    relayout();
    updateBar();
}

const std::vector<ThreadItem>& HomeEmailList::items() const {
    return rows_->items();
}

QString HomeEmailList::rowKey(int row) const {
    return rows_->key(row);
}

QModelIndex HomeEmailList::indexOf(int row) const {
    return rows_->indexOf(row);
}

std::optional<int> HomeEmailList::rowAt(const QModelIndex& index) const {
    return rows_->rowAt(index);
}

void HomeEmailList::setLead(QWidget* header) {
    // The lead scrolls as part of the content, so it is for a parented section list that scrolls
    // by itself: one made as tall as its rows, or one that folds, keeps its title in the margin.
    // The first call builds the block; later calls exchange the header, and null takes it away.
    Q_ASSERT(parentWidget() && options_.mode == EmailListMode::section && !fitsRows() && !disclosure_);
    if (!leadBlock_) {
        leadBlock_ = new QWidget;
        leadBlock_->setObjectName(QStringLiteral("emailListLead"));
        auto* column = new QVBoxLayout(leadBlock_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The title leaves the list's top margin for the lead: the count heading scrolls too.
        titleLabel_->setParent(leadBlock_);
        const int side = options_.sideInset;
        titleLabel_->setContentsMargins(side + EmailRowFrame::sectionSide, 2, side + titleSide, 4);
        column->addWidget(titleLabel_);
        lead_ =
            new ScrollingLead(this, leadBlock_, [this](int height) { rows_->setLead(height, leadSpoken()); });
        showTitle();
    }
    if (header == leadHeader_) return;
    if (leadHeader_) {
        // Hidden at once, though deleted later: spokenParts() skips hidden widgets, so
        // refreshLead() below no longer reads the old header out.
        leadHeader_->hide();
        leadHeader_->deleteLater();
    }
    leadHeader_ = header;
    if (header) {
        // At index 0 the header stands above the title label, which was added to the column first.
        static_cast<QVBoxLayout*>(leadBlock_->layout())->insertWidget(0, header);
        header->show();
    }
    // An empty list is normally hidden, but the header lives inside it and has to be seen without
    // emails too.
    if (parentWidget() && rows_->items().empty()) setVisible(true);
    refreshLead();
}

namespace {

// What a widget shows, in order: a named part stands for everything inside it (a page
// header's texts are named as one, whole where the title is cut short).
void spokenParts(const QWidget& widget, QStringList& parts) {
    // Walks the children in order and goes down just into widgets that have neither a name nor
    // label text. A named panel holding the labels "A" and "B" adds its name alone; the same panel
    // without a name adds "A" and "B".
    for (const QObject* child : widget.children()) {
        const auto* part = qobject_cast<const QWidget*>(child);
        if (!part || part->isHidden()) continue;
        if (!part->accessibleName().isEmpty())
            parts << part->accessibleName();
        else if (const auto* label = qobject_cast<const QLabel*>(part); label && !label->text().isEmpty())
            parts << label->text();
        else
            spokenParts(*part, parts);
    }
}

}  // namespace

QString HomeEmailList::leadSpoken() const {
    if (!leadBlock_) return {};
    QStringList parts;
    spokenParts(*leadBlock_, parts);
    return parts.join(QStringLiteral(", "));
}

void HomeEmailList::refreshLead() {
    if (lead_) rows_->setLead(lead_->height(), leadSpoken());
}

std::optional<int> HomeEmailList::selectedRow() const {
    // A stack has no selection, so what builds on this, such as raisedRow() and the shortcuts,
    // does not apply there.
    if (options_.mode != EmailListMode::section) return std::nullopt;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return std::nullopt;
    return rows_->rowAt(selected.front());
}

std::optional<TodayPick> HomeEmailList::selectedPick() const {
    const auto row = selectedRow();
    if (!row) return std::nullopt;
    return TodayPick::email(rowKey(*row));
}

bool HomeEmailList::raisedRow(int row) const {
    // The quick action shortcuts belong to the selected row of the focused list. Several lists may
    // share a window, and the same key sequence on two visible bars would be ambiguous to Qt.
    return options_.mode == EmailListMode::section && hasFocus() && selectedRow() == row;
}

void HomeEmailList::pointerEntered(const QUuid& id) {
    if (!options_.quickActions) return;
    hovered_ = id;
    updateBar();
}

void HomeEmailList::pointerLeft(const QUuid& id) {
    if (!options_.quickActions) return;
    // Cleared only if that email is still the hovered one, so a late leave for one row does not
    // undo the enter of the next.
    if (hovered_ == id) hovered_.reset();
    updateBar();
}

std::vector<HomeEmailList::QuickAction> HomeEmailList::quickActions(const ThreadItem& item,
                                                                    bool raised) const {
    // The order is fixed, as the bar matches its buttons by index. Done stands last, so leaving it
    // out for a finished email does not shift the others. The closures hold their own copy of the
    // item and don't depend on the row staying in the model.
    HomeModel* home = services_.home;
    const Clock* clock = services_.clock;
    std::vector<QuickAction> actions;
    actions.push_back({QStringLiteral("Open in %1").arg(ChosenMailClient::name()), QString(),
                       QStringLiteral("Open in %1").arg(ChosenMailClient::name()), QKeySequence(),
                       [home, item] { home->openInMail(item); }});
    actions.push_back({QStringLiteral("Tomorrow"), QStringLiteral("Remind me tomorrow morning"),
                       QStringLiteral("Remind me tomorrow"),
                       raised ? QKeySequence(QStringLiteral("Ctrl+T")) : QKeySequence(), [home, item, clock] {
                           // The clock is read when the action runs, not when it is built: a bar
                           // left standing past midnight still counts tomorrow from the present
                           // day.
                           const Clock::WallTime now = clock->now();
                           startOnHome(*home, [item, now](HomeModel& m) {
                               return m.remind(item, FollowUpQuickChoice::tomorrow(), now, m.zone);
                           });
                       }});
    if (item.status != TrackerStatus::done)
        actions.push_back(
            {QStringLiteral("Done"), QString(), QStringLiteral("Mark as done"),
             raised ? QKeySequence(QStringLiteral("Ctrl+D")) : QKeySequence(), [home, item] {
                 startOnHome(*home, [item](HomeModel& m) { return m.setStatus(TrackerStatus::done, item); });
             }});
    return actions;
}

std::optional<int> HomeEmailList::quickActionRow() const {
    if (!options_.quickActions || rows_->items().empty() || !expanded_) return std::nullopt;
    // The pointer wins over the selection. A hovered id that is no longer among the rows falls
    // through to the selected row, which counts only while the list has focus.
    if (hovered_)
        if (const auto row = rows_->rowOf(*hovered_)) return row;
    if (const auto row = selectedRow(); row && hasFocus()) return row;
    return std::nullopt;
}

void HomeEmailList::updateAccess() {
    // Beside the list, not in it: a list view's accessible children are its cells only.
    if (!access_ && parentWidget()) {
        access_ = new EmailRowAccess(parentWidget());
        // The button is a child of the list's parent, so it would outlive the list; this
        // connection removes it with the list.
        connect(this, &QObject::destroyed, access_, &QObject::deleteLater);
    }
    if (!access_) return;
    // The selected row comes first, then the hovered one, then the row whose popover is open. With
    // none of them there is no row to act on, and the button hides.
    std::optional<int> row = selectedRow();
    if (!row && hovered_) row = rows_->rowOf(*hovered_);
    if (!row && popover_ && panel_) row = rows_->rowOf(panel_->itemID());
    if (!row) {
        access_->hide();
        return;
    }
    MenuAccessibility::setActions(access_, rowAccessibilityActions(*row));
    const QRect rect = visualRect(indexOf(*row));
    // The button is the list's sibling, so the row's corner is mapped from the viewport to the
    // common parent.
    access_->move(viewport()->mapTo(access_->parentWidget(), QPoint(rect.right() - 1, rect.top())));
    access_->show();
    access_->raise();
}

void HomeEmailList::updateBar() {
    updateAccess();
    if (!bar_) return;
    // Worked out from scratch on each call, so callers need not know what changed; calling it once
    // too often costs time but does no harm.
    const auto row = quickActionRow();
    if (!row) {
        bar_->hide();
        barFor_.reset();
        return;
    }
    const ThreadItem& item = rows_->item(*row);
    const auto actions = quickActions(item, raisedRow(*row));
    for (size_t i = 0; i < barButtons_.size(); ++i) {
        QToolButton* button = barButtons_[i];
        // A finished email has two actions for three buttons, so the third is hidden and keeps its
        // old texts until it is needed again.
        button->setVisible(i < actions.size());
        if (i >= actions.size()) continue;
        button->setToolTip(actions[i].help);
        button->setAccessibleName(actions[i].spoken);
        // For a row that is not raised the sequence is empty, which takes away a shortcut left
        // from an earlier row.
        button->setShortcut(actions[i].shortcut);
    }
    QPalette palette = bar_->palette();
    palette.setColor(QPalette::Window, KitEnvironment::color(this, VantelTheme::Token::surface));
    bar_->setPalette(palette);
    bar_->adjustSize();
    const QRect rect = visualRect(indexOf(*row));
    // Right-aligned and centred on the row: with the row's right edge at 399 and a bar 200 wide, x
    // is 399 - 200 - 8 = 191.
    bar_->move(rect.right() - bar_->width() - barInset, rect.center().y() - bar_->height() / 2);
    bar_->show();
    bar_->raise();
    barFor_ = item.id;
}

MenuCommands HomeEmailList::rowCommands(int row) {
    // Copies, not references: the rows may be replaced while the menu is open, and the commands
    // still have to mean the email it was opened for. Commands that call back into the list go
    // through the QPointer, as the list itself may be gone by then.
    const ThreadItem item = rows_->item(row);
    const QString key = rowKey(row);
    HomeModel& home = *services_.home;
    QPointer<HomeEmailList> self(this);
    MenuCommands commands;
    const bool tagPage = options_.tagPageMenu;
    commands.push_back(MenuCommand::action(
        tagPage ? QString::fromUtf8("Tags\u2026") : QString::fromUtf8("Edit\u2026"), [self, key] {
            if (self) self->editing_->set(key);
        }));
    for (MenuCommand& entry : EmailFollowUpMenu::commands(home, item, *services_.clock, [self, item] {
             if (self) self->pickReminder(item);
         }))
        commands.push_back(std::move(entry));
    if (auto lists = AddToCollectionMenu::command(home, item, advanced(), [self, item] {
            if (self) self->alert_->ask(item);
        }))
        commands.push_back(std::move(*lists));
    TemplatesModel* snippets = services_.snippets;
    // On a tag page the menu ends here with the mail command, without the snippet and sender
    // entries.
    if (tagPage) {
        commands.push_back(MenuCommand::separator());
        commands.push_back(
            MenuCommand::action(QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [self, item] {
                if (self) self->services_.home->openInMail(item);
            }));
        return commands;
    }
    // Offered just for an email that is waiting, and only when there is a snippet to copy, so the
    // submenu is not empty.
    if (item.status == TrackerStatus::waiting && snippets && !snippets->records().empty()) {
        MenuCommands copies;
        QClipboard* clipboard = services_.clipboard;
        for (const NoteTemplateRecord& snippet : snippets->records())
            copies.push_back(MenuCommand::action(
                snippet.name, [snippets = QPointer<TemplatesModel>(snippets), id = snippet.id, clipboard] {
                    // The snippet is found by id when chosen, through a guarded pointer to its
                    // model. Without a clipboard from the services, the application's own is used.
                    if (snippets) snippets->copy(id, clipboard ? clipboard : QGuiApplication::clipboard());
                }));
        commands.push_back(MenuCommand::submenu(QStringLiteral("Copy Follow-up"), std::move(copies)));
    }
    commands.push_back(MenuCommand::action(QString::fromUtf8("Show Sender\u2026"), [self, item] {
        if (self) self->showSender(item);
    }));
    commands.push_back(MenuCommand::separator());
    commands.push_back(
        MenuCommand::action(QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [self, item] {
            if (self) self->services_.home->openInMail(item);
        }));
    return commands;
}

std::vector<AccessibilityAction> HomeEmailList::rowAccessibilityActions(int row) {
    // The actions outlast this call on the access button, so they hold the email and its key by
    // value. The Pin or Unpin title reflects the email as it is now; updateAccess() replaces the
    // set when it runs again.
    const ThreadItem item = rows_->item(row);
    const QString key = rowKey(row);
    HomeModel* home = services_.home;
    const Clock* clock = services_.clock;
    QPointer<HomeEmailList> self(this);
    return {
        {QStringLiteral("Open in %1").arg(ChosenMailClient::name()),
         [home, item] { home->openInMail(item); }},
        {QStringLiteral("Edit"),
         [self, key] {
             if (self) self->editing_->set(key);
         }},
        {QStringLiteral("Remind Me Tomorrow"),
         [home, item, clock] {
             const Clock::WallTime now = clock->now();
             startOnHome(*home, [item, now](HomeModel& m) {
                 return m.remind(item, FollowUpQuickChoice::tomorrow(), now, m.zone);
             });
         }},
        {QStringLiteral("Mark as Done"),
         [home, item] {
             startOnHome(*home, [item](HomeModel& m) { return m.setStatus(TrackerStatus::done, item); });
         }},
        {item.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
         [home, item] { startOnHome(*home, [item](HomeModel& m) { return m.togglePin(item); }); }},
        {QStringLiteral("Show sender"),
         [self, item] {
             if (self) self->showSender(item);
         }},
    };
}

bool HomeEmailList::advanced() const {
    return services_.settings && services_.settings->advancedOrganising();
}

QString HomeEmailList::spoken(int row) const {
    // Taken from the delegate's content, after the settings, so a part hidden from the row is not
    // read out either.
    const EmailRowContent content = delegate_->content(row);
    QStringList parts{content.subject};
    if (content.preview) parts << *content.preview;
    if (!content.badges.empty()) parts << EmailFollowUpBadgeStrip::spokenLabel(content.badges);
    // Each tag is its own part and the first carries the lead-in: an untitled email tagged Work
    // and Urgent reads "No Subject, Tags: Work, Urgent".
    for (size_t i = 0; i < content.tags.size(); ++i)
        parts << EmailTagChips::spokenLabel({content.tags[i]}, i == 0);
    return parts.join(QStringLiteral(", "));
}

void HomeEmailList::pickReminder(const ThreadItem& item) {
    // One reminder sheet at a time: a second request while one is open is dropped.
    if (reminderSheet_) return;
    closePopover();
    reminderSheet_ = ReminderDateSheet::present(this, *services_.home, item, *services_.clock);
}

void HomeEmailList::showSender(const ThreadItem& item) {
    // The lambda takes parameters instead of captures because it is a coroutine: parameters are
    // copied into the coroutine's frame, while captures would die with the temporary lambda at the
    // first suspension.
    [](QPointer<HomeEmailList> self, QPointer<HomeModel> home, ThreadItem email) -> QCoro::Task<void> {
        if (!home) co_return;
        auto asking = home->profile(std::move(email));
        std::unique_ptr<PersonProfileModel> model = co_await asking;
        // Checked after the wait, in which the list may have been destroyed or another request may
        // have opened its sheet. No model means there is nothing to show.
        if (!self || !model || self->profileSheet_) co_return;
        PersonProfileModel* profile = model.get();
        // The view needs its close callback before the dialog around it exists. The shared pointer
        // is filled in once the dialog is made, and reads null again after the dialog is gone.
        auto sheet = std::make_shared<QPointer<QDialog>>();
        auto* view = new PersonProfileView(
            *profile,
            [home](const ThreadItem& one) {
                if (home) home->openInMail(one);
            },
            [sheet] {
                if (*sheet) (*sheet)->close();
            });
        QDialog* dialog = PresentedSheet::present(self, view);
        *sheet = dialog;
        // Until here the unique_ptr deletes the model on an early return. Now the dialog takes it
        // over, so the model lives as long as the view that refers to it.
        model.release()->setParent(dialog);
        self->profileSheet_ = dialog;
    }(QPointer<HomeEmailList>(this), QPointer<HomeModel>(services_.home), item);
}

void HomeEmailList::followEditingKey() {
    const std::optional<QString>& key = editing_->value();
    if (!key) {
        closePopover();
        return;
    }
    // With a shared key the row may belong to another list; this one then closes its popover, if
    // it has one.
    const auto row = rows_->rowOfKey(*key);
    if (!row) {
        closePopover();
        return;
    }
    // Called after each refill as well, so a popover already open for this key is left alone and
    // not rebuilt under the user's hands.
    if (popover_ && popoverKey_ == *key) return;
    openPopover(*row);
}

void HomeEmailList::openPopover(int row) {
    closePopover();
    // A hidden list has no row to anchor to. The key stays set, so a later followEditingKey() can
    // still open the popover.
    if (!isVisible()) return;
    const QString key = rowKey(row);
    const QUuid id = rows_->item(row).id;
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setObjectName(QStringLiteral("emailPanelPopover"));
    // The frame deletes itself when closed, so popover_ and panel_ must be let go of by then; the
    // hide callback and closePopover() see to that.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<HomeEmailList> self(this);
    auto* panel = new EmailPanel(services_, id, [self](const ThreadItem& item) {
        // The sheet replaces the popover: a popover closes under any window opened over it.
        if (self)
            QTimer::singleShot(0, self, [self, item] {
                if (self) self->pickReminder(item);
            });
    });
    layout->addWidget(panel);
    popover_ = frame;
    panel_ = panel;
    popoverKey_ = key;
    // Runs after popover_ and panel_ are set, because with nothing selected or hovered the access
    // button finds its row through the panel.
    updateAccess();
    if (access_) MenuAccessibility::expose(access_, frame);
    auto* watcher = new HideWatcher(frame);
    frame->installEventFilter(watcher);
    watcher->onHide = [self, alive = alive_, frame, key] {
        if (!*alive || !self) return;
        // Not so when closePopover() has already let go of this frame, or when a newer popover has
        // taken its place, whose pointers must stay. The closing of the key is reported in either
        // case.
        if (self->popover_ == frame) {
            // The popover deletes itself once hidden: no client may be led to it after.
            if (self->access_) MenuAccessibility::expose(self->access_, nullptr);
            self->popover_ = nullptr;
            self->panel_ = nullptr;
            self->popoverKey_.clear();
        }
        self->editing_->closed(key);
    };
    // Scrolled into view first, since the rectangle read next depends on the scroll position.
    scrollTo(indexOf(row));
    const QRect rect = visualRect(indexOf(row));
    frame->adjustSize();
    QPoint anchor = viewport()->mapToGlobal(QPoint(rect.right(), rect.center().y()));
    QPoint at(anchor.x() + 4, anchor.y() - frame->height() / 2);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Right of the row if it fits, else left of the row's right edge: on a screen 1920 wide,
        // an anchor at 1800 and a frame 300 wide would end at 2104, so x becomes 1800 - 300 - 4 =
        // 1496.
        if (at.x() + frame->width() > area.right())
            at.setX(std::max(area.left(), anchor.x() - frame->width() - 4));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow. A frame taller than the screen area starts at its top.
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - frame->height())));
    }
    frame->move(at);
    frame->show();
}

void HomeEmailList::closePopover() {
    if (!popover_) return;
    QFrame* frame = popover_;
    // Cleared before close(), which hides the frame and so runs the callback that reports to the
    // editing key. If that leads back here, popover_ is already null and the call ends at once.
    // popoverKey_ may keep its old value, as followEditingKey() tests popover_ first.
    popover_ = nullptr;
    panel_ = nullptr;
    frame->close();
}

int HomeEmailList::contentHeight() const {
    int height = 0;
    // A folded list counts no rows and shrinks to its margins, where title and footer stand. Three
    // rows of 40 under a top margin of 22 make 142.
    if (expanded_)
        for (int row = 0; row < int(rows_->items().size()); ++row) height += delegate_->rowHeight(row);
    const QMargins margins = viewportMargins();
    return height + margins.top() + margins.bottom() + 2 * frameWidth();
}

QSize HomeEmailList::sizeHint() const {
    if (fitsRows()) return {QListView::sizeHint().width(), contentHeight()};
    return QListView::sizeHint();
}

bool HomeEmailList::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the keys as an ordinary key press instead of
        // looking for a shortcut, so keyPressEvent() runs the action for the selected row.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_T || key->key() == Qt::Key_D) &&
            options_.quickActions && selectedRow()) {
            event->accept();
            return true;
        }
    }
    if (KitEnvironment::isRestyleEvent(event->type())) {
        viewport()->update();
        QTimer::singleShot(0, this, [this] { updateBar(); });
    }
    return QListView::event(event);
}

bool HomeEmailList::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverMove:
        case QEvent::HoverEnter: {
            const QPoint at = static_cast<QHoverEvent*>(event)->position().toPoint();
            const auto row = rows_->rowAt(indexAt(at));
            const std::optional<QUuid> now = row ? std::optional<QUuid>(rows_->item(*row).id) : std::nullopt;
            if (now != hovered_) {
                // The bar lies over the viewport, so a pointer that moves onto it still belongs to
                // the row. Leaving the row here would hide the bar just as it is about to be
                // clicked.
                if (hovered_ && !(bar_ && bar_->isVisible() && bar_->geometry().contains(at)))
                    pointerLeft(*hovered_);
                if (now) pointerEntered(*now);
            }
            break;
        }
        case QEvent::HoverLeave:
            // The pointer may leave the viewport because it entered the bar, in which case the row
            // stays hovered.
            if (hovered_ && !(bar_ && bar_->underMouse())) pointerLeft(*hovered_);
            break;
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

void HomeEmailList::keyPressEvent(QKeyEvent* event) {
    const auto row = selectedRow();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // The list given the keyboard stands on its first email (framed) before anything is
        // selected: Return opens that one.
        std::optional<int> opened = row;
        if (!opened && options_.mode == EmailListMode::section && currentIndex().isValid() &&
            !rows_->isLead(currentIndex()))
            opened = rows_->rowAt(currentIndex());
        if (opened) {
            editing_->set(rowKey(*opened));
            event->accept();
            return;
        }
        // With no row to open, the key is passed on to the parent widget.
        event->ignore();
        return;
    }
    if (row && options_.quickActions && event->modifiers() == Qt::ControlModifier &&
        (event->key() == Qt::Key_T || event->key() == Qt::Key_D)) {
        // Built as raised so that the shortcuts are filled in to compare with. Ctrl+D on a
        // finished email matches no action but is still accepted, so it does not reach anything
        // else.
        const auto actions = quickActions(rows_->item(*row), true);
        for (const QuickAction& action : actions)
            if (action.shortcut == QKeySequence(event->keyCombination())) action.run();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        if (row) {
            const QPoint at = visualRect(indexOf(*row)).center();
            // The Menu key and Shift+F10 go through the same handler as the mouse, marked as
            // coming from the keyboard so that it uses the selected row.
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
            contextMenuEvent(&menu);
            return;
        }
    }
    QListView::keyPressEvent(event);
    // Back at the first email the page's header comes back into sight above it.
    if (lead_ && rows_->rowAt(currentIndex()) == 0) scrollTo(rows_->index(0));
}

QModelIndex HomeEmailList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QListView::moveCursor(action, modifiers);
    // The lead is no row to stand on: up from the first email stays there.
    if (rows_->isLead(next)) return rows_->items().empty() ? QModelIndex() : indexOf(0);
    return next;
}

void HomeEmailList::mouseDoubleClickEvent(QMouseEvent* event) {
    const auto row = rows_->rowAt(indexAt(event->position().toPoint()));
    QListView::mouseDoubleClickEvent(event);
    if (row) editing_->set(rowKey(*row));
}

void HomeEmailList::contextMenuEvent(QContextMenuEvent* event) {
    QModelIndex index = indexAt(event->pos());
    QPoint at = event->pos();
    // From the keyboard the menu belongs to the selected row, wherever the list's middle is.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const auto row = selectedRow();
        index = row ? indexOf(*row) : currentIndex();
        if (index.isValid()) at = visualRect(index).center();
    }
    const auto row = rows_->rowAt(index);
    // Empty space and the lead give no row, and so no menu.
    if (!row) return;
    const MenuCommands commands = rowCommands(*row);
    QMenu menu(this);
    menu.setAccessibleName(QStringLiteral("Email"));
    fillMenu(&menu, commands);
    // exec() runs its own event loop, in which the list may be refilled; the commands were built
    // beforehand from copies.
    menu.exec(viewport()->mapToGlobal(at));
}

void HomeEmailList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Row heights depend on the width alone. relayout() may set a new fixed height and bring
    // another resize, and this test ends the chain because the width is then the same.
    if (delegate_->width() != viewport()->width()) relayout();
    updateBar();
}

void HomeEmailList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Reached by Tab, the list stands on its first email, so that Return opens it.
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (tabbed && options_.mode == EmailListMode::section && !selectedRow() && !rows_->items().empty())
        setCurrentIndex(indexOf(0));
    updateBar();
}

void HomeEmailList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    updateBar();
}

void HomeEmailList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // The row has moved within the viewport, so the bar and the access button are placed again.
    updateBar();
}

void HomeEmailList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    updateBar();
}

void HomeEmailList::updateGeometries() {
    QListView::updateGeometries();
    const int side = options_.sideInset;
    int top = 0;
    // The base class may ask for geometries while the constructor is still running, before the
    // label is made. With a lead block the title scrolls with the rows and takes no margin.
    if (titleLabel_ && !leadBlock_ && titleLabel_->isVisibleTo(this)) {
        const int height = std::max(titleLabel_->sizeHint().height(), disclosure_ ? 16 : 0);
        const bool stack = options_.mode == EmailListMode::stack;
        // A title 16 high gives 12 + 16 + 4 = 32 in a stack and 16 + 6 = 22 in a section.
        top = stack ? 12 + height + 4 : height + 6;
        int left = side + (stack ? titleSide : EmailRowFrame::sectionSide);
        if (disclosure_) {
            disclosure_->setGeometry(left - 4, 2, 16, height);
            left += 14;
        }
        titleLabel_->setGeometry(left, stack ? 12 : 2, width() - left - side - titleSide, height);
    }
    int bottom = 0;
    if (footer_ && footer_->isVisibleTo(this)) {
        // The 4 extra pixels are split around the footer: one 20 high gets a margin of 24 and
        // starts 22 above the list's lower edge, with 2 free above and below.
        bottom = footer_->sizeHint().height() + 4;
        footer_->setGeometry(side + EmailRowFrame::sectionSide, height() - bottom + 2,
                             width() - 2 * (side + EmailRowFrame::sectionSide), bottom - 4);
    }
    const QMargins wanted(side, top, side, bottom);
    // Setting margins resizes the viewport and can lead back into this method, so they are set
    // just when they differ.
    if (viewportMargins() != wanted) {
        setViewportMargins(wanted);
        // The title and the footer stand in the margins: a list as tall as its rows grows with them.
        if (fitsRows()) setFixedHeight(contentHeight());
    }
}

}  // namespace vantel
