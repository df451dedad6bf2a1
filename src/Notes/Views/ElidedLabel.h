// A one-line label in a kit text style and theme colour that cuts its text at the end,
// with "…", when the width is short; the whole text stays readable as text().
#pragma once

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/VantelStyle.h"

#include <QColor>
#include <QLabel>

#include <optional>

namespace vantel {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(VantelStyle::TextStyle style, VantelTheme::Token token, QFont::Weight weight = QFont::Normal,
                QWidget* parent = nullptr);
    void setToken(VantelTheme::Token token);
    // A fixed colour instead of a token (the system red of failures).
    void setFixedColor(const std::optional<QColor>& color);
    QColor textColor() const;
    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VantelTheme::Token token_;
    std::optional<QColor> fixed_;
};

}  // namespace vantel
