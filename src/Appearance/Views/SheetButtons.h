// A sheet's buttons and form, the same in every window: the buttons in a QDialogButtonBox
// so the desktop's own order places them (Cancel with the reject role, Escape; the primary
// with the accept role, the default button, Return), titles without icons (some styles
// put a red cross on a stock Cancel and nothing on the others); the fields in a form
// whose labels share one column and whose fields share one left edge.
// Main thread only.
#pragma once

#include <QString>

class QDialogButtonBox;
class QFormLayout;
class QPushButton;
class QWidget;

namespace vantel::SheetButtons {

// An empty button row.
QDialogButtonBox* row(QWidget* parent = nullptr);

// The sheet's primary button (prominent), the row's default.
QPushButton* addPrimary(QDialogButtonBox* row, const QString& title);
QPushButton* addCancel(QDialogButtonBox* row, const QString& title = QStringLiteral("Cancel"));
// A secondary action kept apart from the answer buttons (Clear, Delete, Copy).
QPushButton* addSecondary(QDialogButtonBox* row, const QString& title);

// A form: labels in their own column, aligned as the style has it, and the fields from
// one edge, growing to the sheet's width.
QFormLayout* form(QWidget* parent = nullptr);

}  // namespace vantel::SheetButtons
