// The small coloured square before each sidebar title: 22 by 22, corner radius 4,
// filled with the tint, the symbol centred on it in white. Hidden from accessibility:
// the row's title speaks for it.
#pragma once

#include "Appearance/Settings/SettingsTint.h"

#include <QWidget>

namespace vantel {

class SettingsIconTile : public QWidget {
    Q_OBJECT
public:
    SettingsIconTile(QString symbol, SettingsTint tint, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 22}; }
    const QString& symbol() const { return symbol_; }
    SettingsTint tint() const { return tint_; }

    static void paint(QPainter& painter, const QRectF& tile, const QString& symbol, SettingsTint tint,
                      const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    SettingsTint tint_;
};

}  // namespace vantel
