/*
 * Joins a captured line to a note's text by walking back over the old text's trailing white space,
 * one Unicode scalar at a time, before adding the line.
 */
#include "Notes/QuickCapture/QuickCapture.h"

#include "Support/Text.h"

namespace vantel {

std::optional<QString> QuickCapture::appended(const QString& line, const std::optional<QString>& existing) {
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(line);
    if (trimmed.isEmpty()) return std::nullopt;
    // "\s+$": every White_Space scalar at the end goes.
    QString text = existing.value_or(QString());
    qsizetype end = text.size();
    while (end > 0) {
        // A surrogate pair is stepped over whole, so the cut never splits one: "a \n" takes `end`
        // from 3 to 1.
        const qsizetype start =
            end >= 2 && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate() ? end - 2
                                                                                                : end - 1;
        if (!Text::isWhiteSpace(Text::scalarAt(text, start))) break;
        end = start;
    }
    text.truncate(end);
    if (text.isEmpty()) return trimmed;
    return text + QLatin1Char('\n') + trimmed;
}

}  // namespace vantel
