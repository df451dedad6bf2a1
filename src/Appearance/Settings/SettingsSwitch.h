// A switch: a checkable button drawn as a sliding knob on a track tinted with the
// accent fill while on. Its label is hidden on screen and given to accessibility.
#pragma once

#include <QAbstractButton>

namespace vantel {

class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantel
