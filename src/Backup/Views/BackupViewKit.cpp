/*
 * Provides the backup views' labels and the dialog their sheets are shown in. present() wraps a
 * sheet in a SheetDialog that hands Escape and the window's close button to a callback, and
 * close() is the way past that callback. The dialog deletes itself once closed, so a caller that
 * keeps the pointer should hold it in a QPointer.
 */
#include "Backup/Views/BackupViewKit.h"

#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SheetSize.h"
#include "Appearance/Views/SheetWindow.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Support/SkeletonDate.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

namespace vantel::BackupViewKit {

namespace {

// Closing by Escape or the window's button asks the owner instead of closing at once,
// so the model's state decides when the sheet goes.
class SheetDialog final : public QDialog {
public:
    SheetDialog(QWidget* parent, std::function<void()> dismissed)
        : QDialog(parent), dismissed_(std::move(dismissed)) {}
    // The flag is set before close() because closing runs through closeEvent(), and QDialog's
    // version of that calls reject(). Both overrides must see it, or they would run the callback
    // instead of closing.
    void finish() {
        finishing_ = true;
        close();
    }

protected:
    void reject() override {
        if (finishing_ || !dismissed_) {
            QDialog::reject();
            return;
        }
        dismissed_();
    }
    void closeEvent(QCloseEvent* event) override {
        if (finishing_ || !dismissed_) {
            QDialog::closeEvent(event);
            return;
        }
        // Close events arrive accepted, so without this the dialog would close and be deleted
        // here.
        event->ignore();
        dismissed_();
    }

private:
    std::function<void()> dismissed_;
    bool finishing_ = false;
};

}  // namespace

QString shownDate(const QDateTime& date) {
    return shownDayAndTime(date.toMSecsSinceEpoch(), QTimeZone::systemTimeZoneId(), QLocale());
}

QLabel* symbol(const QString& name, int size, const QColor& tint, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(name, size, tint, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    // The pixmap does not tell which symbol it shows, so the name is kept as a property that can
    // be read back.
    label->setProperty("vantelSymbol", name);
    return label;
}

QLabel* detailText(const QString& text, QWidget* parent) {
    auto* label = new KitLabel(text, VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary,
                               QFont::Normal, parent);
    label->setContentsMargins(0, 4, 0, 4);
    label->setWordWrap(true);
    return label;
}

QDialog* present(QWidget* owner, QWidget* sheet, const QString& title, std::function<void()> dismissed) {
    auto* dialog = new SheetDialog(owner ? owner->window() : nullptr, std::move(dismissed));
    SheetWindow::attach(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheet);
    SheetSize::follow(dialog);
    // open() returns at once, unlike exec(), so the caller gets the pointer while the sheet is
    // still up.
    dialog->open();
    return dialog;
}

void close(QDialog* dialog) {
    // A null pointer also fails the cast and is caught by the test below.
    if (auto* sheet = dynamic_cast<SheetDialog*>(dialog)) {
        sheet->finish();
        return;
    }
    if (dialog) dialog->close();
}

}  // namespace vantel::BackupViewKit
