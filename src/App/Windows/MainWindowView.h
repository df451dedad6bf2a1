// The note window's content: the note editor view, built by the factory it is given
// over the environment's models, at a minimum of 380 by 340 points.
#pragma once

#include <QWidget>

#include <functional>

namespace vantel {

class MainWindowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{380, 340};

    MainWindowView(const std::function<QWidget*(QWidget* parent)>& editorView, QWidget* parent = nullptr);

    QWidget* editorView() const { return editorView_; }

private:
    QWidget* editorView_;
};

}  // namespace vantel
