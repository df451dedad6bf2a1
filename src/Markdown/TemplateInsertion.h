// Where an inserted template lands: the selection clamped to the text and snapped to
// whole user-perceived characters, in UTF-16 units. A caret inside a character moves to
// its end; a selection grows to cover the characters it touches, never shrinks.
#pragma once

#include "Markdown/TextRange.h"

#include <QString>

namespace vantel {

class TemplateInsertion {
public:
    // The "no location" of a selection: insert at the end.
    static constexpr qsizetype notFound = -1;

    static TextRange snapped(TextRange range, const QString& text);
};

}  // namespace vantel
