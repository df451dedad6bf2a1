/*
 * Stacks a title, help, the caller's form, a problem line and a button row, and routes clicks and
 * keys to the caller's callbacks. The callbacks and the submit permission live in options_, which
 * the button handlers and keyPressEvent both read, so either way in obeys the same state.
 * setCanSubmit and setProblem therefore update options_ together with the widgets.
 */
#include "Appearance/Views/VantelSheet.h"

#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/VantelProblem.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

VantelSheet::VantelSheet(Options options, QWidget* content, Announcer& announcer, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setFixedWidth(options_.wide ? wideWidth : standardWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    column->addWidget(
        new KitLabel(options_.title, VantelStyle::TextStyle::headline, VantelTheme::Token::ink));
    if (options_.help)
        column->addWidget(
            new KitLabel(*options_.help, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));
    if (content != nullptr) column->addWidget(content);

    problem_ = new VantelProblem(options_.problem.value_or(QString()), announcer);
    column->addWidget(problem_);
    // Comes after addWidget has given the line a parent; showing a parentless widget would open it
    // as a separate window.
    problem_->setVisible(options_.problem.has_value());

    buttons_ = SheetButtons::row();
    if (options_.cancel) {
        cancel_ = SheetButtons::addCancel(buttons_);
        connect(cancel_, &QPushButton::clicked, this, [this] { options_.cancel(); });
    }
    primary_ = SheetButtons::addPrimary(buttons_, options_.primary);
    primary_->setEnabled(options_.canSubmit);
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (options_.canSubmit && options_.submit) options_.submit();
    });
    column->addWidget(buttons_);
}

void VantelSheet::setCanSubmit(bool canSubmit) {
    options_.canSubmit = canSubmit;
    primary_->setEnabled(canSubmit);
}

void VantelSheet::setProblem(const std::optional<QString>& problem) {
    options_.problem = problem;
    // The text is set before the line is shown, so a hidden line announces the new problem and not
    // the previous one. Without a problem the old text stays in the hidden label.
    if (problem) problem_->setText(*problem);
    problem_->setVisible(problem.has_value());
}

void VantelSheet::addLeadingButton(QPushButton* button) {
    // Keeps Return in a dialog from picking this button as its automatic default.
    button->setAutoDefault(false);
    buttons_->addButton(button, QDialogButtonBox::ResetRole);
}

void VantelSheet::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter carries KeypadModifier, which must be masked out for it to count as
    // unmodified.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (options_.returnSubmits && options_.canSubmit && options_.submit) options_.submit();
        // Return is consumed even when nothing was submitted, so it does not travel on to the
        // parent widget. Escape without a cancel callback does travel on.
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape && options_.cancel) {
        options_.cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VantelSheet::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), KitEnvironment::color(this, VantelTheme::Token::window));
}

}  // namespace vantel
