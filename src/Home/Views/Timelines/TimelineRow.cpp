/*
 * Stores, measures and paints the rows of a timeline and turns mouse, keyboard and menu input on
 * them into calls on the list's host. The model holds the emails after an optional lead row, whose
 * space belongs to a widget. The list and the delegate read rows from the model, and the
 * delegate's measuring and painting share the same strip sizes and note test. Two row numbers are
 * in use: model rows, which count the lead, and email positions, which do not; lead() is the
 * difference. hovered_ and focused_ are model rows, while focusedRow, actionsOf and menuOf speak
 * in email positions.
 */
#include "Home/Views/Timelines/TimelineRow.h"

#include "Mail/ChosenMailClient.h"

#include "Home/Views/Emails/ScrollingLead.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/MenuAccessibility.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"
#include "Appearance/Views/WrapLines.h"
#include "Home/Views/Emails/EmailFollowUpBadgeStrip.h"
#include "Home/Views/Emails/EmailTagChips.h"
#include "Home/Views/Emails/HomeEmailList.h"
#include "Support/IcuText.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace vantel {

namespace {

constexpr int envelopeSize = 16;
// Covers top and bottom together, whereas chipSidePadding is added on each side: a name 40 wide
// makes a chip 56 wide.
constexpr int chipHeightPadding = 4;
constexpr int chipSidePadding = 8;
constexpr int stripSpacing = 8;
constexpr int lineSpacing = 4;

QFont calloutFont() {
    return VantelStyle::font(VantelStyle::TextStyle::callout);
}
QFont bodyFont() {
    return VantelStyle::font(VantelStyle::TextStyle::body);
}
QFont chipFont() {
    return VantelStyle::font(VantelStyle::TextStyle::caption, QFont::Medium);
}

// The strip's pieces: the badge strip as one piece (when there are badges), then one
// chip per tag.
QStringList stripTexts(const TimelineRow& row) {
    QStringList texts;
    for (const TagRecord& tag : row.tags) texts << tag.name;
    return texts;
}

// Sizes in the order the strip is laid out. When there are badges they take index 0 and shift
// every tag by one; paint undoes the same shift.
std::vector<QSize> stripSizes(const TimelineRow& row) {
    const QFontMetrics metrics(chipFont());
    std::vector<QSize> sizes;
    sizes.reserve(row.tags.size() + 1);
    if (!row.badges.empty())
        sizes.push_back(EmailFollowUpBadgeStrip::size(row.badges, EmailFollowUpBadgeStrip::font()));
    for (const QString& text : stripTexts(row))
        sizes.emplace_back(metrics.horizontalAdvance(text) + 2 * chipSidePadding,
                           metrics.height() + chipHeightPadding);
    return sizes;
}

// The width of the text column of a row `width` wide.
int textWidth(const TimelineRow& row, int width) {
    // Takes off the date column and its gap, then 8 and the envelope at the right edge, and the
    // checkbox with its gap while the row shows one. The floor of 40 keeps wrapping possible in a
    // very narrow list.
    int used = TimelineRow::dateWidth + TimelineRow::spacing + 8 + envelopeSize;
    if (row.chosen) used += TimelineRow::checkboxWidth + 8;
    return std::max(40, width - used);
}

// Both height and paint ask this with the full row width, so the space reserved and the lines
// drawn follow one rule. A line break counts as two lines however short the text is; the
// placeholder for a missing note always takes one.
bool noteTakesTwoLines(const TimelineRow& row, int width) {
    if (!row.note) return false;
    return QFontMetrics(calloutFont()).horizontalAdvance(*row.note) > textWidth(row, width) ||
           row.note->contains(QLatin1Char('\n'));
}

// A missing color and one that does not parse both give the fallback.
QColor tagColor(const TagRecord& tag, const QColor& fallback) {
    if (tag.color) {
        const QColor parsed = QColor::fromString(*tag.color);
        if (parsed.isValid()) return parsed;
    }
    return fallback;
}

}  // namespace

// Only a missing title gets the placeholder; a title that is present but empty stays empty.
QString TimelineRow::subject(const TimelineRow& row) {
    return row.title ? *row.title : QStringLiteral("No Subject");
}

QString TimelineRow::noteLine(const TimelineRow& row) {
    return row.note ? *row.note : QStringLiteral("No note");
}

// Reads the row as one phrase, such as "Mar 5, Invoice, No note" for an email with neither badges
// nor tags. Tags are passed one by one, with the flag set for the first alone.
QString TimelineRow::spoken(const QString& date) const {
    QStringList parts{date, subject(*this), noteLine(*this)};
    if (!badges.empty()) parts << EmailFollowUpBadgeStrip::spokenLabel(badges);
    for (std::size_t i = 0; i < tags.size(); ++i) parts << EmailTagChips::spokenLabel({tags[i]}, i == 0);
    return parts.join(QStringLiteral(", "));
}

struct TimelineDates::Formats {
    std::unique_ptr<icu::DateFormat> monthDay;
    std::unique_ptr<icu::DateFormat> abbreviated;
};

// Builds both formatters once, for one locale and zone. Each ICU step runs only if the one before
// succeeded; after a failure monthDay stays null and the method of that name returns an empty
// string.
TimelineDates::TimelineDates(const QLocale& locale, const QTimeZone& zone)
    : formats_(std::make_unique<Formats>()) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    const QByteArray zoneID = zone.id();
    // adoptTimeZone takes ownership of the new zone. A null formatter passes through, because the
    // factory for the medium style may return none.
    const auto inZone = [&](icu::DateFormat* format) {
        if (format)
            format->adoptTimeZone(
                icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.constData())));
        return format;
    };
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_SUCCESS(status)) {
        // The skeleton names the fields and the generator puts them in the locale's order: English
        // gives "MMM d", German "d. MMM".
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("MMMd"), status);
        if (U_SUCCESS(status)) {
            auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
            if (U_SUCCESS(status)) formats_->monthDay.reset(inZone(format.release()));
        }
    }
    formats_->abbreviated.reset(
        inZone(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale)));
}

// Defined here because deleting Formats needs its complete type.
TimelineDates::~TimelineDates() = default;

QString TimelineDates::monthDay(const std::optional<Clock::WallTime>& date) const {
    // An email without a date shows an em dash.
    if (!date) return QString(QChar(0x2014));
    if (!formats_->monthDay) return {};
    icu::UnicodeString out;
    // UDate counts milliseconds, so the time point's own unit is converted first.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    formats_->monthDay->format(static_cast<UDate>(ms), out);
    return fromIcu(out);
}

QString TimelineDates::abbreviated(Clock::WallTime date) const {
    if (!formats_->abbreviated) return {};
    icu::UnicodeString out;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    formats_->abbreviated->format(static_cast<UDate>(ms), out);
    return fromIcu(out);
}

// Picks the least disruptive change signal that fits: none for equal rows, a data change for the
// same ids, an insertion for added rows at the end, and a reset for anything else.
void TimelineRows::setRows(std::vector<TimelineRow> rows) {
    if (rows == rows_) return;
    // Same ids in the same order: the rows keep their place and the focus stays.
    const bool sameIDs = rows.size() == rows_.size() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(),
                                    [](const TimelineRow& a, const TimelineRow& b) { return a.id == b.id; });
    if (sameIDs) {
        rows_ = std::move(rows);
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        // A changed note or tag strip can change a row's height, so the view is told to lay the
        // rows out again.
        Q_EMIT layoutChanged();
        return;
    }
    // The same rows with more after them (a page read further on): the new ones are added
    // below, so the rows scrolled to and the focus stay where they are.
    const bool extends = !rows_.empty() && rows.size() > rows_.size() &&
                         std::equal(rows_.begin(), rows_.end(), rows.begin(),
                                    [](const TimelineRow& a, const TimelineRow& b) { return a.id == b.id; });
    if (extends) {
        const int kept = int(rows_.size());
        // The range is in model rows: with a lead, 3 rows kept and 5 in the new set, rows 4 to 5
        // are inserted.
        beginInsertRows({}, lead() + kept, lead() + int(rows.size()) - 1);
        rows_ = std::move(rows);
        endInsertRows();
        // The kept rows match by id only, and their contents may differ, so they are redrawn as
        // well.
        Q_EMIT dataChanged(index(lead()), index(lead() + kept - 1));
        return;
    }
    // Removed, reordered or first-time rows land here. A reset makes the view drop its current
    // index.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Takes a model row and gives null for the lead, for the -1 of an invalid index and for anything
// past the end. With a lead, row(0) is null and row(1) is the first email. The pointer holds only
// until the next setRows, so callers that keep a row or call out with it copy it first.
const TimelineRow* TimelineRows::row(int index) const {
    const int position = index - lead();
    if (position < 0 || position >= int(rows_.size())) return nullptr;
    return &rows_[std::size_t(position)];
}

void TimelineRows::leadChanged() {
    Q_EMIT dataChanged(index(0), index(0));
    // A new height moves every row below.
    Q_EMIT layoutChanged();
}

Qt::ItemFlags TimelineRows::flags(const QModelIndex& index) const {
    // Without flags the lead is neither enabled nor selectable, so it does not act as an email.
    if (isLead(index)) return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}

int TimelineRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size()) + lead();
}

// Serves text only. The delegate reads the note, tags, badges and checkbox state straight from the
// row, not through roles.
QVariant TimelineRows::data(const QModelIndex& index, int role) const {
    if (isLead(index)) {
        if (role == Qt::AccessibleTextRole) return leadSpoken();
        return {};
    }
    const TimelineRow* shown = row(index.row());
    if (!shown) return {};
    switch (role) {
        case Qt::DisplayRole:
            return TimelineRow::subject(*shown);
        case Qt::AccessibleTextRole:
            return shown->spoken(dates.monthDay(shown->date));
        default:
            return {};
    }
}

QString TimelineRow::openHelp() {
    return QStringLiteral("Open this email in %1; edit its note in the note window")
        .arg(ChosenMailClient::name());
}

TimelineList::TimelineList(Host host, QWidget* parent)
    : QListView(parent), host_(std::move(host)), rows_(new TimelineRows(this)) {
    setModel(rows_);
    setItemDelegate(new TimelineRowDelegate(this));
    // Choosing emails goes through each row's own checkbox state, not through Qt's selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Every timeline takes the keyboard, so arrows move along it (the keyboard ring shows the row).
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row heights depend on the width, because notes and tags wrap, so a resize has to lay the
    // rows out again.
    setResizeMode(QListView::Adjust);
    // Rows are measured in batches as they come into view, not all at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    // Moves must arrive with no button pressed, or the hovered row would not be known.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Timeline"));
}

void TimelineList::setLead(QWidget* lead, std::function<QString()> spoken) {
    // Stored before the ScrollingLead is made, so a height reported during its construction
    // already finds the text. The callback asks for the text anew on every height change.
    leadSpoken_ = std::move(spoken);
    lead_ = new ScrollingLead(
        this, lead, [this](int height) { rows_->setLead(height, leadSpoken_ ? leadSpoken_() : QString()); });
}

void TimelineList::setPanel(QWidget* popover, const std::optional<QUuid>& email) {
    // Set before updateAccess, which may pick this email's row.
    panelEmail_ = email;
    updateAccess();
    if (access_) MenuAccessibility::expose(access_, popover);
}

// Keeps one small widget at the right edge of the row in use, carrying that row's accessibility
// actions. The focused row wins, then the hovered one, then the row whose panel is open. With none
// of these, or with the row scrolled out of view, the widget is hidden.
void TimelineList::updateAccess() {
    // Beside the list, not in it: a list view's accessible children are its cells only.
    if (!access_ && parentWidget()) {
        access_ = new EmailRowAccess(parentWidget());
        // The widget is a child of the list's parent, so it would otherwise stay behind when the
        // list is destroyed.
        connect(this, &QObject::destroyed, access_.data(), &QObject::deleteLater);
    }
    if (!access_) return;
    int row = -1;
    if (focusedRow() >= 0)
        row = focused_;
    else if (rows_->row(hovered_))
        row = hovered_;
    else if (panelEmail_) {
        const auto& emails = rows_->rows();
        // Positions in rows() leave out the lead, so it is added to get a model row.
        for (std::size_t i = 0; i < emails.size(); ++i)
            if (emails[i].id == *panelEmail_) row = int(i) + rows_->lead();
    }
    const QRect rect = row >= 0 ? visualRect(rows_->index(row)) : QRect();
    if (row < 0 || !isVisible() || !viewport()->rect().intersects(rect)) {
        access_->hide();
        return;
    }
    MenuAccessibility::setActions(access_, actionsOf(row - rows_->lead()));
    // The row's rectangle is in viewport coordinates, while the widget is placed in those of the
    // shared parent.
    access_->move(viewport()->mapTo(access_->parentWidget(), QPoint(rect.right() - 1, rect.top())));
    access_->show();
    access_->raise();
}

void TimelineList::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const int now = indexAt(event->position().toPoint()).row();
    // The lead and the empty space below the rows count as no row.
    const int hovered = rows_->row(now) ? now : -1;
    if (hovered == hovered_) return;
    hovered_ = hovered;
    updateAccess();
}

void TimelineList::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    // Scrolling moves the rows but not the widget beside them, so it is placed again.
    updateAccess();
}

void TimelineList::refreshLead() {
    if (lead_) rows_->setLead(lead_->height(), leadSpoken_ ? leadSpoken_() : QString());
}

// Gives the email position of the row with the keyboard ring, or -1 when the host takes no tag
// edits, the list lacks focus or the row no longer exists. With a lead, focused_ 3 gives 2.
int TimelineList::focusedRow() const {
    if (!host_.editTags || !hasFocus() || !rows_->row(focused_)) return -1;
    return focused_ - rows_->lead();
}

void TimelineList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // A click decides for itself (the envelope does not focus); Tab focuses the current row.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        focused_ = rows_->row(currentIndex().row()) ? currentIndex().row() : rows_->lead();
    viewport()->update();
    updateAccess();
}

void TimelineList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    focused_ = -1;
    viewport()->update();
    updateAccess();
}

// Takes an email position. The host's own actions come first, then opening, then tag editing if
// the host offers it.
std::vector<AccessibilityAction> TimelineList::actionsOf(int index) const {
    const TimelineRow* row = rows_->row(index + rows_->lead());
    if (!row) return {};
    std::vector<AccessibilityAction> actions;
    if (host_.actions) actions = host_.actions(*row);
    // The actions run later, when the model may hold other rows, so they capture a copy and not
    // the pointer.
    const TimelineRow copy = *row;
    actions.push_back({QStringLiteral("Open in %1").arg(ChosenMailClient::name()), [open = host_.open, copy] {
                           if (open) open(copy);
                       }});
    if (host_.editTags)
        actions.push_back({QStringLiteral("Edit Tags"), [edit = host_.editTags, copy] { edit(copy); }});
    return actions;
}

MenuCommands TimelineList::menuOf(int index) const {
    const TimelineRow* row = rows_->row(index + rows_->lead());
    if (!row || !host_.menu) return {};
    return host_.menu(*row);
}

QString TimelineList::toolTipOf() const {
    return host_.editTags ? QString::fromLatin1(TimelineRow::tagHelp) : QString();
}

// Used for painting as well as for hit tests, so the click target follows the icon. It is 2 larger
// than the icon on each side: in a row 600 wide at x 0 it starts at 581 and the icon at 583.
QRect TimelineList::envelopeRect(const QRect& rect) {
    return QRect(rect.right() - envelopeSize - 2, rect.top() + TimelineRow::padding, envelopeSize + 4,
                 envelopeSize + 4);
}

QRect TimelineList::checkboxRect(const QRect& rect) {
    return QRect(rect.left(), rect.top() + TimelineRow::padding, TimelineRow::checkboxWidth,
                 TimelineRow::checkboxWidth);
}

// The rectangle is written only when an email is hit; callers check the returned row before using
// it.
const TimelineRow* TimelineList::rowAt(const QPoint& position, QRect* rect) const {
    const QModelIndex index = indexAt(position);
    const TimelineRow* row = rows_->row(index.row());
    if (row && rect) *rect = visualRect(index);
    return row;
}

void TimelineList::mousePressEvent(QMouseEvent* event) {
    QRect rect;
    const TimelineRow* row = rowAt(event->position().toPoint(), &rect);
    if (!row || event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    // Checkbox hits count only while the row has a chosen state; otherwise that area belongs to
    // the row.
    const QPoint at = event->position().toPoint();
    // The envelope and the checkbox act on release; they neither focus nor tag.
    if (envelopeRect(rect).contains(at) || (row->chosen && checkboxRect(rect).contains(at))) {
        event->accept();
        return;
    }
    if (host_.editTags) {
        setCurrentIndex(indexAt(at));
        setFocus(Qt::MouseFocusReason);
        // focusInEvent sets focused_ for Tab only, so after a click it is set here, once the list
        // has the focus.
        focused_ = indexAt(at).row();
        viewport()->update();
        updateAccess();
    }
    event->accept();
}

void TimelineList::mouseReleaseEvent(QMouseEvent* event) {
    QRect rect;
    const TimelineRow* row = rowAt(event->position().toPoint(), &rect);
    if (!row || event->button() != Qt::LeftButton) return QListView::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    // The host call may replace the model's rows, which would leave the pointer dangling.
    const TimelineRow copy = *row;
    if (envelopeRect(rect).contains(at)) {
        if (host_.open) host_.open(copy);
    } else if (copy.chosen && checkboxRect(rect).contains(at)) {
        if (host_.toggleChosen) host_.toggleChosen(copy);
    }
    event->accept();
}

void TimelineList::mouseDoubleClickEvent(QMouseEvent* event) {
    QRect rect;
    const TimelineRow* row = rowAt(event->position().toPoint(), &rect);
    event->accept();
    if (!row || event->button() != Qt::LeftButton || !host_.editTags) return;
    const QPoint at = event->position().toPoint();
    // Here the release handler already acts, so a double click must not open the tags too.
    if (envelopeRect(rect).contains(at) || (row->chosen && checkboxRect(rect).contains(at))) return;
    host_.editTags(TimelineRow(*row));
}

void TimelineList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && host_.editTags) {
        // With no focused row, focusedRow() is -1 and the sum falls on the lead or below 0; row()
        // gives null for both.
        if (const TimelineRow* row = rows_->row(focusedRow() + rows_->lead()); row && focusedRow() >= 0) {
            host_.editTags(TimelineRow(*row));
            event->accept();
            return;
        }
    }
    // Return means nothing when tags cannot be edited, so it is left to the parent widget.
    if (!host_.editTags && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        return;
    }
    // The base class moves the current index for the arrow keys, and the keyboard ring then
    // follows it.
    QListView::keyPressEvent(event);
    if (host_.editTags && rows_->row(currentIndex().row())) {
        focused_ = currentIndex().row();
        viewport()->update();
        updateAccess();
    }
}

void TimelineList::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // Off the rows the position is negative, so menuOf returns no commands and no menu opens.
    const MenuCommands commands = menuOf(index.row() - rows_->lead());
    if (commands.empty()) return;
    QMenu menu(this);
    fillMenu(&menu, commands);
    // exec blocks until the menu closes, so the menu and its commands can live on the stack.
    menu.exec(event->globalPos());
}

bool TimelineList::viewportEvent(QEvent* event) {
    // Leaving the viewport sends no further move, so the hover is cleared here.
    if (event->type() == QEvent::Leave && hovered_ >= 0) {
        hovered_ = -1;
        updateAccess();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect rect;
        if (rowAt(help->pos(), &rect)) {
            // The envelope has its own help; the rest of the row shows the tag help, or hides the
            // tip when the host takes no tag edits.
            const QString tip =
                envelopeRect(rect).contains(help->pos()) ? TimelineRow::openHelp() : toolTipOf();
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, viewport(), rect);
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

TimelineRowDelegate::TimelineRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Adds the subject line, one or two note lines and each wrapped line of the strip. With a subject
// 20 high and a note line of 18, that is 20 + 4 + 18 = 42; one strip line of 22 adds 26. Padding
// above and below follows, and 1 for the hairline.
int TimelineRowDelegate::height(const TimelineRow& row, int width) {
    const QFontMetrics body(bodyFont());
    const QFontMetrics callout(calloutFont());
    int height = body.height() + lineSpacing + callout.height() * (noteTakesTwoLines(row, width) ? 2 : 1);
    if (row.hasStrip()) {
        const auto lines = WrapLines::lines(stripSizes(row), stripSpacing, textWidth(row, width));
        for (const auto& line : lines) height += lineSpacing + line.height;
    }
    return height + 2 * TimelineRow::padding + 1;
}

QSize TimelineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* rows = static_cast<const TimelineRows*>(index.model());
    const TimelineRow* row = rows->row(index.row());
    // Before the view has a width, 600 stands in for it. The lead's height comes from the model,
    // which gets it from the lead widget.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    return {width, row ? height(*row, width) : rows->leadHeight()};
}

void TimelineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* rows = static_cast<const TimelineRows*>(index.model());
    const TimelineRow* row = rows->row(index.row());
    // The lead has no row to paint; its widget fills the space.
    if (!row) return;
    const auto* view = qobject_cast<const TimelineList*>(option.widget);
    const QWidget* widget = option.widget;
    const QColor ink = KitEnvironment::color(widget, VantelTheme::Token::ink);
    const QColor secondary = KitEnvironment::color(widget, VantelTheme::Token::inkSecondary);
    const QColor accent = KitEnvironment::color(widget, VantelTheme::Token::accent);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Leaves the bottom pixel free for the hairline.
    const QRect full = option.rect.adjusted(0, 0, 0, -1);
    // focusedRow is an email position, so the lead is taken off the model row before comparing.
    if (view && view->focusedRow() >= 0 && view->focusedRow() == index.row() - rows->lead()) {
        QPainterPath card;
        card.addRoundedRect(QRectF(full), 8, 8);
        painter->fillPath(card, VantelStyle::cardFill(KitEnvironment::appearance(widget)));
    }
    const QRect box = full.adjusted(0, TimelineRow::padding, 0, -TimelineRow::padding);
    int left = box.left();
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // An absent value means no checkbox at all; a present one draws a filled check or an empty
    // circle and moves the rest of the row to the right.
    if (row->chosen) {
        const QRect check = TimelineList::checkboxRect(option.rect);
        const QPixmap mark = SymbolIcon::pixmap(
            *row->chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 18,
            *row->chosen ? accent : secondary, ratio);
        painter->drawPixmap(QRect(check.left() + 2, check.top(), 18, 18), mark);
        left += TimelineRow::checkboxWidth + 8;
    }
    const QFontMetrics body(bodyFont());
    QFont dateFont = calloutFont();
    painter->setFont(dateFont);
    painter->setPen(secondary);
    painter->drawText(QRect(left, box.top(), TimelineRow::dateWidth, body.height()),
                      Qt::AlignLeft | Qt::AlignBottom, rows->dates.monthDay(row->date));
    left += TimelineRow::dateWidth + TimelineRow::spacing;
    const QRect envelope = TimelineList::envelopeRect(option.rect);
    const int right = envelope.left() - 8;
    const int width = std::max(0, right - left);
    int y = box.top();
    painter->setFont(bodyFont());
    painter->setPen(ink);
    painter->drawText(QRect(left, y, width, body.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      body.elidedText(TimelineRow::subject(*row), Qt::ElideRight, width));
    y += body.height() + lineSpacing;
    const QFontMetrics callout(calloutFont());
    painter->setFont(calloutFont());
    painter->setPen(row->note ? accent : secondary);
    const int noteLines = noteTakesTwoLines(*row, option.rect.width()) ? 2 : 1;
    if (noteLines == 1) {
        painter->drawText(QRect(left, y, width, callout.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          callout.elidedText(TimelineRow::noteLine(*row), Qt::ElideRight, width));
    } else {
        // Two lines: the first breaks at a word, the rest ends in an ellipsis.
        QString text = TimelineRow::noteLine(*row);
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        int cut = 0;
        for (int i = 1; i <= text.size(); ++i) {
            if (callout.horizontalAdvance(text.left(i)) > width) break;
            cut = i;
        }
        // Searches back for a space from the first character that did not fit. If "Call bank bef"
        // of "Call bank before Friday" fits, cut is 13, the space is at 9, and the lines become
        // "Call bank " and "before Friday". A first word wider than the column is broken where it
        // stops fitting.
        const int space = text.lastIndexOf(QLatin1Char(' '), cut);
        if (cut < text.size() && space > 0) cut = space + 1;
        painter->drawText(QRect(left, y, width, callout.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          text.left(cut));
        painter->drawText(QRect(left, y + callout.height(), width, callout.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          callout.elidedText(text.mid(cut), Qt::ElideRight, width));
    }
    y += callout.height() * noteLines;
    if (row->hasStrip()) {
        const QStringList texts = stripTexts(*row);
        const auto sizes = stripSizes(*row);
        // Shifts strip indices to tag indices: with badges, piece 3 is tag 2; without, it is tag
        // 3.
        const int badgePieces = row->badges.empty() ? 0 : 1;
        painter->setFont(chipFont());
        for (const auto& line : WrapLines::lines(sizes, stripSpacing, width)) {
            y += lineSpacing;
            int x = left;
            for (int i : line.indices) {
                const QSize size = sizes[std::size_t(i)];
                if (i < badgePieces) {
                    EmailFollowUpBadgeStrip::paint(*painter, QRect(QPoint(x, y), size), row->badges,
                                                   EmailFollowUpBadgeStrip::font(),
                                                   KitEnvironment::appearance(widget), ratio);
                    // The badges were painted with their own font, so the chip font is set again
                    // for the tags that follow.
                    painter->setFont(chipFont());
                    x += size.width() + stripSpacing;
                    continue;
                }
                const int chip = i - badgePieces;
                const QColor color = tagColor(row->tags[std::size_t(chip)], accent);
                QColor fill = color;
                fill.setAlphaF(0.14);
                // The capsule is never wider than the column, which matches the shortened name
                // drawn below.
                const QRectF capsule(x, y, std::min(size.width(), width), size.height());
                QPainterPath path;
                // A radius of half the height makes the ends fully round.
                path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
                painter->fillPath(path, fill);
                painter->setPen(ink);
                // A chip wider than the column is cut; one that fits keeps its whole name.
                const QString shown = size.width() <= width ? texts[chip]
                                                            : QFontMetrics(chipFont())
                                                                  .elidedText(texts[chip], Qt::ElideRight,
                                                                              width - 2 * chipSidePadding);
                painter->drawText(capsule, Qt::AlignCenter, shown);
                x += size.width() + stripSpacing;
            }
            y += line.height;
        }
    }
    painter->drawPixmap(QRect(envelope.left() + 2, envelope.top() + 2, envelopeSize, envelopeSize),
                        SymbolIcon::pixmap(QStringLiteral("envelope"), envelopeSize, secondary, ratio));
    painter->setPen(KitEnvironment::color(widget, VantelTheme::Token::hairline));
    // Drawn on the row's last pixel line, the 1 that height adds at the end.
    painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    painter->restore();
}

}  // namespace vantel
