// The standard card: content padded on every edge, on a rounded rectangle (radius 12)
// filled with the card colour, with the contrast edge under increased contrast. Put
// the content into contentLayout().
#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vantel {

class VantelCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 12;

    explicit VantelCard(int padding = 12, QWidget* parent = nullptr);
    QVBoxLayout* contentLayout() const { return layout_; }
    int padding() const { return padding_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int padding_;
    QVBoxLayout* layout_;
};

}  // namespace vantel
