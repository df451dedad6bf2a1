/*
 * Shows a row of design tiles and keeps it in step with the preferences store. A click only calls
 * setPreset(); the selection moves when the store's changed signal brings control to sync(). There
 * the tiles are rebuilt if the list of presets differs, and in either case given fresh colours and
 * selection. Tiles hold copies of their swatch colours, so restyle and show events run sync() as
 * well.
 */
#include "Appearance/Settings/DesignTiles.h"

#include "Appearance/PreferenceDefaults.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/VantelTheme.h"
#include "Appearance/Views/FocusRing.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace vantel {

DesignTile::DesignTile(DesignPreset preset, QWidget* parent) : QAbstractButton(parent), preset_(preset) {
    setText(DesignTiles::title(preset));
    setAccessibleName(text());
    setToolTip(text() + QStringLiteral(" design"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Selection is the tile's own flag, not the button's checked state, so the accessible description
// is what carries it to assistive tools.
void DesignTile::setSelected(bool selected) {
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void DesignTile::setSwatch(QColor background, QColor text, QColor accent) {
    background_ = background;
    text_ = text;
    accent_ = accent;
    update();
}

QSize DesignTile::sizeHint() const {
    const QFontMetrics caption(VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold));
    // Adds up the swatch, a gap, the caption line and 4 pixels of slack: a caption 14 pixels high
    // gives 60. Measuring in DemiBold, the selected weight, keeps the size the same when the
    // selection moves.
    return {64, 38 + 4 + caption.height() + 4};
}

QSize DesignTile::minimumSizeHint() const {
    const QFontMetrics caption(VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold));
    // A caption 40 pixels wide gives the floor of 52, one of 70 gives 74. The text is measured in
    // the selected weight, so selecting a tile at this width does not cut its caption short.
    return {std::max(52, caption.horizontalAdvance(text()) + 4), sizeHint().height()};
}

void DesignTile::paintEvent(QPaintEvent*) {
    using VantelTheme::Token;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(1, 1, width() - 2, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    p.drawRoundedRect(swatch, 8, 8);

    const QFont headline = VantelStyle::font(VantelStyle::TextStyle::headline);
    const QFontMetricsF metrics(headline);
    const QString sample = QStringLiteral("Aa");
    // The sample, a gap of 4 and a dot of 8 are centred as one group. In a tile 82 wide with a
    // sample 20 wide, the group is 32 wide and starts at 41 - 16 = 25; the dot covers 49 to 57,
    // leaving 24 pixels of swatch on both sides.
    const double sampleWidth = metrics.horizontalAdvance(sample) + 4 + 8;
    const double left = swatch.center().x() - sampleWidth / 2;
    p.setFont(headline);
    p.setPen(text_);
    p.drawText(QRectF(left, swatch.top(), metrics.horizontalAdvance(sample), swatch.height()),
               Qt::AlignVCenter, sample);
    p.setPen(Qt::NoPen);
    p.setBrush(accent_);
    p.drawEllipse(QRectF(left + metrics.horizontalAdvance(sample) + 4, swatch.center().y() - 4, 8, 8));

    const double border = selected_ ? 2.5 : 1;
    p.setPen(QPen(selected_ ? KitEnvironment::color(this, Token::accent)
                            : VantelStyle::controlBorder(KitEnvironment::appearance(this)),
                  border));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving in by half its width keeps it inside the swatch:
    // 1.25 for the selected border, 0.5 for the plain one.
    p.drawRoundedRect(swatch.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
    if (selected_) {
        const QRectF mark(swatch.right() - 4 - 14, swatch.top() + 4, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(KitEnvironment::color(this, Token::accentFill));
        p.drawEllipse(mark);
        p.setPen(QPen(VantelStyle::onAccentFill(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{{mark.left() + 3.8, mark.center().y()},
                                 {mark.left() + 6.2, mark.bottom() - 4},
                                 {mark.right() - 3.5, mark.top() + 4.2}});
    }
    FocusRing::paint(p, this, swatch, 9);
    // The font has to be set before the caption is drawn, because p.fontMetrics() below elides
    // with the painter's current font.
    p.setFont(
        VantelStyle::font(VantelStyle::TextStyle::caption, selected_ ? QFont::DemiBold : QFont::Normal));
    p.setPen(KitEnvironment::color(this, Token::ink));
    p.drawText(QRectF(0, swatch.bottom() + 4, width(), height() - swatch.bottom() - 4),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

QString DesignTiles::title(DesignPreset preset) {
    switch (preset) {
        case DesignPreset::vantel:
            return QStringLiteral("Vantel");
        case DesignPreset::classic:
            return QStringLiteral("Classic");
        case DesignPreset::warm:
            return QStringLiteral("Warm");
        case DesignPreset::warmNight:
            return QStringLiteral("Warm Night");
        case DesignPreset::paper:
            return QStringLiteral("Paper");
        case DesignPreset::slate:
            return QStringLiteral("Slate");
        case DesignPreset::system:
            return QStringLiteral("System");
        case DesignPreset::custom:
            return QStringLiteral("Custom");
    }
    // Reached only by a value outside the enumerators above; the tile would then have an empty
    // caption and name.
    return {};
}

// Custom is listed only while it is the current preset, so moving to or from it changes the list
// and makes sync() rebuild the tiles. The order is that of allCases().
std::vector<DesignPreset> DesignTiles::presets(DesignPreset current) {
    std::vector<DesignPreset> shown;
    for (DesignPreset preset : allCases<DesignPreset>())
        if (preset != DesignPreset::custom || current == DesignPreset::custom) shown.push_back(preset);
    return shown;
}

// The vantel swatch takes the widget's current theme colours and custom takes the store's, so both
// can change while the list of tiles stays the same. Classic always shows its light colours.
DesignTiles::Swatch DesignTiles::swatch(DesignPreset preset, const PreferencesStore& preferences,
                                        const QWidget* widget) {
    using VantelTheme::Token;
    switch (preset) {
        case DesignPreset::vantel:
            return {KitEnvironment::color(widget, Token::surface), KitEnvironment::color(widget, Token::ink),
                    KitEnvironment::color(widget, Token::accent)};
        case DesignPreset::classic:
            return {VantelTheme::classicLight.surface.color(), VantelTheme::classicLight.ink.color(),
                    VantelTheme::classicLight.accent.color()};
        case DesignPreset::system:
            return {VantelStyle::systemSurface(), VantelStyle::systemInk(), VantelStyle::systemAccent()};
        case DesignPreset::custom:
            return {preferences.background().color(), preferences.text().color(),
                    preferences.accent().color()};
        default:
            break;
    }
    // Warm, warmNight, paper and slate arrive here. The vantel:: qualifier is required, since a
    // plain palette would find QWidget::palette() first. A preset without a palette falls back to
    // the default one.
    const EditorPalette colors = vantel::palette(preset).value_or(PreferenceDefaults::palette);
    return {colors.background.color(), colors.text.color(), colors.accent.color()};
}

// The store is held by reference and must outlive this widget. The layout has to exist before the
// first sync(), which adds the tiles to it.
DesignTiles::DesignTiles(PreferencesStore& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences) {
    setAccessibleName(QStringLiteral("Design"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    connect(&preferences_, &PreferencesStore::changed, this, &DesignTiles::sync);
    sync();
}

void DesignTiles::sync() {
    const std::vector<DesignPreset> wanted = presets(preferences_.preset());
    if (wanted != shown_) {
        // Later: the tile that was clicked may be the one asking for this change.
        for (DesignTile* tile : tiles_) {
            // Deletion waits for the event loop, so the old tile is taken out of the layout and
            // hidden now; otherwise it would still show beside the new ones.
            layout()->removeWidget(tile);
            tile->hide();
            tile->deleteLater();
        }
        tiles_.clear();
        for (DesignPreset preset : wanted) {
            auto* tile = new DesignTile(preset, this);
            connect(tile, &QAbstractButton::clicked, this, [this, preset] {
                // The custom tile is shown for the custom preset already in use, so clicking it
                // changes nothing.
                if (preset != DesignPreset::custom) preferences_.setPreset(preset);
            });
            static_cast<QHBoxLayout*>(layout())->addWidget(tile, 1);
            tiles_.push_back(tile);
        }
        shown_ = wanted;
    }
    // Runs even when the list is unchanged, as colours and selection may differ. For example,
    // going from warm to slate keeps the same tiles and only moves the mark.
    for (DesignTile* tile : tiles_) {
        const Swatch colors = swatch(tile->preset(), preferences_, this);
        tile->setSwatch(colors.background, colors.text, colors.accent);
        tile->setSelected(tile->preset() == preferences_.preset());
    }
}

bool DesignTiles::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // With no tiles yet there is nothing to recolour, and the layout sync() relies on may not
    // exist. Show is included so that the colours are fresh whenever the row appears.
    if ((KitEnvironment::isRestyleEvent(event->type()) || event->type() == QEvent::Show) && !tiles_.empty())
        sync();
    return handled;
}

}  // namespace vantel
