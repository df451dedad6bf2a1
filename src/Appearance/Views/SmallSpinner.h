// A small indeterminate progress indicator: an arc that turns while shown (still under
// Reduce Motion).
#pragma once

#include <QWidget>

class QVariantAnimation;

namespace vantel {

class SmallSpinner : public QWidget {
    Q_OBJECT
public:
    explicit SmallSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* turn_;
    double angle_ = 0;
};

}  // namespace vantel
