#include "Appearance/Views/SheetSize.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vantel::SheetSize {

namespace {

class Follower final : public QObject {
public:
    explicit Follower(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
            const QSize size = fitting(window_);
            if (size.isValid() && size != window_->size()) window_->setFixedSize(size);
        }
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

QSize fitting(const QWidget* window) {
    QLayout* layout = window != nullptr ? window->layout() : nullptr;
    if (layout == nullptr) return {};
    const QSize hint = layout->totalSizeHint();
    const QSize least = layout->totalMinimumSize();
    const int width = std::max(hint.width(), least.width());
    int height = std::max(hint.height(), least.height());
    if (layout->hasHeightForWidth()) height = std::max(height, layout->totalHeightForWidth(width));
    if (const QScreen* screen = window->screen()) height = std::min(height, screen->availableGeometry().height());
    return {width, height};
}

void follow(QWidget* window) {
    if (window == nullptr || window->layout() == nullptr) return;
    // The window's size is this object's to set; the layout only places the content.
    window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    new Follower(window);
}

}  // namespace vantel::SheetSize
