// Backgrounds of window areas. The desktop offers no translucent material behind a
// window, so a material background always takes the form it has when transparency is
// reduced: the system window colour. The material is kept so that callers say what
// they mean and a later change of it updates the same widget.
#pragma once

#include <QWidget>

namespace vantel {

class VisualEffectBackground final : public QWidget {
    Q_OBJECT
public:
    enum class Material { windowBackground, sidebar, contentBackground, headerView, menu, popover, sheet };

    explicit VisualEffectBackground(Material material, QWidget* parent = nullptr);

    Material material() const { return material_; }
    void setMaterial(Material material);
    static QColor fill(Material material);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material material_;
};

// The background of a side panel: the system's sidebar material, or the theme's
// sidebar colour.
class SidebarBackground final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarBackground(bool systemLook, QWidget* parent = nullptr);

    bool systemLook() const { return systemLook_; }
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool systemLook_;
};

}  // namespace vantel
