/*
 * Paints a button by hand, a rounded fill with an icon above a title and a count in the corner,
 * and describes it to assistive technology. setTile() and setSelected() store the new state and
 * ask for a repaint, and paintEvent() reads that state together with the current appearance. The
 * commands callback is asked anew for the context menu and for the accessible actions, so both
 * offer the entries of that moment.
 */
#include "Home/Views/HomePlaceTile.h"

#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace vantel {

namespace {

// Keeps nothing of its own: label, selection and commands are read from the tile at each query.
class TileAccessible final : public QAccessibleWidget {
public:
    explicit TileAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    HomePlaceTile* tile() const { return static_cast<HomePlaceTile*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return tile()->tile().accessibleLabel();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tile()->isSelected();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (tile()->commands)
            for (const AccessibilityAction& action : accessibilityActions(tile()->commands()))
                names << action.name;
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            tile()->click();
            return;
        }
        // Any name other than the press is handed on with a newly built set of commands.
        if (tile()->commands) runMenuCommand(tile()->commands(), name);
    }
};

// Qt passes a class name with its namespace, so renaming or moving the class must change this text
// too. Null leaves the object to other factories, and the match is what makes the cast in tile()
// valid.
QAccessibleInterface* tileAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("vantel::HomePlaceTile") && object && object->isWidgetType())
        return new TileAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

HomePlaceTile::HomePlaceTile(SidebarTile tile, QColor colour, QWidget* parent)
    : QAbstractButton(parent), tile_(std::move(tile)), colour_(colour) {
    // A static initialiser runs once, so the first tile installs the factory and later ones don't
    // add it again.
    static const bool installed = [] {
        QAccessible::installFactory(tileAccessible);
        return true;
    }();
    (void)installed;
    setCursor(Qt::PointingHandCursor);
    // The keyboard can reach the tile, while a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(tile_.title);
    setAccessibleName(tile_.accessibleLabel());
}

void HomePlaceTile::setTile(SidebarTile tile) {
    tile_ = std::move(tile);
    // Text and accessible name are copies taken from the tile, so they have to be set again with
    // it.
    setText(tile_.title);
    setAccessibleName(tile_.accessibleLabel());
    update();
}

void HomePlaceTile::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

// A selected tile gets a 2 wide accent outline with increased contrast or when colour alone
// mustn't carry the meaning. An unselected one gets a 1 wide hairline, with increased contrast
// only.
HomePlaceTile::Edge HomePlaceTile::edge() const {
    const bool contrast = KitEnvironment::appearance(this).increasedContrast;
    if (selected_ && (contrast || KitEnvironment::differentiatesWithoutColour(this))) return {2, true};
    if (!selected_ && contrast) return {1, false};
    return {};
}

QSize HomePlaceTile::sizeHint() const {
    return {80, minimumHeight};
}

QSize HomePlaceTile::minimumSizeHint() const {
    return {40, minimumHeight};
}

void HomePlaceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ThemeAppearance appearance = KitEnvironment::appearance(this);
    const QRectF bounds(rect());
    const QColor fill = selected_ ? KitEnvironment::color(this, VantelTheme::Token::accent, 0.16)
                                  : VantelStyle::chipFill(appearance);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);

    const Edge outline = edge();
    if (outline.width > 0) {
        const QColor colour = KitEnvironment::color(
            this, outline.accent ? VantelTheme::Token::accent : VantelTheme::Token::hairline);
        QPen pen(colour, outline.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path moves in by half the width to keep the stroke
        // inside the tile: a width of 2 gives an inset of 1. The radius shrinks by as much, so the
        // corners stay parallel to the fill's.
        const double inset = outline.width / 2;
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                                cornerRadius - inset);
    }

    const QFont titleFont = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    const int iconSize = QFontMetrics(VantelStyle::placeIcon()).height();
    const int total = iconSize + 4 + titleMetrics.height();
    // Icon, gap and title are centred as one block: at a height of 72, an icon of 20 and a title
    // line of 16 make 40, so the top is 16.
    const int top = (height() - total) / 2;
    const QPixmap icon = SymbolIcon::pixmap(tile_.symbol, iconSize, colour_, devicePixelRatioF());
    painter.drawPixmap(QRect((width() - iconSize) / 2, top, iconSize, iconSize), icon);
    painter.setFont(titleFont);
    painter.setPen(
        KitEnvironment::color(this, selected_ ? VantelTheme::Token::accent : VantelTheme::Token::ink));
    // The title keeps 4 free on each side and is cut to that same width: 72 in a tile 80 wide.
    painter.drawText(QRect(4, top + iconSize + 4, width() - 8, titleMetrics.height()), Qt::AlignCenter,
                     titleMetrics.elidedText(tile_.title, Qt::ElideRight, width() - 8));

    if (tile_.count >= 1) {
        QFont badge = VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold);
        painter.setFont(badge);
        painter.setPen(KitEnvironment::color(this, VantelTheme::Token::inkSecondary));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignTop | Qt::AlignRight,
                         QString::number(tile_.count));
    }
    // Painted last, so that nothing else covers the ring.
    FocusRing::paint(painter, this, bounds, cornerRadius);
}

void HomePlaceTile::contextMenuEvent(QContextMenuEvent* event) {
    if (!commands) return;
    QMenu menu(this);
    fillMenu(&menu, commands());
    // An empty menu isn't opened. exec() returns only when the menu has closed, so the menu can
    // live on the stack.
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

}  // namespace vantel
