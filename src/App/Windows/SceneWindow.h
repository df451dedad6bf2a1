// A top-level window around one scene's content: the theme's window background as the
// central widget with the content filling it. The shared menu bar is added by Scenes.
#pragma once

#include <QMainWindow>

namespace vantel {

class SceneWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit SceneWindow(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};

}  // namespace vantel
