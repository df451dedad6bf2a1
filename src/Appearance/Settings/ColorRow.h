// One colour setting of the Appearance page: the title, a hex field with validation and
// a colour well, both writing one colour through `set`. While the user types, a change
// of the colour from elsewhere leaves the typing alone; Return or leaving the field
// commits a valid colour (shown in its "#RRGGBB" form) and otherwise brings the current
// colour back. An empty field is never marked invalid.
#pragma once

#include "Appearance/HexColor.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace vantel {

class SettingsChooser;

class ColorRow : public QWidget {
    Q_OBJECT
public:
    ColorRow(const QString& title, const QString& accessibilityName, HexColor color,
             std::function<void(HexColor)> set, SettingsChooser* chooser, QWidget* parent = nullptr);

    // The store's colour changed.
    void setColor(HexColor color);
    HexColor color() const { return color_; }
    // A colour picked in the well, as sRGB components; one that has no sRGB form is ignored.
    void pick(const QColor& color);
    void commit();

    QLineEdit* field() const { return field_; }
    QAbstractButton* well() const { return well_; }
    bool isInvalid() const { return invalid_; }
    QLabel* invalidMark() const { return mark_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged(const QString& text);

    QString accessibilityName_;
    HexColor color_;
    std::function<void(HexColor)> set_;
    SettingsChooser* chooser_;
    QLabel* mark_;
    QLineEdit* field_;
    QAbstractButton* well_;
    bool invalid_ = false;
    bool focused_ = false;
};

}  // namespace vantel
