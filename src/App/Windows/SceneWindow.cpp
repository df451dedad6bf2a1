/*
 * Wraps one content widget in a main window; the margin-free layout on the background reparents
 * the content, so the window owns and frees it.
 */
#include "App/Windows/SceneWindow.h"

#include "Appearance/Views/VantelWindowBackground.h"

#include <QVBoxLayout>

namespace vantel {

SceneWindow::SceneWindow(QWidget* content, QWidget* parent) : QMainWindow(parent), content_(content) {
    auto* background = new VantelWindowBackground(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setCentralWidget(background);
}

}  // namespace vantel
