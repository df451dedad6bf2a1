// Small pieces the backup window's views share: how dates are shown, a symbol as a
// label, a paragraph of secondary text, and a sheet shown window-modal over a window.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QWidget;

namespace vantel::BackupViewKit {

// The abbreviated date with the short time, in the user's locale and time zone.
QString shownDate(const QDateTime& date);
// A symbol of the kit at `size` pixels, hidden from screen readers.
QLabel* symbol(const QString& name, int size, const QColor& tint, QWidget* parent = nullptr);
// Secondary callout text that wraps and is never cut, with 4 pixels above and below.
QLabel* detailText(const QString& text, QWidget* parent = nullptr);
// Shows `sheet` in a window-modal dialog over `owner`'s window. Escape and the close
// button run `dismissed` instead of closing the dialog themselves; the caller closes it.
QDialog* present(QWidget* owner, QWidget* sheet, const QString& title, std::function<void()> dismissed);
// Closes a dialog of present() for good.
void close(QDialog* dialog);

}  // namespace vantel::BackupViewKit
