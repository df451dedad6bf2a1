// The background of whole windows (note, Home, settings, setup, diagnostics, safety
// copies): the theme's window colour, opaque. The desktop offers no translucent
// material behind a window, so this is always the solid form; use it as the window's
// central widget and put the content inside.
#pragma once

#include <QWidget>

namespace vantel {

class VantelWindowBackground : public QWidget {
    Q_OBJECT
public:
    explicit VantelWindowBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantel
