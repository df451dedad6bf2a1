#include "Home/Views/Timelines/ThreadListView.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Model/HomeModel.h"
#include "Home/Views/Emails/ScrollingLead.h"
#include "Home/Views/HomeEmptyState.h"
#include "Home/Views/Timelines/TimelineRow.h"

#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vantel {

namespace {

enum Role { IdRole = Qt::UserRole + 1, CaptionRole };

// Name over caption, 4 pixels of padding above and below, 2 between the lines.
class CompanyDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The header's row is as tall as the header laid over it.
        if (const QVariant lead = index.data(Qt::SizeHintRole); lead.isValid()) return lead.toSize();
        const QFontMetrics name(VantelStyle::font(VantelStyle::TextStyle::body, QFont::Medium));
        const QFontMetrics caption(VantelStyle::font(VantelStyle::TextStyle::caption));
        return {option.rect.width(), 4 + name.height() + 2 + caption.height() + 4 + 4};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!index.data(IdRole).isValid()) return;
        const QWidget* widget = option.widget;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect.adjusted(8, 2, -8, -2);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
            QPainterPath card;
            card.addRoundedRect(QRectF(box), 6, 6);
            painter->fillPath(card, VantelStyle::cardFill(KitEnvironment::appearance(widget)));
        }
        const QFont nameFont = VantelStyle::font(VantelStyle::TextStyle::body, QFont::Medium);
        const QFont captionFont = VantelStyle::font(VantelStyle::TextStyle::caption);
        const QFontMetrics name(nameFont);
        const QRect text = box.adjusted(8, 4, -8, -4);
        painter->setFont(nameFont);
        painter->setPen(KitEnvironment::color(widget, VantelTheme::Token::ink));
        painter->drawText(
            QRect(text.left(), text.top(), text.width(), name.height()), Qt::AlignLeft | Qt::AlignVCenter,
            name.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(captionFont);
        painter->setPen(KitEnvironment::color(widget, VantelTheme::Token::inkSecondary));
        painter->drawText(QRect(text.left(), text.top() + name.height() + 2, text.width(), text.height()),
                          Qt::AlignLeft | Qt::AlignTop, index.data(CaptionRole).toString());
        painter->restore();
    }
};

QString countOf(int count, const QString& word) {
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

ThreadListView::ThreadListView(HomeModel& model, std::function<void()> openNoteWindow, QWidget* parent)
    : QWidget(parent),
      model_(model),
      openNoteWindow_(std::move(openNoteWindow)),
      dates_(std::make_unique<TimelineDates>()),
      header_(new VantelPageHeader(QStringLiteral("Home"), QStringLiteral("Companies"))),
      list_(new QListWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    list_->setObjectName(QStringLiteral("companies"));
    list_->setAccessibleName(QStringLiteral("Companies"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new CompanyDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMouseTracking(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // Clicking a row or moving the selection to it opens that company; a cleared
    // selection does nothing. The selection, not the current row: focus coming into the
    // list makes its first row current without the user choosing it.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = list_->selectedItems();
        if (chosen.isEmpty()) return;
        const QUuid id = chosen.constFirst()->data(IdRole).toUuid();
        [](QPointer<HomeModel> home, QUuid thread) -> QCoro::Task<void> {
            if (!home) co_return;
            auto showing = home->showThread(thread);
            co_await showing;
        }(QPointer<HomeModel>(&model_), id);
    });
    // The header is the list's first row: it scrolls with the companies.
    auto* headerRow = new QListWidgetItem(list_);
    headerRow->setFlags(Qt::NoItemFlags);
    lead_ = new ScrollingLead(list_, header_, [this, headerRow](int height) {
        headerRow->setSizeHint(QSize(0, height));
        if (empty_ && !empty_->isHidden()) list_->setMaximumHeight(height);
    });
    connect(&model_, &HomeModel::threadsChanged, this, &ThreadListView::reload);
    reload();
}

ThreadListView::~ThreadListView() = default;

QString ThreadListView::caption(const ThreadSummary& thread, const TimelineDates& dates) {
    QString text = countOf(thread.itemCount, QStringLiteral("email"));
    if (thread.lastMailDate) text += QStringLiteral(" · ") + dates.abbreviated(*thread.lastMailDate);
    return text;
}

std::optional<QString> ThreadListView::subtitle(int count) {
    if (count == 0) return std::nullopt;
    return QString::number(count) + (count == 1 ? QStringLiteral(" company") : QStringLiteral(" companies"));
}

void ThreadListView::reload() {
    const auto& threads = model_.threads();
    header_->setSubtitle(subtitle(int(threads.size())));
    QListWidgetItem* headerRow = list_->item(0);
    headerRow->setData(Qt::AccessibleTextRole, header_->textColumn()->accessibleName());
    const QSignalBlocker quiet(list_);
    while (list_->count() > 1) delete list_->takeItem(1);
    for (const ThreadSummary& thread : threads) {
        auto* item = new QListWidgetItem(thread.name, list_);
        item->setData(IdRole, thread.id);
        item->setData(CaptionRole, caption(thread, *dates_));
        item->setData(Qt::AccessibleTextRole, thread.name + QStringLiteral(", ") + caption(thread, *dates_));
    }
    const bool empty = threads.empty();
    if (empty && !empty_) {
        empty_ = new HomeEmptyState(model_, HomeModel::Section::threads, model_.hasStore(), std::nullopt,
                                    openNoteWindow_);
        static_cast<QVBoxLayout*>(layout())->addWidget(empty_, 1);
    }
    if (empty_) empty_->setHidden(!empty);
    // Without companies the list holds only the header, with the empty state below it.
    list_->setMaximumHeight(empty ? lead_->height() : QWIDGETSIZE_MAX);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(list_, empty ? 0 : 1);
    lead_->place();
}

}  // namespace vantel
