/*
 * Builds its widgets once and afterwards only refills them. The constructor lays out header, line
 * and list inside one inner page widget, and three HomeModel signals as well as a first direct
 * call lead to update(). That looks up the selected id among the loaded tags, then either hides
 * the inner page or fills header and list from the model.
 */
#include "Home/Views/Emails/TaggedEmailsView.h"

#include "Appearance/Views/VantelListPage.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Home/Views/Emails/HomeEmailListView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace vantel {

namespace {

constexpr int pageSide = 32;

}  // namespace

TaggedEmailsView::TaggedEmailsView(EmailListServices services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("taggedEmails"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    page_ = new QWidget(this);
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new VantelPageHeader(QStringLiteral("Tag"), QString(), QString());
    header_->setContentsMargins(pageSide, 0, pageSide, 0);
    column->addWidget(header_);
    auto* line = new QFrame(page_);
    line->setObjectName(QStringLiteral("hairline"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setContentsMargins(pageSide, 0, pageSide, 0);
    column->addWidget(line);
    HomeEmailList::Options options;
    options.quickActions = false;
    options.mode = EmailListMode::section;
    options.sharedEditing = &editing_;
    options.tagPageMenu = true;
    // The inset is pageSide less EmailRowFrame::sectionSide, so that the two together make the 32
    // the header uses.
    options.sideInset = pageSide - EmailRowFrame::sectionSide;
    list_ = new HomeEmailList(services_, options, page_);
    column->addWidget(list_, 1);
    column->addStretch(0);
    root->addWidget(page_, 1);
    root->addStretch(0);
    for (auto signal :
         {&HomeModel::tagsChanged, &HomeModel::selectedTagChanged, &HomeModel::taggedItemsChanged})
        connect(services_.home, signal, this, &TaggedEmailsView::update);
    // The first fill is done by hand, without waiting for a signal; header_ and list_ must exist
    // by now.
    update();
}

void TaggedEmailsView::update() {
    const HomeModel& home = *services_.home;
    const TagRecord* tag = nullptr;
    if (home.selectedTag())
        for (const TagRecord& one : home.tags())
            if (one.id == *home.selectedTag()) tag = &one;
    shows_ = tag != nullptr;
    page_->setVisible(shows_);
    if (!tag) {
        // The rows are dropped as well as hidden, so the former tag's emails don't stay in the
        // list.
        list_->setItems({});
        return;
    }
    header_->setTitle(tag->name);
    header_->setSubtitle(HomeEmailListView::countText(tag->emailCount));
    list_->setItems(home.taggedItems());
}

}  // namespace vantel
