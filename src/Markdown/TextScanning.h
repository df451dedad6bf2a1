// Text helpers of the Markdown engine over QString's UTF-16 buffer: line ranges that count line
// terminators as the platform's string class does, and trimming of white-space characters. The
// engine's regular expressions are the shared text kit's TextRegex. Pure and safe from any thread.
#pragma once

#include <QString>
#include <QStringView>

#include "Markdown/TextRange.h"
#include "Support/TextRegex.h"

namespace vantel {

// U+000A, U+000D, U+0085, U+2028 and U+2029: the characters that end a line.
bool isLineTerminator(char16_t c);

// The whole lines that `range` touches, each with its terminator, a CR LF pair counting as one.
TextRange lineRange(QStringView text, TextRange range);
inline TextRange lineRange(QStringView text, qsizetype index) {
    return lineRange(text, TextRange{index, 0});
}

// `line` without the line feeds, carriage returns, U+2028 and U+2029 at its end.
TextRange withoutTrailingTerminators(QStringView text, TextRange line);

// `text` with spaces and tabs trimmed from both ends.
QStringView trimmedOfSpacesAndTabs(QStringView text);

// The lengths of the runs of white-space user-perceived characters at the start and at the end
// of `text` (a character counts when its first scalar has the Unicode White_Space property). When
// the whole text is white space the leading run is the whole text and the trailing run is 0.
struct WhitespaceEdges {
    qsizetype leading = 0;
    qsizetype trailing = 0;
};
WhitespaceEdges whitespaceEdges(QStringView text);

// The canonical (NFC) form of `text`, so canonically equivalent texts compare equal.
QString canonicalForm(QStringView text);

// The Unicode scalar at `index`, a surrogate pair combined; `before` reads the one ending there.
char32_t scalarAt(QStringView text, qsizetype index);
char32_t scalarBefore(QStringView text, qsizetype index);

}  // namespace vantel
