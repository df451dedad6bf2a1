/*
 * Each call builds its own box and blocks in exec() until it is closed; exec() runs a nested event
 * loop, so other events of the GUI thread are still handled meanwhile.
 */
#include "Mail/Bridge/Views/OutlookConnectAlertBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vantel {

bool OutlookConnectAlertBox::askToConnect(const QString& message, const QString& informativeText) {
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(message);
    box.setInformativeText(informativeText);
    QPushButton* connect = box.addButton(QStringLiteral("Connect"), QMessageBox::AcceptRole);
    QPushButton* notNow = box.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(notNow);
    box.setEscapeButton(notNow);
    // Shown ahead of exec() so that raise() and activateWindow() act on a visible window.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == connect;
}

void OutlookConnectAlertBox::showFailure(const QString& message) {
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setStandardButtons(QMessageBox::Ok);
    box.raise();
    box.activateWindow();
    box.exec();
}

}  // namespace vantel
