// Finding a query in a text ignoring letter case, accents (nonspacing marks) and
// character width (full-width and half-width forms), without locale rules. Ranges
// are in the original text, in UTF-16 code units; a match starts and ends on scalar
// boundaries and takes in the accents that follow its last letter.
#pragma once

#include "Support/TextRange.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantel {

class TextSearch {
public:
    // The loose form that both sides are compared in: one piece per scalar of the text.
    static QString looseForm(const QString& text);

    // Nothing when the query has no loose form (empty, or only accents) or does not occur.
    static std::optional<TextRange> firstMatch(const QString& query, const QString& text);
    static QList<TextRange> allMatches(const QString& query, const QString& text);
};

}  // namespace vantel
