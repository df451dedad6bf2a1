/*
 * Shows the model's companies in a QListView whose first row is the page header and whose other
 * rows are read from HomeModel when the view asks for them. The rows model turns a ThreadSummary
 * into name, id and caption, the delegate paints these, and a new selection sends the id back
 * through HomeModel::showThread(). When the model's companies change, reload() refreshes the
 * header, resets the rows and switches between the list and the empty state. The rows model holds
 * its own count, so the view learns of added or removed companies only through that reset.
 */
#include "Home/Views/Timelines/ThreadListView.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelPageHeader.h"
#include "Appearance/Views/VantelStyle.h"
#include "Home/Model/HomeModel.h"
#include "Home/Views/Emails/LeadRowsModel.h"
#include "Home/Views/Emails/ScrollingLead.h"
#include "Home/Views/HomeEmptyState.h"
#include "Home/Views/Timelines/TimelineRow.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The header's row answers neither role, and the delegate tells it from a company by the missing
// id.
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
        // Padding, name, gap, caption and padding, then 4 more for the 2 pixels that paint() takes
        // off the row at the top and at the bottom. A name 16 high and a caption 13 high give 4 +
        // 16 + 2 + 13 + 4 + 4 = 43.
        return {option.rect.width(), 4 + name.height() + 2 + caption.height() + 4 + 4};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The header's row is left unpainted, since the header widget lies over it.
        if (!index.data(IdRole).isValid()) return;
        const QWidget* widget = option.widget;
        // The view paints its other rows with the same painter, so the hint, font and pen set
        // below must be undone by restore().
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
        // A name too wide for the card is cut with an ellipsis, measured in the font it is drawn
        // with.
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

// Adds the "s" for each count but 1, so 0 gives "0 emails". It fits only words with a regular
// plural.
QString countOf(int count, const QString& word) {
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

// The header's row, then the model's companies, read from its list as they are asked for: a
// row item of each of 100,000 companies held 60 MB of copied names and captions.
class ThreadListView::Rows final : public LeadRowsModel {
public:
    Rows(const HomeModel& model, const TimelineDates& dates, QObject* parent)
        : LeadRowsModel(parent), model_(model), dates_(dates), count_(int(model.threads().size())) {}

    void reload() {
        beginResetModel();
        count_ = int(model_.threads().size());
        endResetModel();
    }
    // Maps a view row to a company by taking off the header: with lead() at 1, row 3 is
    // threads[2]. The header and an invalid index give null, and so does a row past the end of the
    // model's list, which may have shrunk since the last reload(). The pointer leads into that
    // list and must not be kept across a change of it.
    const ThreadSummary* thread(const QModelIndex& index) const {
        const int row = index.isValid() ? index.row() - lead() : -1;
        const auto& threads = model_.threads();
        if (row < 0 || row >= count_ || std::size_t(row) >= threads.size()) return nullptr;
        return &threads[std::size_t(row)];
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : count_ + lead();
    }
    // Without flags the header's row can't be selected, so a click on it opens no company.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (isLead(index)) return Qt::NoItemFlags;
        return LeadRowsModel::flags(index);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (isLead(index)) {
            // The delegate's sizeHint() returns this size as it is. Company rows leave the role
            // empty and are measured from their fonts.
            if (role == Qt::SizeHintRole) return QSize(0, leadHeight());
            if (role == Qt::AccessibleTextRole) return leadSpoken();
            return {};
        }
        const ThreadSummary* company = thread(index);
        if (!company) return {};
        switch (role) {
            case Qt::DisplayRole:
                return company->name;
            case IdRole:
                return company->id;
            case CaptionRole:
                return caption(*company, dates_);
            case Qt::AccessibleTextRole:
                return company->name + QStringLiteral(", ") + caption(*company, dates_);
            default:
                return {};
        }
    }

protected:
    void leadChanged() override {
        // The two roles that data() answers for the header's row both come from the header, so
        // both are announced.
        Q_EMIT dataChanged(index(0), index(0), {Qt::SizeHintRole, Qt::AccessibleTextRole});
    }

private:
    const HomeModel& model_;
    const TimelineDates& dates_;
    // Company rows the view has been told about, without the header. It changes only between
    // beginResetModel() and endResetModel(), so rowCount() stays steady for the view even if the
    // model's list has already changed.
    int count_;
};

ThreadListView::ThreadListView(HomeModel& model, std::function<void()> openNoteWindow, QWidget* parent)
    : QWidget(parent),
      model_(model),
      openNoteWindow_(std::move(openNoteWindow)),
      dates_(std::make_unique<TimelineDates>()),
      header_(new VantelPageHeader(QStringLiteral("Home"), QStringLiteral("Companies"))),
      list_(new QListView) {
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
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    rows_ = new Rows(model_, *dates_, list_);
    // Must come before the connection below: setModel() gives the list a new selection model, and
    // a connection to the earlier one would hear nothing.
    list_->setModel(rows_);
    // Clicking a row or moving the selection to it opens that company; a cleared
    // selection does nothing. The selection, not the current row: focus coming into the
    // list makes its first row current without the user choosing it.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList chosen = list_->selectionModel()->selectedIndexes();
        if (chosen.isEmpty()) return;
        const QUuid id = chosen.constFirst().data(IdRole).toUuid();
        // The pointer and the id are parameters, not captures: parameters live in the coroutine's
        // frame, while captures would go with this temporary lambda at the end of the statement.
        // Nobody waits for the task; it runs on after its returned object is dropped.
        [](QPointer<HomeModel> home, QUuid thread) -> QCoro::Task<void> {
            if (!home) co_return;
            auto showing = home->showThread(thread);
            co_await showing;
        }(QPointer<HomeModel>(&model_), id);
    });
    // The header is the list's first row: it scrolls with the companies.
    lead_ = new ScrollingLead(list_, header_, [this](int height) {
        rows_->setLead(height, header_->textColumn()->accessibleName());
        // While the empty state shows, the list is capped at the header's height and has to follow
        // it.
        if (empty_ && !empty_->isHidden()) list_->setMaximumHeight(height);
    });
    rows_->setLead(lead_->height(), header_->textColumn()->accessibleName());
    connect(&model_, &HomeModel::threadsChanged, this, &ThreadListView::reload);
    reload();
}

// Defined here because the header only declares TimelineDates, and the unique_ptr needs the
// complete type to delete it.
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
    // Keeps the height but reads the spoken name again, after setSubtitle() so that it matches the
    // new count.
    rows_->setLead(rows_->leadHeight(), header_->textColumn()->accessibleName());
    // A reset clears the selection without its signal: it chooses nothing.
    rows_->reload();
    const bool empty = threads.empty();
    // Built on the first empty list and from then on only hidden or shown. The cast below holds
    // because the constructor installs a QVBoxLayout.
    if (empty && !empty_) {
        empty_ = new HomeEmptyState(model_, HomeModel::Section::threads, model_.hasStore(), std::nullopt,
                                    openNoteWindow_);
        static_cast<QVBoxLayout*>(layout())->addWidget(empty_, 1);
    }
    if (empty_) empty_->setHidden(!empty);
    // Without companies the list holds only the header, with the empty state below it.
    list_->setMaximumHeight(empty ? lead_->height() : QWIDGETSIZE_MAX);
    // With stretch 0 and the capped height the list takes just the header's space, and the empty
    // state gets the rest.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(list_, empty ? 0 : 1);
    // Comes last, once the reset and the new height limit are in place.
    lead_->place();
}

}  // namespace vantel
