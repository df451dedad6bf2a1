/*
 * Wraps the widget the given factory builds, or a blank one if the factory is empty, in a
 * margin-free layout with a minimum size.
 */
#include "App/Windows/MainWindowView.h"

#include <QVBoxLayout>

namespace vantel {

MainWindowView::MainWindowView(const std::function<QWidget*(QWidget* parent)>& editorView, QWidget* parent)
    : QWidget(parent), editorView_(editorView ? editorView(this) : new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editorView_);
    setMinimumSize(minimumContentSize);
}

}  // namespace vantel
