#include "Appearance/Views/SystemAlerting.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vantel {

std::unique_ptr<QMessageBox> SystemAlerting::box(const Alert& alert, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(alert.message);
    box->setInformativeText(alert.explanation);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (const QString& title : titles) {
        const bool cancel = title == QStringLiteral("Cancel");
        QPushButton* button =
            box->addButton(title, cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (cancel) box->setEscapeButton(button);
        if (box->defaultButton() == nullptr) box->setDefaultButton(button);
    }
    return box;
}

namespace {

// The window an alert belongs to: the active one, or else (a menu just closed, or the
// application is not in front) a window of ours on screen, so the alert is never a
// free-standing window of its own.
QWidget* alertOwner() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && !widget->isMinimized() && (type == Qt::Window || type == Qt::Dialog))
            return widget;
    }
    return nullptr;
}

}  // namespace

int SystemAlerting::ask(const Alert& alert) {
    const std::unique_ptr<QMessageBox> shown = box(alert, alertOwner());
    shown->exec();
    // The box lays its buttons out in its own order, so the answer is matched by title.
    if (shown->clickedButton() == nullptr) return -1;
    const QString pressed = shown->clickedButton()->text();
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    return static_cast<int>(titles.indexOf(pressed));
}

}  // namespace vantel
