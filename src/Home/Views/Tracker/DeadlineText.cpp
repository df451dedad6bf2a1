/*
 * Puts a deadline state into words and styles the label to match. words() makes a shown and a
 * spoken text without touching any widget, so it can be used apart from the label; setState()
 * applies both and picks font and colours.
 */
#include "Home/Views/Tracker/DeadlineText.h"

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/VantelStyle.h"
#include "Support/SkeletonDate.h"

namespace vantel {

// Hidden until setState() has something to show, so a fresh label takes no room in a layout.
DeadlineText::DeadlineText(QWidget* parent) : QLabel(parent) {
    hide();
}

QString DeadlineText::day(Clock::WallTime date, const QTimeZone& zone, const QLocale& locale) {
    // skeletonDate is given milliseconds since the epoch. The zone decides which calendar day they
    // fall on: 02:00 UTC on 5 March is still 4 March in a zone five hours behind.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return skeletonDate(ms, "MMMd", zone.id(), locale);
}

std::pair<QString, QString> DeadlineText::words(const DeadlineState& state, const QTimeZone& zone,
                                                const QLocale& locale) {
    switch (state.which) {
        case DeadlineState::Case::due: {
            const QString text = QStringLiteral("Due ") + day(state.date, zone, locale);
            return {text, text};
        }
        case DeadlineState::Case::soon: {
            // The attention fill can't be heard, so the spoken text says it: “Due Mar 5” becomes
            // “Due Mar 5, within a week”.
            const QString text = QStringLiteral("Due ") + day(state.date, zone, locale);
            return {text, text + QStringLiteral(", within a week")};
        }
        case DeadlineState::Case::passed:
            return {QStringLiteral("Passed"), QStringLiteral("Passed")};
        case DeadlineState::Case::none:
            break;
    }
    // The empty pair is what makes setState() hide the label.
    return {};
}

void DeadlineText::setState(const DeadlineState& state, const QTimeZone& zone, const QLocale& locale) {
    const auto [shown, spoken] = words(state, zone, locale);
    setVisible(!shown.isEmpty());
    setText(shown);
    setAccessibleName(spoken);
    const auto appearance = VantelTheme::currentAppearance();
    const bool soon = state.which == DeadlineState::Case::soon;
    // Font and style sheet are set on both paths, so a label that was soon loses its weight and
    // fill when its state changes.
    setFont(VantelStyle::font(VantelStyle::TextStyle::caption, soon ? QFont::DemiBold : QFont::Normal));
    if (soon)
        setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 4px; }")
                .arg(VantelTheme::color(VantelTheme::Token::onAttention, appearance).name(),
                     VantelTheme::color(VantelTheme::Token::attention, appearance).name()));
    else
        setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                          .arg(VantelTheme::color(VantelTheme::Token::inkSecondary, appearance).name()));
}

}  // namespace vantel
