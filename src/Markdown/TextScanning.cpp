/*
 * Scans UTF-16 text for lines, scalars, normal forms and white space, with every index and length
 * in code units. The line and trimming helpers walk the view directly, while normalisation and
 * grapheme breaks go through ICU, which reads the caller's buffer in place. That buffer must
 * therefore stay alive and unchanged during a call. One break iterator per thread is the only
 * state kept between calls.
 */
#include "Markdown/TextScanning.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <QtGlobal>
#include <memory>

namespace vantel {

namespace {

// The cast works because both types are 16-bit code units. A view need not end in a null, so
// callers pass the size along with the pointer.
const UChar* units(QStringView text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

}  // namespace

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

// Clamps the range, then widens it in both directions. In "ab\r\ncd", {1, 0} scans back to 0 and
// on to the CR at 2, whose LF is taken too, giving {0, 4}.
TextRange lineRange(QStringView text, TextRange range) {
    const qsizetype size = text.size();
    const qsizetype location = qBound<qsizetype>(0, range.location, size);
    const qsizetype last = qBound<qsizetype>(location, range.location + range.length, size);

    // Back to just after the previous terminator; a location between CR and LF belongs to the
    // line that the pair ends.
    qsizetype start = location;
    if (start > 0) {
        qsizetype i = start - 1;
        // Steps over the CR first, or the backward scan would stop there at once. In "a\r\nb",
        // location 2 thus starts its line at 0 instead of 2.
        if (start < size && text[start] == u'\n' && text[i] == u'\r') --i;
        while (i >= 0 && !isLineTerminator(text[i].unicode())) --i;
        start = i + 1;
    }

    // On to just after the next terminator; a range that already ends with one ends there.
    qsizetype i = last;
    // Looks at the last unit inside the range, so {0, 2} in "a\nb" ends at 2; scanning from 2
    // would take in the following line as well. If the range ends between CR and LF, the LF is
    // still added below.
    if (last > location && isLineTerminator(text[last - 1].unicode())) {
        i = last - 1;
    } else {
        while (i < size && !isLineTerminator(text[i].unicode())) ++i;
    }
    qsizetype end = size;
    if (i < size) end = (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n') ? i + 2 : i + 1;
    return TextRange{start, end - start};
}

TextRange withoutTrailingTerminators(QStringView text, TextRange line) {
    qsizetype end = line.end();
    while (end > line.location) {
        const char16_t c = text[end - 1].unicode();
        // U+0085 is not in this list, so it stays in the line although isLineTerminator counts it.
        if (c != u'\n' && c != u'\r' && c != u'\u2028' && c != u'\u2029') break;
        --end;
    }
    return TextRange{line.location, end - line.location};
}

QStringView trimmedOfSpacesAndTabs(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.sliced(start, end - start);
}

// The index must lie within the text. A surrogate without its partner is returned as it is.
char32_t scalarAt(QStringView text, qsizetype index) {
    const char16_t c = text[index].unicode();
    if (U16_IS_LEAD(c) && index + 1 < text.size() && U16_IS_TRAIL(text[index + 1].unicode()))
        return U16_GET_SUPPLEMENTARY(c, text[index + 1].unicode());
    return c;
}

// Needs an index of at least 1; the second unit back is read only from index 2 on.
char32_t scalarBefore(QStringView text, qsizetype index) {
    const char16_t c = text[index - 1].unicode();
    if (U16_IS_TRAIL(c) && index >= 2 && U16_IS_LEAD(text[index - 2].unicode()))
        return U16_GET_SUPPLEMENTARY(text[index - 2].unicode(), c);
    return c;
}

QString canonicalForm(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) qFatal("Cannot load the NFC normaliser: %s", u_errorName(status));
    // The false flag says the buffer is not null-terminated; this constructor aliases the text
    // without copying it.
    const icu::UnicodeString source(false, units(text), static_cast<int32_t>(text.size()));
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return text.toString();
    // ICU functions return at once when handed a failed status, so it is cleared before the second
    // attempt.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normal = nfc->normalize(source, status);
    if (U_FAILURE(status)) return text.toString();
    return QString(reinterpret_cast<const QChar*>(normal.getBuffer()), normal.length());
}

WhitespaceEdges whitespaceEdges(QStringView text) {
    const qsizetype size = text.size();
    if (size == 0) return {};

    // Made once per thread and reused, since an iterator holds a text and a position and cannot be
    // shared between threads. Each call sets its own text before moving it.
    thread_local std::unique_ptr<icu::BreakIterator> characters = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) qFatal("Cannot make a character break iterator: %s", u_errorName(status));
        return made;
    }();
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUChars(nullptr, units(text), size, &status);
    characters->setText(utext, status);
    utext_close(utext);  // the iterator keeps its own shallow clone

    auto isWhite = [&](qsizetype at) { return u_hasBinaryProperty(scalarAt(text, at), UCHAR_WHITE_SPACE); };

    qsizetype leading = 0;
    // Advances by whole graphemes, so a CR LF pair is one step of 2. For "  a " this loop stops at
    // 2 and the one below at 3, giving {2, 1}.
    while (leading < size && isWhite(leading)) {
        const int32_t next = characters->following(static_cast<int32_t>(leading));
        leading = next == icu::BreakIterator::DONE ? size : next;
    }
    // Returning here keeps an all-white text from being counted from both ends.
    if (leading == size) return {size, 0};

    qsizetype trailingStart = size;
    while (trailingStart > leading) {
        const int32_t previous = characters->preceding(static_cast<int32_t>(trailingStart));
        if (previous == icu::BreakIterator::DONE || !isWhite(previous)) break;
        trailingStart = previous;
    }
    return {leading, size - trailingStart};
}

}  // namespace vantel
