// A label in one of the kit's text styles and theme colours, wrapping to as many lines
// as it needs. It takes its colour again whenever the theme or palette changes.
#pragma once

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/VantelStyle.h"

#include <QColor>
#include <QLabel>

#include <optional>

namespace vantel {

class KitLabel : public QLabel {
    Q_OBJECT
public:
    KitLabel(const QString& text, VantelStyle::TextStyle style, VantelTheme::Token token,
             QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
    // A fixed colour instead of a token (the system red of error states).
    void setFixedColor(const QColor& color);
    QColor textColor() const;

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    VantelTheme::Token token_;
    std::optional<QColor> fixed_;
};

}  // namespace vantel
