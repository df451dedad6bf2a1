#include "Home/Views/Emails/HomeEmailListView.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelListPage.h"

#include <QVBoxLayout>

namespace vantel {

namespace {

constexpr int pageSide = 16;

}  // namespace

HomeEmailListView::HomeEmailListView(EmailListServices services, std::optional<QString> title,
                                     std::vector<ThreadItem> items, bool quickActions, QWidget* header,
                                     QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("homeEmailListView"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    HomeEmailList::Options options;
    options.title = std::move(title);
    options.quickActions = quickActions;
    options.mode = EmailListMode::section;
    options.sharedEditing = &editing_;
    options.sideInset = pageSide;
    list_ = new HomeEmailList(services_, std::move(options), this);
    vantelListPage(list_);
    column_->addWidget(list_, 1);
    // The header and the count heading are the list's first row: they scroll with the emails.
    list_->setLead(nullptr);
    setHeader(header);
    list_->setItems(std::move(items));
}

void HomeEmailListView::setHeader(QWidget* header) {
    if (header == header_) return;
    header_ = header;
    if (header) header->setContentsMargins(pageSide + EmailRowFrame::sectionSide, 0, pageSide, 0);
    list_->setLead(header);
}

void HomeEmailListView::follow(std::function<std::vector<ThreadItem>()> source,
                               std::vector<void (HomeModel::*)()> signals) {
    for (auto signal : signals)
        connect(services_.home, signal, this, [this, source] { list_->setItems(source()); });
    list_->setItems(source());
}

QString HomeEmailListView::countText(int count) {
    return QString::number(count) + QStringLiteral(" email") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString HomeSearchResultsView::helpLine() {
    return QStringLiteral(
        "Search words, or narrow with from:address, is:waiting, has:reminder, after:2026-09-01 or "
        "before:2026-10-01.");
}

HomeSearchResultsView::HomeSearchResultsView(EmailListServices services, QWidget* parent)
    : HomeEmailListView(services, std::nullopt, {}, false, nullptr, parent) {
    setObjectName(QStringLiteral("homeSearchResults"));
    noMatch_ = new QWidget;
    noMatch_->setObjectName(QStringLiteral("searchNoMatch"));
    auto* lines = new QVBoxLayout(noMatch_);
    lines->setContentsMargins(0, 8, 0, 8);
    lines->setSpacing(4);
    noMatchText_ = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::inkSecondary);
    noMatchText_->setWordWrap(true);
    lines->addWidget(noMatchText_);
    auto* help = new KitLabel(helpLine(), VantelStyle::TextStyle::caption, VantelTheme::Token::inkSecondary);
    help->setWordWrap(true);
    lines->addWidget(help);
    setHeader(noMatch_);
    connect(services_.home, &HomeModel::searchResultsChanged, this, &HomeSearchResultsView::update);
    connect(services_.home, &HomeModel::searchTextChanged, this, &HomeSearchResultsView::update);
    connect(services_.home, &HomeModel::searchStoppedChanged, this, &HomeSearchResultsView::update);
    update();
}

void HomeSearchResultsView::update() {
    const std::vector<ThreadItem>& results = services_.home->searchResults();
    const bool none = results.empty();
    const bool searching = services_.home->isSearching();
    // Until the first answer for this text comes, an empty list says nothing about it. A
    // screen reader hears each text the sentence takes, hidden or not: with emails found it
    // is hidden first and never told that none matched; without, it shows once it is right.
    if (!none) noMatch_->setVisible(false);
    const QString text = services_.home->searchText();
    // No text, or no answer coming for it before the next refresh (the window's notice tells
    // that a read failed): neither searching nor an empty answer is true, so nothing is said.
    const bool silent = text.isEmpty() || services_.home->searchStopped();
    if (silent)
        noMatchText_->clear();
    else if (searching)
        noMatchText_->setText(QString::fromUtf8("Searching for \u201C%1\u201D\u2026").arg(text));
    else if (none)
        noMatchText_->setText(QString::fromUtf8("No emails match \u201C%1\u201D.").arg(text));
    noMatch_->setVisible(none && !silent);
    list()->setTitle(results.empty() ? std::nullopt : std::optional<QString>(countText(int(results.size()))));
    list()->setItems(results);
}

}  // namespace vantel
