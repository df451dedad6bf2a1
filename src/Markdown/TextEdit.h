// One replacement of note text plus the selection afterwards: what every editing command yields.
// `selection` is in the coordinates of the text after the replacement; a length of 0 is a caret.
#pragma once

#include <QString>

#include "Markdown/TextRange.h"

namespace vantel {

struct TextEdit {
    TextRange range;
    QString replacement;
    TextRange selection;

    bool operator==(const TextEdit&) const = default;

    // The text with this edit applied.
    QString applied(const QString& text) const {
        QString result = text;
        result.replace(range.location, range.length, replacement);
        return result;
    }
};

}  // namespace vantel
