// A part of a window that can find in its text (the note editor's find bar, Home's search
// field). Edit ▸ Find… opens the one holding the keyboard, else the window's first shown.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace vantel {

class FindArea final : public QObject {
    Q_OBJECT
public:
    // Lives as long as `area`.
    FindArea(QWidget* area, std::function<void()> open);

    QWidget* area() const;
    void open() const {
        if (open_) open_();
    }

    // The find area for the keyboard's place in `window`: the one around the focus widget,
    // else the first one shown. None when the window has none.
    static FindArea* in(QWidget* window);

private:
    std::function<void()> open_;
};

}  // namespace vantel
