// The shared prominent button: the filled accent button of empty states and sheets.
// The large size is the empty state's.
#pragma once

#include <QPushButton>

namespace vantel {

class VantelProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit VantelProminentButton(const QString& text = {}, bool large = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool large_;
};

}  // namespace vantel
