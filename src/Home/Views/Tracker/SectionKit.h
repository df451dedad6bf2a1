// Small pieces the item sections share: the section heading and a label with a symbol.
#pragma once

#include "Appearance/VantelTheme.h"
#include "Appearance/Views/KitLabel.h"

#include <QWidget>

namespace vantel {

// The upper-case caption heading of a section, spaced out and announced as a heading.
KitLabel* sectionHeading(const QString& text, QWidget* parent);
void setSectionHeading(KitLabel* heading, const QString& text);

// A symbol beside its text in one row; the text wraps when `wraps`.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, const QString& text, VantelStyle::TextStyle style,
                VantelTheme::Token token, bool wraps, QWidget* parent = nullptr);
    KitLabel* text() const { return text_; }

private:
    KitLabel* text_;
};

}  // namespace vantel
