// A selectable tile: a picture 64 high across the tile's width on the window colour
// (radius 8; a 2-pixel accent-fill border when selected, else a 1-pixel hairline; a soft
// accent halo 4 beyond it when selected), and under it the title, bold in ink when
// selected, regular in secondary ink otherwise. The whole tile is one button labelled
// with the title; the picture is drawn by the caller.
#pragma once

#include <QAbstractButton>

#include <functional>

namespace vantel {

class SettingsPictureTile : public QAbstractButton {
    Q_OBJECT
public:
    // Paints the picture into the given rectangle (already clipped to its rounded shape).
    using Picture = std::function<void(QPainter&, const QRectF&, const QWidget*)>;

    static constexpr int pictureHeight = 64;

    SettingsPictureTile(const QString& title, bool selected, Picture picture, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
    Picture picture_;
};

}  // namespace vantel
