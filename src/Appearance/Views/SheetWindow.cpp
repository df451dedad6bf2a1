#include "Appearance/Views/SheetWindow.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace vantel::SheetWindow {

namespace {

constexpr Qt::WindowFlags sheetFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Qt makes a dialog transient for its parent only when the parent has a native window as
// the dialog's is made; a sheet made before its parent was shown is attached as it shows.
class TransientOnShow final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = static_cast<QWidget*>(watched);
            QWidget* parent = dialog->parentWidget();
            QWindow* own = dialog->windowHandle();
            QWindow* owner = parent ? parent->window()->windowHandle() : nullptr;
            if (own && owner && own->transientParent() != owner) own->setTransientParent(owner);
        }
        return false;
    }
};

}  // namespace

void attach(QWidget* dialog) {
    if (!dialog) return;
    dialog->setWindowFlags(sheetFlags);
    dialog->installEventFilter(new TransientOnShow(dialog));
}

bool isAttached(const QWidget* dialog) {
    const Qt::WindowFlags flags = dialog->windowFlags();
    if ((flags & sheetFlags) != sheetFlags) return false;
    if (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) return false;
    const QWidget* parent = dialog->parentWidget();
    if (!parent || !dialog->windowHandle()) return parent != nullptr;
    return dialog->windowHandle()->transientParent() == parent->window()->windowHandle();
}

}  // namespace vantel::SheetWindow
