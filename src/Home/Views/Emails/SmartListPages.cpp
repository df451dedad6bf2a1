/*
 * Fills two Home pages, one for the selected smart filter and one for the selected saved view,
 * from the home model. Both build the same header block, hand it to the base page as its scrolling
 * header, and connect the model's signals to their update(). Each update() reads the whole state
 * afresh, so the order in which the signals arrive doesn't matter. With nothing selected to show,
 * header, title and rows are all cleared.
 */
#include "Home/Views/Emails/SmartListPages.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelPageHeader.h"

#include <QVBoxLayout>

namespace vantel {

namespace {

constexpr const char* eyebrow = "Smart List";

// The header block both pages share: the page header, then one line in secondary ink.
QWidget* headerBlock(VantelPageHeader*& header, KitLabel*& notice) {
    // Has no parent yet; the caller passes the block to setHeader(). The two references are set
    // here so that update() can later change the texts in place.
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    header = new VantelPageHeader(QString::fromLatin1(eyebrow), QString());
    column->addWidget(header);
    notice = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    notice->setObjectName(QStringLiteral("smartListNotice"));
    notice->setWordWrap(true);
    notice->setContentsMargins(0, 0, 0, 8);
    column->addWidget(notice);
    return block;
}

}  // namespace

// No heading for an empty list, where the notice speaks instead: 0 gives none, 1 gives "1 email"
// and 12 gives "12 emails".
std::optional<QString> smartListCountTitle(std::size_t count) {
    if (count == 0) return std::nullopt;
    return HomeEmailListView::countText(int(count));
}

QString SmartFilterEmailsView::emptyText(SmartFilter filter) {
    if (filter.which == SmartFilter::Case::weeklyReview)
        return QStringLiteral("Nothing to review. Every tagged email has had news this week.");
    return QStringLiteral("No emails match.");
}

SmartFilterEmailsView::SmartFilterEmailsView(EmailListServices services, QWidget* parent)
    // Only Weekly Review's rows offer the quick actions; the page is built again for another list.
    : HomeEmailListView(services, std::nullopt, {},
                        services.home->selectedSmart() &&
                            services.home->selectedSmart()->which == SmartFilter::Case::weeklyReview,
                        nullptr, parent) {
    setObjectName(QStringLiteral("smartFilterEmails"));
    // The base constructor got a null header because the block fills members of this class, which
    // can be set only once the base is built.
    top_ = headerBlock(pageHeader_, notice_);
    setHeader(top_);
    for (auto signal : {&HomeModel::selectedSmartChanged, &HomeModel::smartItemsChanged})
        connect(services_.home, signal, this, &SmartFilterEmailsView::update);
    // The signals tell only of later changes, so the state already in the model is read once here.
    update();
}

void SmartFilterEmailsView::update() {
    const HomeModel& home = *services_.home;
    const std::optional<SmartFilter>& smart = home.selectedSmart();
    // Clears the rows as well as the header, so those of the last filter don't stay behind when
    // the selection goes.
    if (!smart) {
        top_->setVisible(false);
        list()->setTitle(std::nullopt);
        list()->setItems({});
        return;
    }
    const std::vector<ThreadItem>& items = home.smartItems();
    pageHeader_->setTitle(smart->title());
    pageHeader_->setSubtitle(smart->description());
    notice_->setText(emptyText(*smart));
    notice_->setVisible(items.empty());
    top_->setVisible(true);
    // The count is of the rows in hand, so it is shown only when the model says they are the whole
    // result.
    list()->setTitle(home.smartItemsWhole() ? smartListCountTitle(items.size()) : std::nullopt);
    list()->setItems(items);
}

// Only a supported view depends on `hasEmails`. The other two kinds give their notice whatever
// rows are there, since their filter can't be applied.
std::optional<QString> SavedViewEmailsView::noticeText(const SavedViewContent& content, bool hasEmails) {
    switch (content.kind) {
        case SavedViewContent::Kind::supported:
            if (hasEmails) return std::nullopt;
            return QStringLiteral("No emails match this view.");
        case SavedViewContent::Kind::unsupported:
            return QStringLiteral("This view was made by a newer Vantel, so it shows nothing here.");
        case SavedViewContent::Kind::unreadable:
            return QStringLiteral(
                "This view\u2019s saved filter is damaged, so it shows nothing here. Edit it to set the "
                "filter again.");
    }
    return std::nullopt;
}

SavedViewEmailsView::SavedViewEmailsView(EmailListServices services, QWidget* parent)
    : HomeEmailListView(services, std::nullopt, {}, false, nullptr, parent) {
    setObjectName(QStringLiteral("savedViewEmails"));
    top_ = headerBlock(pageHeader_, notice_);
    setHeader(top_);
    // The list of views counts too: a rename or a removal changes this page while the selected id
    // stays the same.
    for (auto signal :
         {&HomeModel::savedViewsChanged, &HomeModel::selectedViewChanged, &HomeModel::viewItemsChanged})
        connect(services_.home, signal, this, &SavedViewEmailsView::update);
    update();
}

// Looks the selected id up in the loaded views and returns a copy. No selection and an id that is
// no longer among the views both give none, so update() treats them alike.
std::optional<SavedViewRecord> SavedViewEmailsView::view() const {
    const HomeModel& home = *services_.home;
    if (!home.selectedView()) return std::nullopt;
    for (const SavedViewRecord& record : home.savedViews())
        if (record.id == *home.selectedView()) return record;
    return std::nullopt;
}

void SavedViewEmailsView::update() {
    const std::optional<SavedViewRecord> shown = view();
    if (!shown) {
        // A view that is gone shows nothing, whatever an earlier load listed.
        top_->setVisible(false);
        list()->setTitle(std::nullopt);
        list()->setItems({});
        return;
    }
    const std::vector<ThreadItem>& items = services_.home->viewItems();
    pageHeader_->setTitle(shown->name);
    // Clears the subtitle, as a saved view sets none here.
    pageHeader_->setSubtitle(std::nullopt);
    const std::optional<QString> notice = noticeText(shown->content, !items.empty());
    notice_->setText(notice.value_or(QString()));
    // Follows the notice, not the row count, so an unsupported or damaged view explains itself in
    // every case.
    notice_->setVisible(bool(notice));
    top_->setVisible(true);
    list()->setTitle(services_.home->viewItemsWhole() ? smartListCountTitle(items.size()) : std::nullopt);
    list()->setItems(items);
}

}  // namespace vantel
