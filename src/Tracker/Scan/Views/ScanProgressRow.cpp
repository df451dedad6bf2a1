/*
 * Draws the scan state as a row of widgets that is thrown away and rebuilt whenever its shape
 * changes. setValues() compares the new values with the last ones in shown_, then returns, updates
 * the running scan's count and bar in place, or clears content_ and builds a new one. The found_
 * and progress_ pointers lead into content_, so they are valid only as long as it is. parts()
 * reads the result back from the layout instead of keeping a second record.
 */
#include "Tracker/Scan/Views/ScanProgressRow.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SmallSpinner.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Tracker/Scan/Views/ScanTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// Walks the layout depth first, so a nested row's items come before whatever follows that row.
// Stretches and spacings have neither layout nor widget and are passed over. A label holding only
// a pixmap has empty text and is listed by its object name, as in "(pause.circle)", while a bar at
// 3 of 10 gives "bar 3/10".
void collect(QLayout* layout, QStringList& parts) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->layout()) {
            collect(item->layout(), parts);
            continue;
        }
        const QWidget* widget = item->widget();
        if (!widget) continue;
        if (const auto* button = qobject_cast<const QPushButton*>(widget))
            parts << "[" + button->text() + "]";
        else if (const auto* bar = qobject_cast<const QProgressBar*>(widget))
            parts << QStringLiteral("bar %1/%2").arg(bar->value()).arg(bar->maximum());
        else if (qobject_cast<const SmallSpinner*>(widget))
            parts << QStringLiteral("spinner");
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            parts << (label->text().isEmpty() ? "(" + label->objectName() + ")" : label->text());
    }
}

}  // namespace

ScanProgressRow::ScanProgressRow(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    // Stays hidden until setValues() brings a state other than idle.
    QWidget::hide();
}

// The two pointers are dropped first because their widgets go away with content_. Deletion is
// deferred since a click on one of these buttons may have led here, and the old content is hidden
// so that it doesn't show beside its replacement in the meantime.
void ScanProgressRow::clear() {
    found_ = nullptr;
    progress_ = nullptr;
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
}

QLabel* ScanProgressRow::addText(QHBoxLayout* row, const QString& text, bool secondary, bool digits) {
    auto* label = new KitLabel(text, digits ? VantelStyle::TextStyle::callout : VantelStyle::TextStyle::body,
                               secondary ? VantelTheme::Token::inkSecondary : VantelTheme::Token::ink);
    // The desktop fonts draw digits at one width already; Qt here cannot ask for it.
    label->setObjectName(digits ? QStringLiteral("count") : QString());
    label->setWordWrap(false);
    row->addWidget(label);
    return label;
}

void ScanProgressRow::addButton(QHBoxLayout* row, const QString& title, const std::function<void()>& action) {
    auto* button = new QPushButton(title);
    button->setAccessibleName(title);
    // The lambda keeps its own copy of the action, and an empty one makes the click do nothing.
    connect(button, &QPushButton::clicked, this, [action] {
        if (action) action();
    });
    row->addWidget(button);
}

void ScanProgressRow::addSymbol(QHBoxLayout* row, const QString& symbol, bool accent) {
    auto* label = new QLabel;
    label->setObjectName(symbol);
    label->setPixmap(SymbolIcon::pixmap(
        symbol, 16,
        KitEnvironment::color(this, accent ? VantelTheme::Token::accent : VantelTheme::Token::inkSecondary),
        devicePixelRatioF()));
    // The symbol is decoration beside a text that says the same, so it gets no accessible name.
    // Its object name is what parts() reports.
    label->setAccessibleName(QString());
    label->setAccessibleDescription(QString());
    row->addWidget(label);
}

void ScanProgressRow::setValues(const ScanState& state, int filed, bool stopping, int skipped) {
    const auto values = std::make_tuple(state, filed, stopping, skipped);
    // Before the first call shown_ is empty and equals no tuple, so even an idle first state is
    // processed.
    if (shown_ == values) return;
    // In-place updating needs scanning before and after, and an unchanged stopping flag, because
    // that flag swaps the Pause button for the "Pausing…" text and so needs a rebuild. The skipped
    // count isn't drawn while scanning and doesn't matter here.
    const bool sameScan = shown_ && state.which == ScanState::Case::scanning &&
                          std::get<0>(*shown_).which == ScanState::Case::scanning &&
                          std::get<2>(*shown_) == stopping && found_ && progress_;
    shown_ = values;
    if (sameScan) {
        found_->setText(ScanTexts::found(filed));
        // The maximum is kept at 1 or more, because a range of 0 to 0 turns a QProgressBar into a
        // busy indicator. The value is capped since the bar ignores one beyond its range: 12 done
        // of 10 shows 10, and 0 of 0 shows 0 of 1.
        progress_->setRange(0, std::max(state.total, 1));
        progress_->setValue(std::min(state.done, std::max(state.total, 1)));
        return;
    }
    clear();
    if (state.which == ScanState::Case::idle) {
        QWidget::hide();
        return;
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);
    switch (state.which) {
        case ScanState::Case::counting:
            row->addWidget(new SmallSpinner);
            addText(row, QStringLiteral("Getting ready…"), true);
            row->addStretch();
            break;
        case ScanState::Case::scanning: {
            addText(row, QStringLiteral("Scanning your mail"), false);
            row->addStretch();
            row->addSpacing(8);
            found_ = addText(row, ScanTexts::found(filed), true, true);
            if (stopping)
                addText(row, QStringLiteral("Pausing…"), true);
            else
                addButton(row, QStringLiteral("Pause"), actions_.pause);
            auto* bar = new QProgressBar;
            bar->setRange(0, std::max(state.total, 1));
            bar->setValue(std::min(state.done, std::max(state.total, 1)));
            bar->setTextVisible(false);
            bar->setMaximumHeight(6);
            bar->setAccessibleName(QStringLiteral("Scan progress"));
            progress_ = bar;
            QPalette palette = bar->palette();
            palette.setColor(QPalette::Highlight,
                             KitEnvironment::color(this, VantelTheme::Token::accentFill));
            bar->setPalette(palette);
            column->addWidget(bar);
            break;
        }
        case ScanState::Case::paused:
            addSymbol(row, QStringLiteral("pause.circle"), false);
            // A reason from the scanner takes the place of the plain "Paused" text.
            addText(row, state.reason.value_or(QStringLiteral("Paused")), false);
            if (filed >= 1) addText(row, QStringLiteral("· ") + ScanTexts::found(filed), true);
            row->addStretch();
            row->addSpacing(8);
            if (actions_.stop) addButton(row, QStringLiteral("Stop"), actions_.stop);
            addButton(row, QStringLiteral("Resume"), actions_.resume);
            break;
        case ScanState::Case::finished:
            addSymbol(row, QStringLiteral("checkmark.circle.fill"), true);
            // The finished count comes from the state itself. The filed argument serves only the
            // scanning and paused rows.
            addText(row, ScanTexts::done(state.filed), false);
            if (skipped >= 1) addText(row, ScanTexts::skipped(skipped), true);
            row->addStretch();
            break;
        // Idle has already returned above, so this case only completes the switch.
        case ScanState::Case::idle:
            break;
    }
    column_->addWidget(content_);
    content_->show();
    // Undoes the explicit hide() of the constructor or of an earlier idle state, which showing the
    // parent alone would not.
    QWidget::show();
}

QStringList ScanProgressRow::parts() const {
    QStringList parts;
    if (content_ && content_->layout()) collect(content_->layout(), parts);
    return parts;
}

}  // namespace vantel
