/*
 * Builds the question asked before skipping and turns each answer into one of two callbacks. Skip
 * accepts the dialog and runs `skip`; Continue Setup, Escape and the close button reject it, which
 * runs `keepGoing`. Finishing it from outside as accepted runs neither.
 */
#include "Setup/Views/SkipSheet.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/SheetWindow.h"
#include "Appearance/Views/VantelProminentButton.h"
#include "Appearance/Views/VantelStyle.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

SkipSheet::SkipSheet(std::function<void()> skip, std::function<void()> keepGoing, bool firstRun,
                     QWidget* parent)
    : QDialog(parent), keepGoing_(std::move(keepGoing)) {
    SheetWindow::attach(this);
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* heading =
        new KitLabel(title, VantelStyle::TextStyle::headline, VantelTheme::Token::ink, QFont::DemiBold, this);
    heading->setAccessibleName(title);
    column->addWidget(heading);
    column->addSpacing(8);
    column->addWidget(new KitLabel(firstRun ? explanation : keptExplanation, VantelStyle::TextStyle::callout,
                                   VantelTheme::Token::inkSecondary, QFont::Normal, this));
    column->addSpacing(16);
    // Continue Setup is the answer that changes nothing, as Escape and the close button are.
    QDialogButtonBox* row = SheetButtons::row(this);
    skip_ = row->addButton(QStringLiteral("Skip"), QDialogButtonBox::AcceptRole);
    // An auto-default button becomes the default while it has the focus, which would take Return
    // away from Continue Setup.
    skip_->setAutoDefault(false);
    continue_ = new VantelProminentButton(QStringLiteral("Continue Setup"), false, this);
    row->addButton(continue_, QDialogButtonBox::RejectRole);
    continue_->setDefault(true);
    continue_->setAutoDefault(true);
    column->addWidget(row);
    connect(skip_, &QPushButton::clicked, this, [this, skip = std::move(skip)] {
        // Accepting first hides the sheet, so whatever `skip` sets off finds it already closed.
        accept();
        if (skip) skip();
    });
    connect(continue_, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] {
        if (keepGoing_) keepGoing_();
    });
}

void SkipSheet::keyPressEvent(QKeyEvent* event) {
    // Return always means Continue Setup, whichever button has the focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // Enter on the number pad carries a modifier and goes on to QDialog, which clicks the
        // default button, so it means Continue Setup too.
        continue_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vantel
