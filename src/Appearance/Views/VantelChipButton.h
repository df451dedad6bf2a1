// A chip: a small capsule button, always 26 pixels high, its width following the label
// plus 10 pixels each side. Darker while pressed; the contrast edge under increased
// contrast; the whole capsule, padding included, takes the click.
#pragma once

#include <QPushButton>

namespace vantel {

class VantelChipButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int chipHeight = 26;
    static constexpr int horizontalPadding = 10;

    explicit VantelChipButton(const QString& text = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The fill the chip paints now: pressed or at rest.
    QColor currentFill() const;

    // A kit symbol drawn before the label; none by default.
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    // Whether a chip with a menu draws its chevron (on by default).
    void setShowsMenuIndicator(bool shows);
    bool showsMenuIndicator() const { return showsIndicator_; }

protected:
    // Draws the whole button at this opacity; 1 takes the effect away.
    void setFade(double opacity);
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    // Borderless menus draw only their label and chevron.
    virtual bool drawsChip() const { return true; }

private:
    bool drawsChevron() const { return menu() != nullptr && showsIndicator_; }

    QString symbol_;
    bool showsIndicator_ = true;
};

// A menu's button: a chip where the subtree sets chip menus, borderless elsewhere.
class VantelMenuButton : public VantelChipButton {
    Q_OBJECT
public:
    explicit VantelMenuButton(const QString& text = {}, QWidget* parent = nullptr);
    bool drawsChip() const override;
};

}  // namespace vantel
