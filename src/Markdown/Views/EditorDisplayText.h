// How a note's raw text is held by the editor's text document. The document turns every line
// feed, carriage return and U+2029 into a paragraph break of its own and would merge CR LF into
// one, so the editor keeps the raw text itself and shows it one document character per raw
// character: LF, a lone CR and U+2029 become paragraph breaks, the CR of a CR LF pair a zero
// width space before the LF's break, and the two frame characters of the document a
// replacement character. Indexes in the document are therefore indexes in the raw text.
// Pure and safe from any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace vantel::EditorDisplayText {

inline constexpr char16_t paragraphBreak = u'\u2029';
inline constexpr char16_t hiddenReturn = u'\u200B';

// The document character that shows raw[index].
char16_t shown(QStringView raw, qsizetype index);
// The document text that shows the whole raw text.
QString shown(QStringView raw);
// The raw form of characters the user put into the document: a paragraph break is a line feed.
QString typed(QStringView document);

}  // namespace vantel::EditorDisplayText
