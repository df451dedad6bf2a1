/*
 * Draws an item's timeline and offers the commands for its emails. TimelineView::reload takes the
 * rows from InternshipsModel into TimelineModel, and TimelineDelegate reads them there to paint
 * the date, the text and a stage chip. A click or a menu command goes back to InternshipsModel,
 * apart from the split, which goes to the callback the view was given. The view takes the full
 * height of its rows instead of scrolling, so it depends on the delegate giving every row the same
 * height. The menu needs setItem to have been called first, because the move targets are worked
 * out relative to that item.
 */
#include "Home/Views/Tracker/EmailRow.h"

#include "Mail/ChosenMailClient.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/VantelStyle.h"
#include "Support/SkeletonDate.h"
#include "Tracker/InternshipsModel.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace vantel {
namespace {

// Width of the date column in pixels. Text starts after it and the gap, so at 84 + 12 = 96 from
// the row's left edge.
constexpr int dateWidth = 84;
constexpr int spacing = 12;
constexpr int verticalPadding = 8;
enum Role { RowRole = Qt::UserRole + 1 };

// A command can be run after the model is destroyed. The QPointer is null by then and the move is
// dropped.
void startMove(QPointer<InternshipsModel> model, QUuid email, QUuid item) {
    if (model) model->moveEmail(email, item);
}

struct Targets {
    std::vector<ApplicationSummary> sameCompany, otherCompanies;
};

// Splits the tracker's other items by whether they share the item's company key, keeping the
// model's order in both groups. It reads the unfiltered list, so an item hidden by a filter can
// still be chosen. The item itself is skipped, since its email is already there.
Targets targets(const InternshipsModel& model, const ApplicationSummary& item) {
    Targets found;
    for (const ApplicationSummary& other : model.unfiltered()) {
        if (other.id == item.id) continue;
        (other.companyKey == item.companyKey ? found.sameCompany : found.otherCompanies).push_back(other);
    }
    return found;
}

QString splitTitle(bool isInternships) {
    return isInternships ? QStringLiteral("New Application from This Email")
                         : QStringLiteral("New Item from This Email");
}

}  // namespace

QString EmailRow::subject(const ApplicationEmail& email) {
    return email.title ? *email.title : QStringLiteral("(no subject)");
}

QString EmailRow::date(const std::optional<Clock::WallTime>& date, const QLocale& locale,
                       const QTimeZone& zone) {
    // An email without a date gives an empty string, which leaves its date column blank while the
    // text stays aligned with the other rows.
    if (!date) return {};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    return shownDay(ms, zone.id(), locale);
}

// The second value is true for a closed-out stage, and paint then uses the secondary ink instead
// of the accent colour.
std::optional<std::pair<QString, bool>> EmailRow::chip(const InternshipsModel& model,
                                                       const ApplicationEmail& email) {
    if (!model.isInternships() || !email.stage) return std::nullopt;
    const DisplayStage stage = DisplayStage::of(StageRef::builtin(*email.stage));
    return std::make_pair(model.stageName(stage), stage.isClosedOut());
}

// Moves within the company are labelled by role alone, and the others get the company name in
// front, because a role by itself would not tell them apart. emailActions builds its own list, so
// a command changed here may need the same change there.
MenuCommands emailMenu(InternshipsModel& model, const ApplicationEmail& email, const ApplicationSummary& item,
                       std::function<void(QUuid)> split) {
    // The commands capture this guarded pointer and copies of the ids or the email, never
    // references to the arguments, so they stay valid when the timeline's rows are replaced.
    const QPointer<InternshipsModel> weak(&model);
    const Targets found = targets(model, item);
    MenuCommands moves;
    for (const ApplicationSummary& other : found.sameCompany)
        moves.push_back(
            MenuCommand::action(other.role, [weak, e = email.id, o = other.id] { startMove(weak, e, o); }));
    // The separator goes in only when both groups have entries, so the submenu never starts or
    // ends with one.
    if (!found.sameCompany.empty() && !found.otherCompanies.empty())
        moves.push_back(MenuCommand::separator());
    for (const ApplicationSummary& other : found.otherCompanies)
        moves.push_back(MenuCommand::action(other.companyName + QStringLiteral(" · ") + other.role,
                                            [weak, e = email.id, o = other.id] { startMove(weak, e, o); }));
    MenuCommands menu;
    menu.push_back(
        MenuCommand::action(QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [weak, email] {
            if (weak) weak->openInMail(email);
        }));
    menu.push_back(MenuCommand::submenu(QStringLiteral("Move to"), std::move(moves)));
    menu.push_back(
        MenuCommand::action(splitTitle(model.isInternships()) + QChar(0x2026), [split, id = email.id] {
            if (split) split(id);
        }));
    if (model.isInternships())
        menu.push_back(MenuCommand::action(QStringLiteral("Not a Job Application"), [weak, id = email.id] {
            if (weak) weak->markNotInternship(id);
        }));
    return menu;
}

std::vector<AccessibilityAction> emailActions(InternshipsModel& model, const ApplicationEmail& email,
                                              const ApplicationSummary& item,
                                              std::function<void(QUuid)> split) {
    const QPointer<InternshipsModel> weak(&model);
    std::vector<AccessibilityAction> actions;
    // Only the same company's items are offered here; the other group that targets finds is left
    // out.
    for (const ApplicationSummary& other : targets(model, item).sameCompany)
        actions.push_back({QStringLiteral("Move to ") + other.role,
                           [weak, e = email.id, o = other.id] { startMove(weak, e, o); }});
    actions.push_back({splitTitle(model.isInternships()), [split, id = email.id] {
                           if (split) split(id);
                       }});
    if (model.isInternships())
        actions.push_back({QStringLiteral("Not a Job Application"), [weak, id = email.id] {
                               if (weak) weak->markNotInternship(id);
                           }});
    return actions;
}

void TimelineModel::setRows(std::vector<ItemTimeline::Row> rows) {
    // The reset tells attached views to drop their indexes. Without it they would keep using
    // positions in the old rows.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TimelineModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, meaning one of the rows, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TimelineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const ItemTimeline::Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // An email row reads as its subject and a history row as its own text, the same words
            // the delegate paints before shortening them.
            return row.email ? EmailRow::subject(*row.email) : row.text;
        case RowRole:
            return index.row();
        default:
            return {};
    }
}

TimelineView::TimelineView(InternshipsModel& model, QWidget* parent)
    : QListView(parent), model_(model), rows_(new TimelineModel(this)) {
    setModel(rows_);
    setItemDelegate(new TimelineDelegate(model, this));
    // Lets the view measure one row and use that size for all. A delegate with varying heights
    // would break both this and sizeHint.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Timeline"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        const auto& all = rows_->rows();
        if (index.row() < 0 || index.row() >= static_cast<int>(all.size())) return;
        const auto& row = all[static_cast<std::size_t>(index.row())];
        // History rows have no email, so a click on them does nothing.
        if (row.email) model_.openInMail(*row.email);
    });
}

void TimelineView::reload() {
    rows_->setRows(model_.timeline());
    // The row count feeds sizeHint, so the surrounding layout has to ask for the height again.
    updateGeometry();
}

QSize TimelineView::sizeHint() const {
    const int count = rows_->rowCount();
    // sizeHintForRow gives -1 when there is no such row, so an empty timeline is handled apart.
    // With rows 35 high, three rows need 105 plus the frame.
    const int height = count == 0 ? 0 : count * sizeHintForRow(0);
    return {QListView::sizeHint().width(), height + 2 * frameWidth()};
}

void TimelineView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    const auto& all = rows_->rows();
    if (!index.isValid() || index.row() >= static_cast<int>(all.size())) return;
    const auto& row = all[static_cast<std::size_t>(index.row())];
    if (!row.email) return;
    QMenu menu(this);
    fillMenu(&menu, emailMenu(model_, *row.email, item_, split));
    menu.exec(event->globalPos());
}

TimelineDelegate::TimelineDelegate(InternshipsModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Text height, padding above and below, and one pixel for the hairline: a body font 18 high gives
// 18 + 16 + 1 = 35. paint takes the same amounts off again, so the two must change together.
QSize TimelineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics body(VantelStyle::font(VantelStyle::TextStyle::body));
    return {option.rect.width(), body.height() + 2 * verticalPadding + 1};
}

void TimelineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The cast is unchecked, so this delegate works only on a view whose model is TimelineModel
    // itself; a proxy model in between would break it.
    const auto* model = static_cast<const TimelineModel*>(index.model());
    const auto& row = model->rows()[static_cast<std::size_t>(index.row())];
    const auto appearance = VantelTheme::currentAppearance();
    const QColor secondary = VantelTheme::color(VantelTheme::Token::inkSecondary, appearance);
    const QColor ink = VantelTheme::color(VantelTheme::Token::ink, appearance);
    // The painter is shared with the rows painted next, so the pen, font and antialiasing set
    // below are undone at the end.
    painter->save();
    const QRect box = option.rect.adjusted(0, verticalPadding, 0, -verticalPadding - 1);
    QFont caption = VantelStyle::font(VantelStyle::TextStyle::caption);
    caption.setStyleHint(QFont::Monospace);
    painter->setFont(caption);
    painter->setPen(secondary);
    const auto date = row.email ? row.email->mailDate : std::optional<Clock::WallTime>(row.date);
    painter->drawText(QRect(box.left(), box.top(), dateWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      EmailRow::date(date, model_.locale, model_.zone));
    int left = box.left() + dateWidth + spacing;
    int right = box.right();
    if (row.email) {
        // The chip is laid out before the subject because it takes its space from the right edge.
        // A title 40 wide makes a capsule of 56; with the right edge at 399 it starts at 343, and
        // the subject must end by 335.
        if (const auto chip = EmailRow::chip(model_, *row.email)) {
            QFont chipFont = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::Medium);
            const QFontMetrics metrics(chipFont);
            const int width = metrics.horizontalAdvance(chip->first) + 16;
            const QRectF capsule(right - width, box.center().y() - (metrics.height() + 4) / 2.0, width,
                                 metrics.height() + 4);
            const QColor color =
                chip->second ? secondary : VantelTheme::color(VantelTheme::Token::accent, appearance);
            // The tint is a copy, so the title keeps the full-strength colour over the pale fill.
            QColor fill = color;
            fill.setAlphaF(0.14);
            QPainterPath path;
            path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(path, fill);
            painter->setFont(chipFont);
            painter->setPen(color);
            painter->drawText(capsule, Qt::AlignCenter, chip->first);
            right -= width + 8;
        }
        painter->setFont(VantelStyle::font(VantelStyle::TextStyle::body));
        painter->setPen(ink);
        const QString subject = EmailRow::subject(*row.email);
        painter->drawText(QRect(left, box.top(), right - left, box.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(subject, Qt::ElideRight, right - left));
    } else {
        painter->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
        painter->setPen(secondary);
        painter->drawText(QRect(left, box.top(), right - left, box.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(row.text, Qt::ElideRight, right - left));
    }
    painter->setPen(VantelTheme::color(VantelTheme::Token::hairline, appearance));
    // Drawn on the row's last pixel line, the one sizeHint adds below the padding.
    painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    painter->restore();
}

}  // namespace vantel
