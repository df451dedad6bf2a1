/*
 * Shows the selected company: a header and summary that scroll with its emails, a bar for tagging
 * several emails at once, and buttons handed out for a toolbar. What it displays is rebuilt by
 * reload() from HomeModel; the page itself holds little more than the select mode, the chosen ids
 * and the company last shown. Changes go the other way: rows, menus and prompts start tasks on
 * HomeModel, and the model's signals lead back to reload(). Callbacks that run later hold guarded
 * pointers and copies, because the page, the model or its lists may have changed by then.
 */
#include "Home/Views/Timelines/ThreadTimelineView.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Model/HomeModel.h"
#include "Home/Views/Emails/AddToCollectionMenu.h"
#include "Home/Views/Timelines/CompanySummaryView.h"
#include "Home/Views/Timelines/ThreadActionsMenu.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Shown or hidden once placed: a widget without a parent would open as a window of its own
// when shown (and take the keyboard from the Home window). Until the page is placed, only
// the choice is kept.
void showPlaced(QWidget* widget, bool shown) {
    if (widget->parentWidget()) {
        widget->setVisible(shown);
    } else if (!shown) {
        // hide() opens no window; it marks the widget as hidden on purpose, and Qt keeps it hidden
        // when it is placed.
        widget->hide();
    } else if (widget->isHidden()) {
        // Takes back an earlier hide(). A hidden widget with this attribute counts as hidden on
        // purpose; without it, the widget appears with its parent once a layout takes it in.
        widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

// Runs `call` on the model as a task that nobody waits for. `call` takes a HomeModel& and returns
// the task to await. Both values are passed as parameters so that they live in the coroutine's
// frame until the work ends; captures would go with the temporary lambda. If the model is already
// gone, nothing runs.
template <typename Call>
void startTask(QPointer<HomeModel> model, Call call) {
    [](QPointer<HomeModel> home, Call body) -> QCoro::Task<void> {
        if (!home) co_return;
        auto running = body(*home);
        co_await running;
    }(std::move(model), std::move(call));
}

// The icon is a fixed picture in the colour and pixel density of the moment, so it has to be made
// again when the theme changes; restyle() does that through updateControls().
QIcon symbol(const QWidget* widget, const QString& name, VantelTheme::Token token = VantelTheme::Token::ink) {
    return QIcon(
        SymbolIcon::pixmap(name, 16, KitEnvironment::color(widget, token), widget->devicePixelRatioF()));
}

}  // namespace

// Spoken value of the filter button. Names follow the order of `tags`, not of the filter: tags A,
// B, C with a filter of C and A give "A, C". A filter id without a matching tag adds nothing.
QString TimelineSelection::filterValue(const std::vector<TagRecord>& tags, const QSet<QUuid>& filter) {
    if (filter.isEmpty()) return QStringLiteral("No tags on");
    QStringList names;
    for (const TagRecord& tag : tags)
        if (filter.contains(tag.id)) names << tag.name;
    return names.join(QStringLiteral(", "));
}

// Decides the checkmark in the tag menu. An empty choice gives false, so no tag looks set when
// nothing is chosen. Only emails found in `items` are checked: if 1 and 2 carry the tag, a choice
// of 1, 2 and an absent 9 still gives true.
bool TimelineSelection::heldByAll(const QUuid& tag, const QSet<QUuid>& chosen,
                                  const std::vector<ThreadItem>& items) {
    if (chosen.isEmpty()) return false;
    for (const ThreadItem& item : items)
        if (chosen.contains(item.id) && !item.tagIDs.contains(tag)) return false;
    return true;
}

// Keeps the chosen ids that are still among `items`: a choice of 1, 2, 3 with items 2, 3, 4 leaves
// 2 and 3.
QSet<QUuid> TimelineSelection::pruned(const QSet<QUuid>& chosen, const std::vector<ThreadItem>& items) {
    QSet<QUuid> kept;
    for (const ThreadItem& item : items)
        if (chosen.contains(item.id)) kept.insert(item.id);
    return kept;
}

// `inputs.model` must be set, as it is dereferenced before the body runs. `prompts`, `editTags`
// and `newCollection` may be left empty; they are tested before use.
ThreadTimelineView::ThreadTimelineView(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)), model_(*in_.model) {
    TimelineList::Host host;
    // The list's callbacks hold a guarded pointer, so one that comes after the page is gone does
    // nothing. Those that need the email look it up by the row's id, since it may have left the
    // company after the row was made.
    const QPointer<ThreadTimelineView> self(this);
    host.open = [self](const TimelineRow& row) {
        if (!self) return;
        if (const auto email = self->itemOf(row.id)) self->model_.openInMail(*email);
    };
    host.editTags = [self](const TimelineRow& row) {
        if (!self) return;
        if (const auto email = self->itemOf(row.id)) self->startTagging(*email);
    };
    host.menu = [self](const TimelineRow& row) -> MenuCommands {
        if (!self) return {};
        const auto email = self->itemOf(row.id);
        return email ? self->rowMenu(*email) : MenuCommands{};
    };
    host.actions = [self](const TimelineRow& row) -> std::vector<AccessibilityAction> {
        if (!self) return {};
        const auto email = self->itemOf(row.id);
        return email ? self->rowActions(*email) : std::vector<AccessibilityAction>{};
    };
    host.toggleChosen = [self](const TimelineRow& row) {
        if (self) self->toggleChosen(row.id);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header, the summary and the hairline scroll with the rows, above the first.
    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("companyTop"));
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(32, 0, 32, 0);
    column->setSpacing(0);
    header_ = new VantelPageHeader(QStringLiteral("Company"), QString());
    column->addWidget(header_);
    // The company summary goes here; 12 pixels below it.
    summarySlot_ = new QWidget;
    summarySlot_->setObjectName(QStringLiteral("companySummary"));
    auto* slotLayout = new QVBoxLayout(summarySlot_);
    slotLayout->setContentsMargins(0, 0, 0, 12);
    summary_ = new CompanySummaryView(model_);
    slotLayout->addWidget(summary_);
    column->addWidget(summarySlot_);
    divider_ = new QFrame;
    divider_->setFixedHeight(1);
    // The line is nothing but the frame's Window colour, which restyle() sets.
    divider_->setAutoFillBackground(true);
    column->addWidget(divider_);
    emptyText_ = new QLabel(QString::fromLatin1(filteredEmpty));
    emptyText_->setContentsMargins(0, 16, 0, 16);
    emptyText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(emptyText_);

    timeline_ = new TimelineList(std::move(host));
    timeline_->setSideInset(32);
    EmailListServices services;
    services.home = &model_;
    services.clock = in_.clock;
    // Without prompts from the page, the services keep their own default.
    if (in_.prompts) services.prompting = in_.prompts;
    services.alerting = in_.alerts;
    panels_ = new TimelinePanels(services, timeline_, this);
    layout->addWidget(timeline_, 1);
    // The spoken name is passed as a function, not a string, so it can be read again after the
    // header's title has changed.
    timeline_->setLead(top, [this] { return header_->textColumn()->accessibleName(); });

    bar_ = new QWidget;
    bar_->setObjectName(QStringLiteral("selectionBar"));
    bar_->setAutoFillBackground(true);
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(32, 8, 32, 8);
    count_ = new QLabel;
    barRow->addWidget(count_);
    barRow->addStretch();
    tagButton_ = new QPushButton(QStringLiteral("Tag"));
    auto* tagMenuWidget = new QMenu(tagButton_);
    // Filled each time it opens, so the tags and checkmarks are those of the present choice. The
    // filter menu below works the same way.
    connect(tagMenuWidget, &QMenu::aboutToShow, this, [this, tagMenuWidget] {
        tagMenuWidget->clear();
        fillMenu(tagMenuWidget, tagMenu());
    });
    tagButton_->setMenu(tagMenuWidget);
    barRow->addWidget(tagButton_);
    selectAll_ = new QPushButton(QStringLiteral("Select All"));
    selectAll_->setAttribute(Qt::WA_MacSmallSize);
    connect(selectAll_, &QPushButton::clicked, this, &ThreadTimelineView::selectAll);
    barRow->addWidget(selectAll_);
    layout->addWidget(bar_);

    // The toolbar buttons are made without a parent. toolbarItems() hands them out, and the widget
    // they are placed in then owns them and may delete them, so the code below tests these
    // pointers before use.
    filterButton_ = new QToolButton;
    filterButton_->setObjectName(QStringLiteral("tagFilter"));
    filterButton_->setAutoRaise(true);
    filterButton_->setPopupMode(QToolButton::InstantPopup);
    filterButton_->setToolTip(QStringLiteral("Show only emails with these tags"));
    auto* filterMenuWidget = new QMenu(filterButton_);
    connect(filterMenuWidget, &QMenu::aboutToShow, this, [this, filterMenuWidget] {
        filterMenuWidget->clear();
        fillMenu(filterMenuWidget, filterMenu());
    });
    filterButton_->setMenu(filterMenuWidget);
    // Hides the arrow that Qt draws on a button with a menu.
    filterButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    selectButton_ = new QToolButton;
    selectButton_->setObjectName(QStringLiteral("selectEmails"));
    selectButton_->setAutoRaise(true);
    connect(selectButton_, &QToolButton::clicked, this, [this] { setSelecting(!selecting_); });

    {
        ThreadActionsMenu::Inputs menu;
        menu.model = &model_;
        // With no company selected yet the menu starts with an empty summary; reload() hands it
        // the real one through setThread().
        menu.thread = thread().value_or(ThreadSummary{});
        menu.files = in_.files;
        menu.alerts = in_.alerts;
        menu.beep = in_.beep;
        menu.zone = model_.zone;
        menu.rename = [self](const QString& name) {
            if (self) self->renameCompany(name);
        };
        actions_ = new ThreadActionsMenu(std::move(menu));
    }

    shownThread_ = model_.selectedThread();
    // Each of these can alter the rows, the summary or the buttons. reload() rebuilds them all, so
    // one slot serves the four signals.
    for (auto signal : {&HomeModel::itemsChanged, &HomeModel::threadsChanged, &HomeModel::tagsChanged,
                        &HomeModel::collectionsChanged})
        connect(&model_, signal, this, &ThreadTimelineView::reload);
    // Needs its own pruning: reload() compares the choice with all of the company's emails, which
    // include those the filter hides.
    connect(&model_, &HomeModel::threadTagFilterChanged, this, [this] {
        // Emails the filter hides leave the selection.
        chosen_ = TimelineSelection::pruned(chosen_, model_.visibleItems());
        reload();
    });
    connect(&model_, &HomeModel::selectedThreadChanged, this, [this] {
        // The choice belongs to one company. A repeated signal for the same company must leave it
        // alone, hence the comparison with the id last shown.
        if (model_.selectedThread() != shownThread_) chosen_.clear();
        shownThread_ = model_.selectedThread();
        reload();
    });
    reload();
}

// Palettes and icons hold plain colours, not theme tokens, so they are set again on a restyle
// event and whenever the page is shown. updateControls() redraws the button icons.
void ThreadTimelineView::restyle() {
    const auto paint = [this](QWidget* widget, QPalette::ColorRole role, VantelTheme::Token token) {
        QPalette palette = widget->palette();
        palette.setColor(role, KitEnvironment::color(this, token));
        widget->setPalette(palette);
    };
    paint(divider_, QPalette::Window, VantelTheme::Token::hairline);
    paint(emptyText_, QPalette::WindowText, VantelTheme::Token::inkSecondary);
    paint(bar_, QPalette::Window, VantelTheme::Token::sidebar);
    paint(count_, QPalette::WindowText, VantelTheme::Token::inkSecondary);
    updateControls();
}

void ThreadTimelineView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (KitEnvironment::isRestyleEvent(event->type())) restyle();
}

void ThreadTimelineView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
}

ThreadTimelineView::~ThreadTimelineView() {
    // Toolbar controls that never reached the toolbar are ours to delete.
    for (QWidget* control :
         {static_cast<QWidget*>(filterButton_.data()), static_cast<QWidget*>(selectButton_.data()),
          static_cast<QWidget*>(actions_.data())})
        if (control && !control->parent()) delete control;
}

// Empty when nothing is selected, and also when the selected id is not in the model's list;
// callers treat both as no company to show. The result is a copy.
std::optional<ThreadSummary> ThreadTimelineView::thread() const {
    const auto& selected = model_.selectedThread();
    if (!selected) return std::nullopt;
    for (const ThreadSummary& thread : model_.threads())
        if (thread.id == *selected) return thread;
    return std::nullopt;
}

QString ThreadTimelineView::subtitle(const ThreadSummary& thread) {
    QString text = QString::number(thread.itemCount) + QStringLiteral(" email") +
                   (thread.itemCount == 1 ? QString() : QStringLiteral("s"));
    if (thread.domain) text += QStringLiteral(" · ") + *thread.domain;
    return text;
}

std::vector<QWidget*> ThreadTimelineView::toolbarItems() {
    // Kept while other companies are shown; hidden while none is.
    std::vector<QWidget*> items{filterButton_, selectButton_};
    if (actions_) items.push_back(actions_);
    return items;
}

// Searches all of the company's emails, also those hidden by the filter, and gives a copy, or
// nothing once the email has left.
std::optional<ThreadItem> ThreadTimelineView::itemOf(const QUuid& id) const {
    for (const ThreadItem& item : model_.items())
        if (item.id == id) return item;
    return std::nullopt;
}

// The entries run after this method has returned, so they capture guarded pointers and copies of
// ids or of the email, never the reference. The const_cast is there because they call methods that
// change the page, such as startTagging().
MenuCommands ThreadTimelineView::rowMenu(const ThreadItem& email) const {
    const QPointer<ThreadTimelineView> self(const_cast<ThreadTimelineView*>(this));
    const QPointer<HomeModel> model(&model_);
    const QUuid current = model_.selectedThread().value_or(QUuid());
    MenuCommands moves;
    for (const ThreadSummary& other : model_.threads()) {
        // The email is already in this company, so it is no target for a move.
        if (other.id == current) continue;
        moves.push_back(MenuCommand::action(other.name, [model, id = email.id, target = other.id] {
            startTask(model, [id, target](HomeModel& home) { return home.move({id}, target); });
        }));
    }
    moves.push_back(MenuCommand::separator());
    moves.push_back(MenuCommand::action(QString::fromUtf8("New Company…"), [self, id = email.id] {
        if (self) self->newCompany(id);
    }));
    MenuCommands menu;
    menu.push_back(MenuCommand::action(QString::fromUtf8("Tags…"), [self, email] {
        if (self) self->startTagging(email);
    }));
    // The panels supply these entries. The callback leads to collect(), so the page's own
    // newCollection handler is preferred there too. Moving the entries is fine, as the list they
    // come from is a temporary that lasts until the loop ends.
    for (MenuCommand& entry : panels_->followUpAndLists(email, advanced(), [self](const ThreadItem& one) {
             if (self) self->collect(one);
         }))
        menu.push_back(std::move(entry));
    menu.push_back(MenuCommand::separator());
    menu.push_back(
        MenuCommand::action(QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [model, email] {
            if (model) model->openInMail(email);
        }));
    menu.push_back(MenuCommand::submenu(QStringLiteral("Move to"), std::move(moves)));
    menu.push_back(MenuCommand::action(QStringLiteral("Remove from Company"), [model, id = email.id] {
        startTask(model, [id](HomeModel& home) { return home.remove(id); });
    }));
    return menu;
}

// Part of the row menu again, as named actions for accessibility clients. As in the menu, each
// action captures copies and guarded pointers.
std::vector<AccessibilityAction> ThreadTimelineView::rowActions(const ThreadItem& email) const {
    const QPointer<HomeModel> model(&model_);
    std::vector<AccessibilityAction> actions;
    actions.push_back({QStringLiteral("Remove from company"), [model, id = email.id] {
                           startTask(model, [id](HomeModel& home) { return home.remove(id); });
                       }});
    const QPointer<ThreadTimelineView> self(const_cast<ThreadTimelineView*>(this));
    // One action for each list and one for a new list: three lists add four actions to the removal
    // above. Where lists aren't offered, the removal stands alone.
    if (AddToCollectionMenu::offered(model_, advanced())) {
        for (const ChainRecord& list : model_.collections())
            actions.push_back({QStringLiteral("Add to ") + list.name, [model, email, id = list.id] {
                                   startTask(model,
                                             [email, id](HomeModel& home) { return home.add(email, id); });
                               }});
        actions.push_back({QStringLiteral("Add to a new list"), [self, email] {
                               if (self) self->collect(email);
                           }});
    }
    return actions;
}

MenuCommands ThreadTimelineView::filterMenu() const {
    const QPointer<HomeModel> model(&model_);
    MenuCommands menu;
    for (const TagRecord& tag : model_.tags()) {
        const bool on = model_.threadTagFilter().contains(tag.id);
        MenuCommand item = MenuCommand::action(tag.name, [model, id = tag.id] {
            if (!model) return;
            // The filter is read again at the click. remove() returns false if the tag wasn't in
            // it, so the same entry switches a tag on and off: a filter of A and B becomes B after
            // choosing A, and A and B after choosing it once more.
            QSet<QUuid> filter = model->threadTagFilter();
            if (!filter.remove(id)) filter.insert(id);
            model->setThreadTagFilter(std::move(filter));
        });
        menu.push_back(on ? std::move(item).withSymbol(QStringLiteral("checkmark")) : std::move(item));
    }
    menu.push_back(MenuCommand::separator());
    // Clears the whole filter, and is enabled only while there is one to clear.
    menu.push_back(MenuCommand::action(QStringLiteral("Show All"), [model] {
                       if (model) model->setThreadTagFilter({});
                   }).withEnabled(!model_.threadTagFilter().isEmpty()));
    return menu;
}

MenuCommands ThreadTimelineView::tagMenu() const {
    const QPointer<HomeModel> model(&model_);
    const QPointer<ThreadTimelineView> self(const_cast<ThreadTimelineView*>(this));
    MenuCommands menu;
    for (const TagRecord& tag : model_.tags()) {
        // Settled when the menu is filled, and used for both the checkmark and the action: a tag
        // on all the chosen emails is taken off them, any other is put on all. If two of three
        // chosen emails carry it, there is no checkmark and choosing it tags all three.
        const bool held = TimelineSelection::heldByAll(tag.id, chosen_, model_.items());
        MenuCommand item = MenuCommand::action(tag.name, [model, self, id = tag.id, held] {
            if (!self) return;
            // Only emails the company still holds: one that left it is never written.
            const QSet<QUuid> emails = TimelineSelection::pruned(self->chosen_, self->model_.items());
            startTask(model, [id, emails, held](HomeModel& home) { return home.setTag(id, emails, !held); });
        });
        menu.push_back(held ? std::move(item).withSymbol(QStringLiteral("checkmark")) : std::move(item));
    }
    return menu;
}

// Entering and leaving select mode both start with nothing chosen, so an old choice can't come
// back later.
void ThreadTimelineView::setSelecting(bool on) {
    selecting_ = on;
    chosen_.clear();
    reload();
}

void ThreadTimelineView::toggleChosen(const QUuid& email) {
    // remove() returns false when the id wasn't chosen, which is the case for adding it. reload()
    // then drops the id if the email is no longer in the company.
    if (!chosen_.remove(email)) chosen_.insert(email);
    reload();
}

// Takes only the emails that pass the tag filter, in line with the pruning done when the filter
// changes.
void ThreadTimelineView::selectAll() {
    chosen_.clear();
    for (const ThreadItem& item : model_.visibleItems()) chosen_.insert(item.id);
    reload();
}

void ThreadTimelineView::startTagging(const ThreadItem& email) {
    tagging_ = email.id;
    // An editor given by the page's creator goes first; the built-in panel serves when there is
    // none.
    if (in_.editTags)
        in_.editTags(timeline_, email);
    else
        panels_->edit(email);
}

// Chooses between the given handler and the panel as startTagging() does.
void ThreadTimelineView::collect(const ThreadItem& email) {
    if (in_.newCollection)
        in_.newCollection(email);
    else
        panels_->collect(email);
}

// `current` is the text the prompt starts with. Without a prompter, a returned name or a selected
// company, nothing is renamed.
void ThreadTimelineView::renameCompany(const QString& current) {
    if (!in_.prompts) return;
    NamePrompting::Request request{
        QStringLiteral("Rename company"), {}, QStringLiteral("Name"), current, QStringLiteral("Rename")};
    const auto name = in_.prompts->prompt(window(), request);
    if (!name) return;
    const auto selected = model_.selectedThread();
    if (!selected) return;
    startTask(QPointer<HomeModel>(&model_),
              [id = *selected, text = *name](HomeModel& home) { return home.rename(id, text); });
}

// Asks for a name, then splits this one email off into a company of that name. No name from the
// prompt leaves the email where it is.
void ThreadTimelineView::newCompany(const QUuid& email) {
    if (!in_.prompts) return;
    NamePrompting::Request request{QStringLiteral("New company"),
                                   QStringLiteral("The email moves to a company page of its own."),
                                   QStringLiteral("Name"), QString(), QStringLiteral("Create")};
    const auto name = in_.prompts->prompt(window(), request);
    if (!name) return;
    startTask(QPointer<HomeModel>(&model_),
              [email, text = *name](HomeModel& home) { return home.split({email}, text); });
}

// Brings the buttons and the selection bar in line with the model and the choice. It runs from
// reload() and from restyle(), so it must not rely on a fresh list of rows.
void ThreadTimelineView::updateControls() {
    const bool filtered = !model_.threadTagFilter().isEmpty();
    const bool shown = thread().has_value();
    if (actions_) showPlaced(actions_, shown);
    if (filterButton_) {
        // Without tags there is nothing to filter by, so the button is hidden even when a company
        // is shown.
        showPlaced(filterButton_, shown && !model_.tags().empty());
        // The kit draws no filled form of this symbol: a filter on shows it in the accent colour.
        filterButton_->setIcon(symbol(this, QStringLiteral("line.3.horizontal.decrease.circle"),
                                      filtered ? VantelTheme::Token::accent : VantelTheme::Token::ink));
        filterButton_->setAccessibleName(filtered ? QStringLiteral("Filtered by tag")
                                                  : QStringLiteral("Filter by tag"));
        filterButton_->setAccessibleDescription(
            TimelineSelection::filterValue(model_.tags(), model_.threadTagFilter()));
    }
    if (selectButton_) {
        showPlaced(selectButton_, shown);
        selectButton_->setIcon(symbol(
            this, selecting_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.circle")));
        selectButton_->setToolTip(selecting_ ? QStringLiteral("Done selecting")
                                             : QStringLiteral("Select several emails to tag them at once"));
        selectButton_->setAccessibleName(selecting_ ? QStringLiteral("Done Selecting")
                                                    : QStringLiteral("Select Emails"));
    }
    bar_->setVisible(selecting_);
    count_->setText(QString::number(chosen_.size()) + QStringLiteral(" selected"));
    // Needs both a chosen email and a tag to put on it.
    tagButton_->setEnabled(!chosen_.isEmpty() && !model_.tags().empty());
}

void ThreadTimelineView::reload() {
    // Ids of emails that left the company are never kept.
    chosen_ = TimelineSelection::pruned(chosen_, model_.items());
    const auto shown = thread();
    // The constructor gets here while the page may still have no parent, so the page goes through
    // showPlaced() like its buttons.
    showPlaced(this, true);
    header_->setTitle(shown ? shown->name : QString());
    header_->setSubtitle(shown ? std::optional<QString>(subtitle(*shown)) : std::nullopt);
    // Without a company the menu keeps the last one it was given, and updateControls() hides it.
    if (shown && actions_) actions_->setThread(*shown);
    std::vector<TimelineRow> rows;
    const std::vector<ThreadItem> visible = shown ? model_.visibleItems() : std::vector<ThreadItem>{};
    rows.reserve(visible.size());
    for (const ThreadItem& item : visible) {
        TimelineRow row;
        row.id = item.id;
        row.date = item.mailDate;
        row.title = item.title;
        row.note = item.notePreview;
        row.tags = model_.tagsOn(item);
        row.badges = EmailFollowUpBadges::badges(item, model_.zone);
        // Outside select mode `chosen` keeps its default; in select mode it is set on every row,
        // chosen or not.
        if (selecting_) row.chosen = chosen_.contains(item.id);
        rows.push_back(std::move(row));
    }
    timeline_->setRows(std::move(rows));
    // Every tag of the company's emails, also those the filter hides.
    QSet<QUuid> carried;
    if (shown)
        for (const ThreadItem& item : model_.items())
            for (const QUuid& tag : item.tagIDs) carried.insert(tag);
    summary_->setThreadTags(std::move(carried));
    // The text explains only an empty list caused by a filter; a company with no emails and no
    // filter shows none. This local hides the class's text of the same name, which the constructor
    // puts in the label.
    const bool filteredEmpty = shown && visible.empty() && !model_.threadTagFilter().isEmpty();
    emptyText_->setVisible(filteredEmpty);
    timeline_->setVisible(bool(shown));
    // Comes after the title, the summary and the empty text are set, as these make up the part
    // above the rows.
    timeline_->refreshLead();
    updateControls();
    // Set after updateControls(), which looks at select mode alone; here the bar also needs a
    // company.
    bar_->setVisible(selecting_ && shown);
}

}  // namespace vantel
