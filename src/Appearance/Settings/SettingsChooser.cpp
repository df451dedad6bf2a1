/*
 * Puts each question through a Qt dialog that runs until the user answers, so the caller gets a
 * plain value back. Cancelling gives no value for a file or a colour, and false for a
 * confirmation.
 */
#include "Appearance/Settings/SettingsChooser.h"

#include "Appearance/Views/FileChoosing.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace vantel {

std::optional<QString> SystemSettingsChooser::fontFile(QWidget* parent, const QString& message) {
    QFileDialog dialog(parent, message);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The upper-case patterns serve dialogs that match file names by case.
    dialog.setNameFilter(QStringLiteral("Fonts (*.ttf *.otf *.woff *.woff2 *.TTF *.OTF *.WOFF *.WOFF2)"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    dialog.setDirectory(FileChoosing::startFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> SystemSettingsChooser::color(QWidget* parent, const QColor& initial,
                                                   const QString& title) {
    const QColor chosen = QColorDialog::getColor(initial, parent, title);
    // Qt reports a cancelled colour dialog as an invalid colour.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
}

bool SystemSettingsChooser::confirm(QWidget* parent, const QString& title, const QString& message,
                                    const QString& action) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    if (!message.isEmpty()) box.setInformativeText(message);
    QPushButton* take = box.addButton(action, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Pressing Enter straight away therefore cancels; the destructive action needs a deliberate
    // choice.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // Cancel, Escape and closing the box all compare unequal here.
    return box.clickedButton() == take;
}

}  // namespace vantel
