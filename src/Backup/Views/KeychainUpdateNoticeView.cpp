/*
 * Lays out a fixed-width notice with one button and calls the given function when the user
 * continues. A click on the button and Return on the notice lead to the same function. The view
 * neither closes itself nor remembers that it was answered, so closing it is up to the function or
 * the owner.
 */
#include "Backup/Views/KeychainUpdateNoticeView.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

KeychainUpdateNoticeView::KeychainUpdateNoticeView(std::function<void()> proceed, QWidget* parent)
    : QWidget(parent), proceed_(std::move(proceed)) {
    setAccessibleName(QStringLiteral("Vantel was updated"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new KitLabel(QStringLiteral("Vantel was updated"), VantelStyle::TextStyle::headline,
                               VantelTheme::Token::ink);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* line = new KitLabel(
        QStringLiteral("When the computer asks to unlock your keyring for Vantel's backup key, unlock it."),
        VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    auto* deny = new KitLabel(QStringLiteral("If you choose Deny, backups pause until you allow it."),
                              VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    deny->setAlignment(Qt::AlignHCenter);
    column->addWidget(deny);
    QDialogButtonBox* buttons = SheetButtons::row();
    continue_ = buttons->addButton(QStringLiteral("Continue"), QDialogButtonBox::AcceptRole);
    continue_->setDefault(true);
    continue_->setMinimumHeight(32);
    column->addWidget(buttons);
    // An empty function is allowed; the button then does nothing.
    connect(continue_, &QPushButton::clicked, this, [this] {
        if (proceed_) proceed_();
    });
}

// Gets Return, or Enter on the keypad, when the focused child has not used it. A focused Continue
// button handles the key itself, so one press runs the function once.
void KeychainUpdateNoticeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (proceed_) proceed_();
        // An ignored key would go on to the parent, and a surrounding QDialog would press its
        // default button, running the function a second time.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The colour is looked up at each paint, so a repaint after a theme change uses the new one.
void KeychainUpdateNoticeView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), KitEnvironment::color(this, VantelTheme::Token::window));
}

}  // namespace vantel
