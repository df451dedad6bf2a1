/*
 * Shows a note's status as an icon or spinner followed by a short text. The static functions turn
 * a status into its text, symbol and failure flag without touching the widget, and refresh applies
 * their results to the child widgets, the tooltip and the accessible name. It runs at
 * construction, on each setStatus and on show or restyle events, so the time is read from the
 * clock again at those moments.
 */
#include "Notes/Views/NoteStatusLabel.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Notes/Editor/EditorDateText.h"
#include "Notes/Views/ElidedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace vantel {

namespace {

using Case = NoteStatus::Case;
constexpr int iconSize = 16;

}  // namespace

NoteStatusLabel::NoteStatusLabel(const Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    icon_ = new QLabel;
    icon_->setFixedSize(iconSize, iconSize);
    spinner_ = new SmallSpinner;
    text_ = new ElidedLabel(VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    row->addWidget(icon_);
    row->addWidget(spinner_);
    row->addWidget(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The children must already be in the layout, which makes them children of this widget: a
    // widget without a parent would open as a window of its own when refresh makes it visible.
    refresh();
}

void NoteStatusLabel::setStatus(const NoteStatus& status) {
    status_ = status;
    refresh();
}

QString NoteStatusLabel::visibleText(const NoteStatus& status, Clock::WallTime now, const QTimeZone& zone,
                                     const QLocale& locale) {
    switch (status.which) {
        case Case::saved:
            // A saved status without a time is treated as saved just now.
            return SavedTime::string(status.savedAt.value_or(now), now, zone, locale);
        case Case::failed:
            return QStringLiteral("Couldn't save");
        case Case::deleteFailed:
            return QStringLiteral("Couldn't delete");
        case Case::new_:
            return QStringLiteral("New note");
        case Case::edited:
            return QStringLiteral("Edited");
        case Case::saving:
            return QStringLiteral("Saving…");
        case Case::deleting:
            return QStringLiteral("Deleting…");
    }
    // The switch has no default, so a compiler can warn when a new case is left out; this return
    // covers values outside the enumeration.
    return {};
}

QString NoteStatusLabel::fullText(const NoteStatus& status, Clock::WallTime now, const QTimeZone& zone,
                                  const QLocale& locale) {
    const QString shown = visibleText(status, now, zone, locale);
    // Only the saved case differs from the visible text, which there is a time without a verb. For
    // example, a saving note gives "Saving…" in both.
    return status.which == Case::saved ? QStringLiteral("Saved ") + shown : shown;
}

QString NoteStatusLabel::symbol(const NoteStatus& status) {
    switch (status.which) {
        case Case::saved:
            return QStringLiteral("checkmark.circle");
        case Case::failed:
        case Case::deleteFailed:
            return QStringLiteral("exclamationmark.triangle.fill");
        case Case::new_:
            return QStringLiteral("square.and.pencil");
        case Case::edited:
            return QStringLiteral("pencil.circle");
        case Case::saving:
        case Case::deleting:
            // An empty name is what tells refresh to show the spinner in place of the icon.
            return {};
    }
    return {};
}

bool NoteStatusLabel::isFailure(const NoteStatus& status) {
    return status.which == Case::failed || status.which == Case::deleteFailed;
}

QString NoteStatusLabel::shownText() const {
    return text_->text();
}

bool NoteStatusLabel::showsSpinner() const {
    // isHidden reports the spinner's own flag, so the answer holds even while the window around it
    // is not on screen; isVisible would be false then.
    return !spinner_->isHidden();
}

bool NoteStatusLabel::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Colours and the icon's pixmap are fixed when refresh runs, so a restyle has to build them
    // again.
    if (KitEnvironment::isRestyleEvent(event->type()) || event->type() == QEvent::Show) refresh();
    return handled;
}

void NoteStatusLabel::refresh() {
    const Clock::WallTime now = clock_.now();
    const QString symbolName = symbol(status_);
    const bool failure = isFailure(status_);
    spinner_->setVisible(symbolName.isEmpty());
    icon_->setVisible(!symbolName.isEmpty());
    if (!symbolName.isEmpty()) {
        const QColor tint =
            failure ? VantelStyle::error() : KitEnvironment::color(this, VantelTheme::Token::inkSecondary);
        icon_->setPixmap(SymbolIcon::pixmap(symbolName, iconSize, tint, devicePixelRatioF()));
    }
    text_->setText(visibleText(status_, now));
    // Set on every refresh, with no colour for the other states, so the error colour does not stay
    // after a failure has passed.
    text_->setFixedColor(failure ? std::optional<QColor>(VantelStyle::error()) : std::nullopt);
    const QString full = fullText(status_, now);
    setToolTip(full);
    setAccessibleName(full);
}

}  // namespace vantel
