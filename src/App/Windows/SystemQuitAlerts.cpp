/*
 * Shows the quit question and notices as message boxes and waits for them in coroutines. Both
 * methods get a box from makeBox(), show it without a nested event loop, suspend until it finishes
 * and then free it. askUser() also turns the clicked button back into a choice.
 */
#include "App/Windows/QuitAlerts.h"

#include "Notes/Editor/QuitAlertContent.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <QCoroSignal>

namespace vantel {

namespace {

QMessageBox* makeBox(const QString& message, const QString& informative) {
    // Freed by the caller after the answer: the awaited signal arrives queued, and a box
    // deleted on close would drop it.
    // No parent: a window that closes meanwhile must not take the question with it.
    auto* box = new QMessageBox();
    // Blocks input to the application's other windows even though the box has no parent.
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Vantel"));
    box->setText(message);
    box->setInformativeText(informative);
    return box;
}

}  // namespace

QCoro::Task<QuitGuard::Choice> SystemQuitAlerts::askUser(bool canSave, std::optional<QString> subject) {
    const QuitAlertContent content = QuitAlertContent::make(canSave, subject);
    QPointer<QMessageBox> box = makeBox(content.message, content.informative);
    std::vector<QAbstractButton*> buttons;
    // `buttons` keeps the order of content.buttons, which the lookup of the answer relies on. The
    // first one becomes the default button.
    for (std::size_t i = 0; i < content.buttons.size(); ++i) {
        const QuitGuard::Choice choice = content.buttons[i].choice;
        const auto role = choice == QuitGuard::Choice::save     ? QMessageBox::AcceptRole
                          : choice == QuitGuard::Choice::cancel ? QMessageBox::RejectRole
                                                                : QMessageBox::DestructiveRole;
        QPushButton* button = box->addButton(content.buttons[i].title, role);
        if (i == 0) box->setDefaultButton(button);
        if (choice == QuitGuard::Choice::cancel) box->setEscapeButton(button);
        buttons.push_back(button);
    }
    // Stays null when the box finishes without a button click; the answer is then cancel.
    QAbstractButton* clicked = nullptr;
    QObject::connect(box, &QMessageBox::buttonClicked, box, [&clicked](QAbstractButton* b) { clicked = b; });
    box->show();
    if (QWidget* window = box->window()) window->activateWindow();
    co_await qCoro(box.data(), &QMessageBox::finished);
    // The box may have been destroyed during the wait, hence the check of the weak pointer.
    if (box) box->deleteLater();
    // Only addresses are compared, so the buttons need not exist any more. The index becomes the
    // code passed to content.choice(): the second button gives 1001.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (clicked == buttons[i]) co_return content.choice(1000 + int(i));
    co_return QuitGuard::Choice::cancel;
}

QCoro::Task<void> SystemQuitAlerts::inform(QString message, QString informative) {
    QPointer<QMessageBox> box = makeBox(message, informative);
    box->setStandardButtons(QMessageBox::Ok);
    box->show();
    // A caller that awaits this goes on only after the box is dismissed.
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (box) box->deleteLater();
}

}  // namespace vantel
