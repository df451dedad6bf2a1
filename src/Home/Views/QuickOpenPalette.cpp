/*
 * Shows a text field over a list of rows and turns typing, keys and the pointer into one
 * highlighted index. A change of the text runs rebuildRows, which makes its rows from results, and
 * then puts the highlight back on the first row. The match behind results and more is kept until
 * the text, the recent ids or the items change, so the two agree. Row i stands for entry i of
 * results, and setHighlighted, pointerAt and activate all speak in that index. Activation closes
 * the palette first and then runs a copy of the entry.
 */
#include "Home/Views/QuickOpenPalette.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vantel {

namespace {

constexpr int rowMinimum = 32;

// A row reads as an item of a list, selected while highlighted, as the screen shows it (a
// checkable button read as a check box, checked or not).
class PaletteRowAccessible final : public QAccessibleWidget {
public:
    explicit PaletteRowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ListItem) {}
    PaletteRow* row() const { return static_cast<PaletteRow*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isHighlighted();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // click() takes the same path as the mouse: clicked, then the palette's activate with this
        // row's index.
        if (name == pressAction()) row()->click();
    }
};

// Qt passes the class name of the object that needs an interface; a null answer leaves it to other
// factories. The name check is what makes the static_cast in row() valid.
QAccessibleInterface* paletteRowAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("vantel::PaletteRow") && object && object->isWidgetType())
        return new PaletteRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}
constexpr int rowPadding = 12;
constexpr int panelRadius = 18;

}  // namespace

// ---- A row ----

PaletteRow::PaletteRow(QuickOpenPalette& palette, const PaletteItem& item, int index, QWidget* parent)
    : QAbstractButton(parent),
      palette_(palette),
      title_(item.title),
      kind_(item.kind),
      symbol_(item.symbol),
      index_(index) {
    // The static initialiser runs once for the process, with the first row built, so later rows
    // find the factory in place.
    static const bool installed = [] {
        QAccessible::installFactory(paletteRowAccessible);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("paletteRow"));
    setAccessibleName(item.title + QStringLiteral(", ") + item.kind);
    // The text field keeps the keyboard while rows are clicked, so typing and the arrow keys go on
    // working.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events come only while a button is held, and the highlight would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // index_ is fixed when the row is built; rebuildRows makes new rows instead of renumbering old
    // ones, so the index fits the results the row was made from.
    connect(this, &QAbstractButton::clicked, this, [this] { palette_.activate(index_); });
}

void PaletteRow::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    QAccessible::State changed;
    // The flag names which state changed, not its new value. A reader takes the value from
    // state(), so highlighted_ has to be set before the event goes out.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QSize PaletteRow::sizeHint() const {
    const QFontMetrics metrics(VantelStyle::font(VantelStyle::TextStyle::body));
    // The 16 is the list's left and right margin of 8, which leaves 544. The height is the body
    // font's plus 12 but at least 32: a font 17 high gives 29 and so 32, one 24 high gives 36.
    // rebuildRows adds up these heights to size the palette.
    return {QuickOpenPalette::width - 16, std::max(rowMinimum, metrics.height() + 12)};
}

// Icon, title and kind share one line: the kind gets its full width at the right, and the title is
// elided into what is left.
void PaletteRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlighted_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitEnvironment::color(this, VantelTheme::Token::accentFill, 0.22));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QColor ink = KitEnvironment::color(this, VantelTheme::Token::ink);
    const QRect inner = rect().adjusted(rowPadding, 0, -rowPadding, 0);
    painter.drawPixmap(QRect(inner.left(), inner.center().y() - 8, 16, 16),
                       SymbolIcon::pixmap(symbol_, 16, ink, devicePixelRatioF()));
    const QFont kindFont = VantelStyle::font(VantelStyle::TextStyle::callout, QFont::Medium);
    const int kindWidth = QFontMetrics(kindFont).horizontalAdvance(kind_);
    painter.setFont(kindFont);
    painter.setPen(ink);
    painter.drawText(QRect(inner.right() - kindWidth, inner.top(), kindWidth, inner.height()),
                     Qt::AlignVCenter | Qt::AlignRight, kind_);
    const QFont titleFont = VantelStyle::font(VantelStyle::TextStyle::body);
    painter.setFont(titleFont);
    // In a row 544 wide, inner is 520 wide; with a kind of 60 the title gets 520 - 16 - 12 - 60 -
    // 12 = 420. The floor of 0 covers a kind so long that it leaves no room.
    const QRect title(inner.left() + 16 + 12, inner.top(),
                      std::max(0, inner.width() - 16 - 12 - kindWidth - 12), inner.height());
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, title.width()));
}

void PaletteRow::mouseMoveEvent(QMouseEvent* event) {
    // Global coordinates stay the same when the list scrolls under a resting pointer; a position
    // within the row would look like a move.
    palette_.pointerAt(index_, event->globalPosition());
    QAbstractButton::mouseMoveEvent(event);
}

void PaletteRow::enterEvent(QEnterEvent* event) {
    palette_.pointerAt(index_, event->globalPosition());
    QAbstractButton::enterEvent(event);
}

// ---- The palette ----

QuickOpenPalette::QuickOpenPalette(std::vector<PaletteItem> items, std::function<void(const QString&)> search,
                                   std::function<void()> close, Announcer* announcer, QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      search_(std::move(search)),
      close_(std::move(close)),
      announcer_(announcer) {
    setObjectName(QStringLiteral("quickOpenPalette"));
    setAccessibleName(QStringLiteral("Open Quickly"));
    // Only the width is settled here; rebuildRows sets the height to suit the rows.
    setFixedWidth(width);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* query = new QWidget(this);
    query->setFixedHeight(queryHeight);
    auto* queryLayout = new QHBoxLayout(query);
    queryLayout->setContentsMargins(16, 0, 16, 0);
    queryLayout->setSpacing(8);
    auto* glass = new QLabel(query);
    glass->setObjectName(QStringLiteral("paletteGlass"));
    const QFont titleFont = VantelStyle::font(VantelStyle::TextStyle::title3);
    // Kept for paintEvent, which draws the glass again at this size when the ink changes.
    glassSize_ = QFontMetrics(titleFont).height() - 4;
    glass->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), glassSize_,
                                        KitEnvironment::color(this, VantelTheme::Token::ink),
                                        devicePixelRatioF()));
    glass->setAccessibleName(QString());
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    queryLayout->addWidget(glass, 0, Qt::AlignVCenter);
    field_ = new QLineEdit(query);
    field_->setObjectName(QStringLiteral("paletteField"));
    field_->setFrame(false);
    field_->setFont(titleFont);
    field_->setPlaceholderText(QString::fromUtf8("Go to a place, company or list…"));
    field_->setAccessibleName(QStringLiteral("Go to a place, company, list or action"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // The field holds the focus, so keys go to it; the filter takes those that steer the list
    // before the field can act on them.
    field_->installEventFilter(this);
    // Focus given to the palette itself lands in the field.
    setFocusProxy(field_);
    queryLayout->addWidget(field_, 1, Qt::AlignVCenter);
    column->addWidget(query);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own surface shows through the list.
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("paletteList"));
    list_->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("#paletteList { background: transparent; }"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(8, 8, 8, 8);
    listLayout_->setSpacing(2);
    overflow_ = new QLabel(list_);
    overflow_->setObjectName(QStringLiteral("paletteOverflow"));
    overflow_->setFont(VantelStyle::font(VantelStyle::TextStyle::callout));
    overflow_->setContentsMargins(12, 4, 12, 0);
    scroll_->setWidget(list_);
    column->addWidget(scroll_);

    // The rows are rebuilt first, because setHighlighted marks and scrolls to what is in rows_ and
    // announces from the new results.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        rebuildRows();
        setHighlighted(0);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { activate(highlighted_); });
    // Comes last, since it uses the field, the scroll area, the list's layout and the overflow
    // label.
    rebuildRows();
}

void QuickOpenPalette::setItems(std::vector<PaletteItem> items) {
    items_ = std::move(items);
    // Built from items_, as the argument has been moved from. The stored match is keyed by text
    // and recents alone, so new items need the reset below. The highlight keeps its index, not its
    // entry.
    prepared_ = PaletteMatch::Prepared(items_);
    matched_.reset();
    rebuildRows();
}

const PaletteMatch::Result& QuickOpenPalette::matched() const {
    // The reference returned points into matched_ and holds until setItems or a call that finds
    // another text or other recents replaces the match.
    const QString text = field_->text();
    const QStringList& recent = PaletteRecents::ids();
    if (!matched_ || matched_->text != text || matched_->recent != recent)
        matched_ = Matched{text, recent, PaletteMatch::search(items_, prepared_, text, limit, recent)};
    return matched_->result;
}

std::vector<PaletteItem> QuickOpenPalette::results() const {
    std::vector<PaletteItem> shown = matched().shown;
    const QString text = PaletteMatch::trimmed(field_->text());
    // The search entry follows the matches and does not count towards the limit: after eight
    // matches it has index 8, and when nothing matches it is the sole entry, at index 0. Text that
    // is blank once trimmed gets none.
    if (!text.isEmpty()) {
        // The entry captures copies of the callback and the text instead of this, because activate
        // runs it after the palette may be gone.
        auto search = search_;
        shown.push_back({QStringLiteral("search"),
                         QString::fromUtf8("Search emails for “") + text + QString::fromUtf8("”"),
                         QStringLiteral("Emails"), QStringLiteral("magnifyingglass"), [search, text] {
                             if (search) search(text);
                         }});
    }
    return shown;
}

int QuickOpenPalette::more() const {
    return matched().more;
}

void QuickOpenPalette::activate(int index) {
    const std::vector<PaletteItem> shown = results();
    // Also covers Return on an empty list, where the highlight 0 has no entry.
    if (index < 0 || index >= int(shown.size())) return;
    const PaletteItem item = shown[std::size_t(index)];
    // The search entry is made from the typed text and is not one of items_, so it stays out of
    // the recents.
    if (item.id != QLatin1String("search")) PaletteRecents::note(item.id);
    // The presenter may delete this palette while closing: only copies are used after.
    const auto close = close_;
    if (close) close();
    if (item.run) item.run();
}

void QuickOpenPalette::setHighlighted(int index) {
    const bool changed = index != highlighted_;
    highlighted_ = index;
    // Rows and scroll position are brought in line even when the index is the same, as after
    // typing with the first row highlighted; only the announcement depends on a change.
    for (PaletteRow* row : rows_) row->setHighlighted(row->index() == highlighted_);
    if (highlighted_ >= 0 && highlighted_ < int(rows_.size()))
        scroll_->ensureWidgetVisible(rows_[std::size_t(highlighted_)], 0, 8);
    if (!changed) return;
    const std::vector<PaletteItem> shown = results();
    if (announcer_ && highlighted_ >= 0 && highlighted_ < int(shown.size()))
        announcer_->post(shown[std::size_t(highlighted_)].title);
}

void QuickOpenPalette::move(int step) {
    // Nine entries give last = 8, so a step down from 8 is clamped from 9 back to 8. The floor of
    // 0 keeps the clamp's bounds in order for an empty list, where last would be -1.
    const int last = std::max(0, int(results().size()) - 1);
    setHighlighted(std::clamp(highlighted_ + step, 0, last));
}

void QuickOpenPalette::pointerAt(int index, QPointF global) {
    // The two distances are added, so a shift of 0.4 across and 0.5 down counts 0.9 and is
    // ignored. The stored point stays as it was then, so slow steps add up until they reach 1. A
    // row that appears under a resting pointer reports the same point and leaves the keyboard's
    // highlight alone. The first point reported has nothing to be compared with and is taken.
    if (lastPointer_ &&
        std::abs(lastPointer_->x() - global.x()) + std::abs(lastPointer_->y() - global.y()) < 1.0)
        return;
    lastPointer_ = global;
    setHighlighted(index);
}

void QuickOpenPalette::rebuildRows() {
    for (PaletteRow* row : rows_) {
        // Deletion waits for the event loop, so the old rows are hidden at once; a layout gives
        // hidden widgets no room.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    // Taken out here and added again after the new rows, so that the line stays last.
    listLayout_->removeWidget(overflow_);
    const std::vector<PaletteItem> shown = results();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto* row = new PaletteRow(*this, shown[i], int(i), list_);
        row->setHighlighted(int(i) == highlighted_);
        listLayout_->addWidget(row);
        rows_.push_back(row);
    }
    const int left = more();
    overflow_->setText(QString::fromUtf8("%1 more — keep typing").arg(left));
    overflow_->setVisible(left >= 1);
    listLayout_->addWidget(overflow_);
    // Counted from the rows themselves: the layout's hint is not ready before the first show.
    int content = 8 + 8;
    // The two 8s are the list's margins, and each row brings 2 of spacing, one share too many for
    // the last. Three rows of 32 give 16 + 3 * 34 - 2 = 116, and the palette 52 + 1 + 116 = 169.
    // Content higher than 360 scrolls.
    for (PaletteRow* row : rows_) content += row->sizeHint().height() + 2;
    if (!rows_.empty()) content -= 2;
    if (left >= 1) content += 2 + overflow_->sizeHint().height();
    scroll_->setFixedHeight(std::min(resultsMaximum, content));
    setFixedHeight(queryHeight + 1 + scroll_->height());
}

bool QuickOpenPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
            case Qt::Key_Down:
                move(1);
                return true;
            case Qt::Key_Up:
                move(-1);
                return true;
            case Qt::Key_Escape:
                if (close_) close_();
                return true;
            case Qt::Key_N:
            case Qt::Key_P:
                // Control has to be the only modifier; a plain N or P breaks out of the switch and
                // is typed into the field.
                if (modifiers == Qt::ControlModifier) {
                    move(key->key() == Qt::Key_N ? 1 : -1);
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickOpenPalette::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    field_->setFocus();
    // A window shown together with the palette takes its focus when it is activated.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

void QuickOpenPalette::paintEvent(QPaintEvent*) {
    // The appearance is the window's, read when drawn: the texts follow a change of it.
    const QColor ink = KitEnvironment::color(this, VantelTheme::Token::ink);
    // ink_ starts out invalid, so the first paint comes through here. Later paints skip the block
    // while the ink is the same, so the repaint that setPixmap and setPalette ask for does not
    // lead to another.
    if (ink != ink_) {
        ink_ = ink;
        if (auto* glass = findChild<QLabel*>(QStringLiteral("paletteGlass")))
            glass->setPixmap(
                SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), glassSize_, ink, devicePixelRatioF()));
        for (QWidget* text : std::initializer_list<QWidget*>{field_, overflow_}) {
            QPalette colours = text->palette();
            colours.setColor(QPalette::Text, ink);
            colours.setColor(QPalette::WindowText, ink);
            QColor hint = KitEnvironment::color(this, VantelTheme::Token::inkSecondary);
            colours.setColor(QPalette::PlaceholderText, hint);
            text->setPalette(colours);
        }
    }
    // The panel: the window's material in a rounded rectangle with a hairline inside its edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen, so that the outline covers whole units at the edge: at a width of 560
    // its centre runs from 0.5 to 559.5.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(KitEnvironment::color(this, VantelTheme::Token::hairline), 1));
    painter.setBrush(KitEnvironment::color(this, VantelTheme::Token::surface));
    painter.drawRoundedRect(panel, panelRadius, panelRadius);
}

}  // namespace vantel
