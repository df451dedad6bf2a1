// One keyboard key drawn as a glyph on a rounded face: at least `minSize` wide and high,
// the glyph's width plus 8 pixels each side otherwise. With a shadow colour the face
// stands `lift` pixels above its lower edge, and the edge always lies 2 pixels below
// where an unmoved face would; without one the key is flat and `lift` is ignored.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantel {

class KeyCap final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor foreground;
        std::optional<QColor> shadow;
        double lift = 0;
        double minSize = 26;
    };

    KeyCap(QString glyph, Look look, QWidget* parent = nullptr);

    void setGlyph(const QString& glyph);
    const QString& glyph() const { return glyph_; }
    // The face's rectangle inside the widget, after the lift.
    QRectF faceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF faceSize() const;

    QString glyph_;
    Look look_;
};

}  // namespace vantel
