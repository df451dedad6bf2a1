/*
 * Shows the selected tag's emails as a timeline whose rows are rebuilt from the model on each
 * change. update() is the one path from model to screen: it finds the tag, sets the header and
 * hands a full set of rows to the list. Rows carry only an id for the way back, so an open, edit
 * or menu request looks the email up again with itemOf() and then goes to the model or the panels.
 * Scrolling drives readFurther(), which asks the model for more.
 */
#include "Home/Views/Timelines/TaggedEmailsView.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Sidebar/HomeViewSettings.h"
#include "Home/Views/Emails/HomeEmailListView.h"
#include "Home/Views/Timelines/TimelinePanels.h"
#include "Home/Views/Timelines/TimelineRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Shared by the header, the hairline and the rows, so that their edges line up.
constexpr int pageSide = 32;

}  // namespace

TaggedEmailsView::TaggedEmailsView(EmailListServices services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("taggedEmails"));
    const QPointer<TaggedEmailsView> self(this);
    TimelineList::Host host;
    // The row may be older than the model's list. If its email is no longer there, itemOf() finds
    // nothing and the request is dropped. The same holds for the two callbacks below.
    host.open = [self](const TimelineRow& row) {
        if (!self) return;
        if (const auto email = self->itemOf(row.id)) self->services_.home->openInMail(*email);
    };
    host.editTags = [self](const TimelineRow& row) {
        if (!self) return;
        // panels_ doesn't exist yet when this callback is made, because the panels need the
        // timeline and the timeline needs its host. It is read through self at call time for that
        // reason.
        if (const auto email = self->itemOf(row.id)) self->panels_->edit(*email);
    };
    host.menu = [self](const TimelineRow& row) -> MenuCommands {
        if (!self) return {};
        const auto email = self->itemOf(row.id);
        return email ? self->rowMenu(*email) : MenuCommands{};
    };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    page_ = new QWidget(this);
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The header and its hairline scroll with the rows.
    auto* top = new QWidget;
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);
    header_ = new VantelPageHeader(QStringLiteral("Tag"), QString(), QString());
    header_->setContentsMargins(pageSide, 0, pageSide, 0);
    topColumn->addWidget(header_);
    // The hairline under the header, inset like the rows.
    auto* lineRow = new QWidget(top);
    auto* lineLayout = new QHBoxLayout(lineRow);
    lineLayout->setContentsMargins(pageSide, 0, pageSide, 0);
    divider_ = new QWidget(lineRow);
    divider_->setObjectName(QStringLiteral("hairline"));
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    lineLayout->addWidget(divider_);
    topColumn->addWidget(lineRow);
    timeline_ = new TimelineList(std::move(host), page_);
    timeline_->setSideInset(pageSide);
    column->addWidget(timeline_, 1);
    // The text is fetched through a function because the header's title changes with the tag;
    // update() calls refreshLead() after setting it.
    timeline_->setLead(top, [this] { return header_->textColumn()->accessibleName(); });
    root->addWidget(page_, 1);
    panels_ = new TimelinePanels(services_, timeline_, this);
    for (auto signal :
         {&HomeModel::tagsChanged, &HomeModel::selectedTagChanged, &HomeModel::taggedItemsChanged})
        connect(services_.home, signal, this, &TaggedEmailsView::update);
    // The next page is read as the rows scrolled to come near the end of those read.
    connect(timeline_->verticalScrollBar(), &QScrollBar::valueChanged, this, &TaggedEmailsView::readFurther);
    // A change of range matters as well as scrolling: when the rows don't fill the window there is
    // nothing to scroll, and the value alone would never ask for more.
    connect(timeline_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TaggedEmailsView::readFurther);
    update();
}

// Reads on once the bar is within two page steps of its end. With a maximum of 3000 and a page
// step of 400, that starts at 2200. Rows that all fit give a maximum of 0, which passes at once.
// readingFurther_ allows one read at a time, so bar movements during a read return here.
void TaggedEmailsView::readFurther() {
    const QScrollBar* bar = timeline_->verticalScrollBar();
    if (readingFurther_ || !services_.home->hasMoreTagged() ||
        bar->value() < bar->maximum() - 2 * bar->pageStep())
        return;
    readingFurther_ = true;
    // The view and the model are passed as guarded parameters, which live in the coroutine's
    // frame, and both are tested again after the wait.
    [](QPointer<TaggedEmailsView> self, QPointer<HomeModel> home) -> QCoro::Task<void> {
        if (!home) co_return;
        const std::size_t before = home->taggedItems().size();
        auto reading = home->showMoreTagged();
        co_await reading;
        if (!self || !home) co_return;
        self->readingFurther_ = false;
        // Still near the end (a tall window, or a key held down): the page after.
        if (home->taggedItems().size() > before) self->readFurther();
    }(this, services_.home);
}

// The palette holds a fixed colour, so it must be set again whenever the theme's colours may have
// changed: on each restyle event and each time the page is shown.
void TaggedEmailsView::restyle() {
    QPalette palette = divider_->palette();
    palette.setColor(QPalette::Window, KitEnvironment::color(this, VantelTheme::Token::hairline));
    divider_->setPalette(palette);
}

void TaggedEmailsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (KitEnvironment::isRestyleEvent(event->type())) restyle();
}

void TaggedEmailsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restyle();
}

bool TaggedEmailsView::advanced() const {
    // Without settings, the advanced entries count as switched off.
    return services_.settings && services_.settings->advancedOrganising();
}

// Returns a copy, so the caller can keep the email after the model's list is reloaded.
std::optional<ThreadItem> TaggedEmailsView::itemOf(const QUuid& id) const {
    for (const ThreadItem& item : services_.home->taggedItems())
        if (item.id == id) return item;
    return std::nullopt;
}

// Each action holds its own copy of the email and a guarded pointer to the view, because it may
// run after the row or the page is gone.
MenuCommands TaggedEmailsView::rowMenu(const ThreadItem& email) {
    const QPointer<TaggedEmailsView> self(this);
    MenuCommands menu;
    menu.push_back(MenuCommand::action(QString::fromUtf8("Tags\u2026"), [self, email] {
        if (self) self->panels_->edit(email);
    }));
    for (MenuCommand& entry : panels_->followUpAndLists(email, advanced(), [self](const ThreadItem& one) {
             if (self) self->panels_->collect(one);
         }))
        menu.push_back(std::move(entry));
    menu.push_back(MenuCommand::separator());
    menu.push_back(
        MenuCommand::action(QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [self, email] {
            if (self) self->services_.home->openInMail(email);
        }));
    return menu;
}

// Hides QWidget::update(), so a call on this type rebuilds the page and doesn't just ask for a
// repaint.
void TaggedEmailsView::update() {
    const HomeModel& home = *services_.home;
    const TagRecord* tag = nullptr;
    if (home.selectedTag())
        for (const TagRecord& one : home.tags())
            if (one.id == *home.selectedTag()) tag = &one;
    // No selection and a selected id that isn't loaded are treated alike: the page is hidden, and
    // the empty rows set below clear out the previous tag's emails.
    shows_ = tag != nullptr;
    page_->setVisible(shows_);
    std::vector<TimelineRow> rows;
    if (tag) {
        header_->setTitle(tag->name);
        // This count comes from the tag, so it can be larger than the number of rows while further
        // pages are unread.
        header_->setSubtitle(HomeEmailListView::countText(tag->emailCount));
        rows.reserve(home.taggedItems().size());
        for (const ThreadItem& item : home.taggedItems()) {
            TimelineRow row;
            row.id = item.id;
            row.date = item.mailDate;
            row.title = item.title;
            row.note = item.notePreview;
            row.tags = home.tagsOn(item);
            row.badges = EmailFollowUpBadges::badges(item, home.zone);
            rows.push_back(std::move(row));
        }
    }
    timeline_->setRows(std::move(rows));
    timeline_->refreshLead();
}

}  // namespace vantel
