/*
 * Runs a search for each change of the text and lists the answers, handing the chosen email to the
 * choose callback. The path is textChanged() or the first showEvent(), then runSearch(),
 * setResults() and refreshState(). The pick is held as an email id in selected_, not as a row, so
 * it can be found again in a new answer. List rows and results_ share one order, and that is how a
 * clicked row is turned back into its email.
 */
#include "Notes/Views/EmailLinkPicker.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelStyle.h"
#include "Support/SkeletonDate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Holds the finished day text of a row; setResults() writes it and the delegate draws it as the
// second line.
constexpr int dateRole = Qt::UserRole + 1;

// Subject over the day, the day in the caption font and the secondary ink.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        Q_UNUSED(index);
        // Both line heights, a gap of 2 and the insets of 4 above and below that paint() applies.
        // With fonts 16 and 13 high a row is 16 + 2 + 13 + 8 = 39.
        const int height = QFontMetrics(option.font).height() + 2 +
                           QFontMetrics(VantelStyle::font(VantelStyle::TextStyle::caption)).height() + 8;
        return {option.rect.width(), height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // With the text cleared the style draws just the row's background and selection; the two
        // lines are drawn over it below.
        base.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QRect area = option.rect.adjusted(6, 4, -6, -4);
        painter->save();
        painter->setFont(option.font);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::Text));
        const QFontMetrics titleMetrics(option.font);
        const QRect titleRect(area.left(), area.top(), area.width(), titleMetrics.height());
        painter->drawText(
            titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
        const QFont caption = VantelStyle::font(VantelStyle::TextStyle::caption);
        painter->setFont(caption);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : KitEnvironment::color(widget, VantelTheme::Token::inkSecondary));
        // QRect's bottom() is the last row inside the rectangle, so adding 3 leaves a gap of 2. A
        // title at top 4 and 16 high has its bottom at 19, and the day starts at 22 with 20 and 21
        // free. Keep this in step with sizeHint().
        const QRect dateRect(area.left(), titleRect.bottom() + 3, area.width(),
                             QFontMetrics(caption).height());
        painter->drawText(dateRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(dateRole).toString());
        painter->restore();
    }
};

}  // namespace

EmailLinkPicker::EmailLinkPicker(Search search, Choose choose, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent),
      search_(std::move(search)),
      choose_(std::move(choose)),
      cancelAction_(std::move(cancel)) {
    setMinimumSize(minimumWidth, minimumHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);

    field_ = new QLineEdit;
    field_->setPlaceholderText(QStringLiteral("Search subjects, companies, lists, tags and notes"));
    field_->setAccessibleName(QStringLiteral("Search emails"));
    field_->setClearButtonEnabled(false);
    stack->addWidget(field_);

    // The list and, over it while it is empty, the sentence that says why.
    auto* listArea = new QGridLayout;
    listArea->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget;
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not take ownership of its delegate, so the list is also made its parent.
    list_->setItemDelegate(new RowDelegate(list_));
    list_->setAccessibleName(QStringLiteral("Emails"));
    // Holds because the delegate's height depends on the fonts alone, not on a row's text; a
    // delegate with rows of varying height would need this off.
    list_->setUniformItemSizes(true);
    placeholder_ = new QLabel;
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    listArea->addWidget(list_, 0, 0);
    // Shares the list's grid cell, which puts the label on top of it without moving anything when
    // it comes and goes.
    listArea->addWidget(placeholder_, 0, 0, Qt::AlignCenter);
    stack->addLayout(listArea, 1);

    QDialogButtonBox* buttons = SheetButtons::row();
    cancel_ = SheetButtons::addCancel(buttons);
    link_ = buttons->addButton(QStringLiteral("Link"), QDialogButtonBox::AcceptRole);
    link_->setDefault(true);
    stack->addWidget(buttons);

    // The tint of the panel: its selection and its default button.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, KitEnvironment::color(this, VantelTheme::Token::accentFill));
    tinted.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(tinted);
    QPalette secondary = placeholder_->palette();
    secondary.setColor(QPalette::WindowText, KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
    placeholder_->setPalette(secondary);

    connect(field_, &QLineEdit::textChanged, this, &EmailLinkPicker::textChanged);
    connect(list_, &QListWidget::itemSelectionChanged, this, &EmailLinkPicker::selectionChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        if (row >= 0 && std::size_t(row) < results_.size() && choose_) choose_(results_[std::size_t(row)]);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelAction_) cancelAction_();
    });
    connect(link_, &QPushButton::clicked, this, &EmailLinkPicker::linkSelected);
    // Sets the opening state before any search has run: Link disabled and the prompt to type
    // showing.
    refreshState();
}

EmailLinkPicker::~EmailLinkPicker() = default;

QString EmailLinkPicker::rowTitle(const ThreadItem& item) {
    return item.title ? *item.title : QStringLiteral("No Subject");
}

QString EmailLinkPicker::rowDate(const ThreadItem& item, const QTimeZone& zone, const QLocale& locale) {
    if (!item.mailDate) return {};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(item.mailDate->time_since_epoch());
    // The locale's abbreviated date without a time ("Mar 5, 2024", "5 Mar 2024").
    return shownDay(ms.count(), zone.id(), locale);
}

void EmailLinkPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
    // The first show searches with whatever the field holds, normally nothing; later shows keep
    // the list as it is.
    if (!searchedOnce_) {
        searchedOnce_ = true;
        runSearch(field_->text());
    }
}

void EmailLinkPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The field hands Return on after its own handling; the field's Return also links
            // the first result while nothing is selected.
            if (field_->hasFocus())
                linkFromField();
            else
                linkSelected();
            event->accept();
            return;
        case Qt::Key_Escape:
            if (cancelAction_) cancelAction_();
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void EmailLinkPicker::textChanged(const QString& text) {
    // Text entered before the first show has already started its search, so showEvent() must not
    // start a second one.
    searchedOnce_ = true;
    refreshState();
    runSearch(text);
}

QCoro::Task<void> EmailLinkPicker::runSearch(QString text) {
    // Numbers the searches so that only the newest may fill the list. Typing "a" and then "ab"
    // starts 1 and 2; if the answer to 1 comes last, it finds generation_ at 2 and is dropped.
    const int generation = ++generation_;
    QPointer<EmailLinkPicker> self(this);
    std::vector<ThreadItem> answer;
    if (search_) {
        try {
            answer = co_await search_(std::move(text));
        } catch (...) {
            // A failed search counts as an empty answer, so it still replaces the rows of the
            // previous text.
            answer.clear();
        }
    }
    // The picker may have been deleted during the wait. self has to be tested first, because
    // generation_ is a member and must not be read once the picker is gone.
    if (!self || generation != generation_) co_return;
    setResults(std::move(answer));
}

void EmailLinkPicker::setResults(std::vector<ThreadItem> results) {
    results_ = std::move(results);
    // Looked up after results_ is replaced, so the old pick is tested against the new answer. With
    // B picked, an answer of A, B keeps B, an answer of A, C picks A, and an empty one leaves
    // nothing picked.
    if (!result(selected_))
        selected_ = results_.empty() ? std::nullopt : std::optional<QUuid>(results_.front().id);
    // Rebuilding the rows can raise selection signals; while this is set selectionChanged()
    // ignores them, so a half-filled list cannot overwrite selected_.
    filling_ = true;
    list_->clear();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QLocale locale;
    int current = -1;
    for (std::size_t i = 0; i < results_.size(); ++i) {
        const ThreadItem& item = results_[i];
        auto* row = new QListWidgetItem(rowTitle(item));
        row->setData(dateRole, rowDate(item, zone, locale));
        list_->addItem(row);
        if (selected_ && item.id == *selected_) current = int(i);
    }
    if (current >= 0) {
        list_->setCurrentRow(current);
        list_->scrollToItem(list_->item(current));
    }
    // Cleared only after the current row is set, since that also changes the selection.
    filling_ = false;
    refreshState();
}

void EmailLinkPicker::selectionChanged() {
    if (filling_) return;
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    const int row = chosen.isEmpty() ? -1 : list_->row(chosen.front());
    // An empty selection gives row -1 and so clears the pick, which disables Link in
    // refreshState().
    selected_ = row >= 0 && std::size_t(row) < results_.size()
                    ? std::optional<QUuid>(results_[std::size_t(row)].id)
                    : std::nullopt;
    refreshState();
}

// The pointer goes into results_ and is valid only until the next setResults(). An id that is no
// longer listed gives null.
const ThreadItem* EmailLinkPicker::result(const std::optional<QUuid>& id) const {
    if (!id) return nullptr;
    for (const ThreadItem& item : results_)
        if (item.id == *id) return &item;
    return nullptr;
}

void EmailLinkPicker::linkSelected() {
    if (const ThreadItem* item = result(selected_); item && choose_) choose_(*item);
}

void EmailLinkPicker::linkFromField() {
    // setResults() already picks the first result, so this matters when the user has cleared the
    // selection in the list.
    if (!selected_ && !results_.empty()) selected_ = results_.front().id;
    linkSelected();
}

// Has to run after every change of selected_, results_ or the field's text that should show: Link
// follows the pick, the placeholder's visibility follows the results, and its wording follows the
// text.
void EmailLinkPicker::refreshState() {
    link_->setEnabled(selected_.has_value());
    placeholder_->setVisible(results_.empty());
    placeholder_->setText(field_->text().isEmpty() ? QStringLiteral("Type to find an email.")
                                                   : QStringLiteral("No emails match."));
}

}  // namespace vantel
