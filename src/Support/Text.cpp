/*
 * Splits, measures, cleans and normalises QString text by the Unicode rules, with ICU where they
 * need its tables. Scalar work goes through nextScalar, which pairs surrogates and reads a stray
 * one as U+FFFD. Character work starts from characterBoundaries, whose list of UTF-16 offsets the
 * prefix, truncation and search functions index into. Text below U+0300 takes a shorter way that
 * must give the same result as ICU's. The one state kept between calls is a break iterator for
 * each thread, and an ICU failure is thrown as std::runtime_error.
 */
#include "Support/Text.h"

#include "Support/IcuText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>

// Support sits beneath every library, GUI or not; the build keeps Widgets out of it.
#ifdef QT_WIDGETS_LIB
#error "vantel_support must not link Qt6::Widgets"
#endif

namespace vantel {

namespace {

// Below U+0300 no character joins the next into one (the combining marks begin there), bar
// CR LF: such text is split into characters and white space without ICU.
bool belowCombiningMarks(const QString& text) {
    // Testing code units is enough: both halves of a surrogate pair lie above U+0300, so text with
    // a scalar beyond U+FFFF fails here too.
    for (const QChar c : text)
        if (c.unicode() >= 0x300) return false;
    return true;
}

// The White_Space characters below U+0300.
bool isWhiteSpaceBelowMarks(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0;
}

// `get` picks the normal form. ICU owns the instance it returns, so nothing here may delete it.
const icu::Normalizer2& normalizer(const icu::Normalizer2* (*get)(UErrorCode&)) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = get(status);
    if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU normalizer unavailable");
    return *n;
}

const icu::Normalizer2* nfcInstance(UErrorCode& status) {
    return icu::Normalizer2::getNFCInstance(status);
}
const icu::Normalizer2* nfdInstance(UErrorCode& status) {
    return icu::Normalizer2::getNFDInstance(status);
}
const icu::Normalizer2* nfkcInstance(UErrorCode& status) {
    return icu::Normalizer2::getNFKCInstance(status);
}

// ASCII is the same in every normalisation form, and most keys (Message-IDs, accounts) are
// ASCII: they skip ICU, even its look-up of the normaliser, which cost more than the scan.
QString normalized(const QString& text, const icu::Normalizer2* (*get)(UErrorCode&)) {
    if (QtPrivate::isAscii(QStringView(text))) return text;
    const icu::Normalizer2& n = normalizer(get);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = icuAlias(text);
    // Quick check says yes only when it is certain. A "maybe", as for "e" followed by U+0301 under
    // NFC, goes on to the full normalisation, which makes it U+00E9.
    if (n.quickCheck(source, status) == UNORM_YES && U_SUCCESS(status)) return text;
    // ICU functions return at once when handed a failed status, so an error from the quick check
    // must be cleared before the next call.
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = n.normalize(source, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU normalization failed");
    return fromIcu(result);
}

// One character (grapheme cluster) iterator per thread: creating one is costly.
icu::BreakIterator& characterIterator() {
    // An iterator holds its current text and position, so threads cannot share one. If the
    // creation throws, the variable stays uninitialised and the next call on that thread tries
    // again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character iterator unavailable");
        return it;
    }();
    return *iterator;
}

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, UErrorCode&);

QString mapCase(const QString& text, CaseMapping map) {
    if (text.isEmpty()) return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    // Case mapping can lengthen a text, so the first try has 16 units to spare. Folding 20 sharp s
    // needs 40 units but has 36: the call overflows, reports 40, and the second try gets exactly
    // that.
    QString out(text.size() + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed =
        map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), source, length, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(needed);
        // Without this reset the second call would see the overflow error and do nothing.
        status = U_ZERO_ERROR;
        needed = map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), source, length,
                     status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("ICU case mapping failed");
    // Cuts off the unused room, whose contents were never initialised.
    out.resize(needed);
    return out;
}

int32_t foldDefault(UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode& status) {
    return u_strFoldCase(dest, capacity, src, length, U_FOLD_CASE_DEFAULT, &status);
}

int32_t lowerRoot(UChar* dest, int32_t capacity, const UChar* src, int32_t length, UErrorCode& status) {
    return u_strToLower(dest, capacity, src, length, "", &status);  // "" is the root locale
}

// Reads the scalar at `i` and advances `i` past it.
char32_t nextScalar(const QString& text, qsizetype& i) {
    // `i` must be below text.size(). The units D83D DE00 give U+1F600 and move `i` by two; any
    // other case moves it by one, so loops that run on `i` always end.
    const char16_t unit = text.at(i).unicode();
    ++i;
    if (QChar::isHighSurrogate(unit) && i < text.size() && QChar::isLowSurrogate(text.at(i).unicode())) {
        const char16_t low = text.at(i).unicode();
        ++i;
        return QChar::surrogateToUcs4(unit, low);
    }
    // A high half without its low one, or a low half met first, becomes U+FFFD and uses up one
    // unit, so the scalar after it is still read.
    if (QChar::isSurrogate(unit)) return 0xFFFD;
    return unit;
}

// Whether each White_Space character of a text is a character of its own (or CR LF's, dropped
// whole either way): no mark or joiner follows one to extend it and no prepended sign comes
// before one to take it in. The text then splits at its white-space units as it would at
// ICU's character boundaries, which cost far more to find.
bool whiteSpaceStandsAlone(const QString& text) {
    bool afterWhiteSpace = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = nextScalar(text, i);
        if (c < 0x300) {
            // The result is carried to the next scalar, since a mark matters only directly after
            // white space: a space followed by U+0301 makes the answer false.
            afterWhiteSpace = isWhiteSpaceBelowMarks(char16_t(c));
            continue;
        }
        const auto kind = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
        // Any prepended sign ends the test, even one that stands before a letter. A false answer
        // is harmless, as it only sends the caller to the slower split at ICU's boundaries.
        if (kind == U_GCB_PREPEND) return false;
        if (afterWhiteSpace && (kind == U_GCB_EXTEND || kind == U_GCB_SPACING_MARK || kind == U_GCB_ZWJ))
            return false;
        afterWhiteSpace = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
    }
    return true;
}

}  // namespace

QString Text::nfc(const QString& text) {
    return normalized(text, nfcInstance);
}
QString Text::nfd(const QString& text) {
    return normalized(text, nfdInstance);
}
QString Text::nfkc(const QString& text) {
    return normalized(text, nfkcInstance);
}

QString Text::foldCase(const QString& text) {
    return mapCase(text, foldDefault);
}
QString Text::lowercased(const QString& text) {
    return mapCase(text, lowerRoot);
}

QList<char32_t> Text::scalars(const QString& text) {
    QList<char32_t> out;
    // A text never has more scalars than code units, so this room is enough.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) out.append(nextScalar(text, i));
    return out;
}

QString Text::fromScalars(const QList<char32_t>& scalars) {
    return QString::fromUcs4(scalars.constData(), scalars.size());
}

qsizetype Text::scalarCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++count) nextScalar(text, i);
    return count;
}

// The cut falls between scalars, not characters: a count of 1 on "e" plus U+0301 leaves a bare
// "e". A count of zero or less gives an empty text.
QString Text::scalarPrefix(const QString& text, qsizetype count) {
    qsizetype i = 0;
    for (qsizetype taken = 0; taken < count && i < text.size(); ++taken) nextScalar(text, i);
    return repaired(text.left(i));
}

qsizetype Text::utf8Length(const QString& text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = nextScalar(text, i);
        // An unpaired surrogate arrives here as U+FFFD and counts three bytes, the length that the
        // repaired text would have.
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

bool Text::hasUnpairedSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A proper pair is stepped over whole, or its low half would be taken for an unpaired one
        // on the next turn.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
        else if (QChar::isSurrogate(unit))
            return true;
    }
    return false;
}

QString Text::repaired(const QString& text) {
    if (!hasUnpairedSurrogate(text)) return text;
    // The round trip repairs the text because reading scalars has already put U+FFFD in place of
    // each unpaired half.
    return fromScalars(scalars(text));
}

bool Text::containsAsciiControl(const QString& text) {
    for (const QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return true;
    return false;
}

QString Text::fromOutside(const QString& text, Outside kind) {
    const bool line = kind == Outside::line;
    // Says which units cannot stay as they are. Tab, line feed and carriage return pass in a body
    // but not in a line. Single units suffice, as the bidirectional controls all lie below
    // U+10000.
    const auto touched = [line](char16_t unit) {
        if (unit < 0x20) return line || (unit != u'\t' && unit != u'\n' && unit != u'\r');
        return line && isBidiControl(unit);
    };
    qsizetype first = 0;
    while (first < text.size() && !touched(text.at(first).unicode())) ++first;
    // Text with nothing to change is returned as it came, without building a copy.
    if (first == text.size()) return text;
    QString cleaned = text.left(first);
    cleaned.reserve(text.size());
    // A touched unit that is not one of the five white-space controls meets neither branch and so
    // is dropped. As a line, "a", CR, LF, "b" gives "a b": CR writes the space and LF sees the CR
    // before it.
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (!touched(unit)) {
            cleaned.append(QChar(unit));
        } else if (unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'\f' || unit == u'\r') {
            // A CR LF pair in a line is one break, so one space.
            if (!(unit == u'\n' && line && i > 0 && text.at(i - 1) == u'\r')) cleaned.append(u' ');
        }
    }
    return cleaned;
}

bool Text::isWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool Text::isSpaceSeparator(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool Text::isWhitespaceOrNewline(char32_t c) {
    return c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
           isSpaceSeparator(c);
}

// Line ends fail this test, so trimming with it stops at a line feed.
bool Text::isSpaceOrTab(char32_t c) {
    return c == 0x09 || isSpaceSeparator(c);
}

bool Text::isControl(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR;
}

bool Text::isFormat(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

char32_t Text::scalarAt(const QString& text, qsizetype index) {
    // Zero stands for "no scalar here", which callers cannot tell from a real U+0000.
    if (index < 0 || index >= text.size()) return 0;
    const char16_t unit = text.at(index).unicode();
    if (QChar::isLowSurrogate(unit)) return 0xFFFD;  // the second half of a pair or unpaired
    return nextScalar(text, index);
}

// Works by scalars, so a surrogate pair is tested and removed whole. `test` gets U+FFFD for an
// unpaired half.
QString Text::trimmed(const QString& text, ScalarTest test) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype next = start;
        if (!test(nextScalar(text, next))) break;
        start = next;
    }
    qsizetype end = text.size();
    // When every scalar passed, `start` has reached the end, this loop does not run and the result
    // is empty.
    while (end > start) {
        // Steps back one unit, then one more if that lands on the low half of a pair. The check
        // against `start` keeps the step inside the part not yet trimmed.
        qsizetype previous = end - 1;
        if (previous > start && QChar::isLowSurrogate(text.at(previous).unicode()) &&
            QChar::isHighSurrogate(text.at(previous - 1).unicode()))
            --previous;
        // nextScalar moves the index it is given, so it gets a copy and `previous` still marks
        // where the scalar begins.
        qsizetype probe = previous;
        if (!test(nextScalar(text, probe))) break;
        end = previous;
    }
    if (start == 0 && end == text.size()) return text;
    return text.mid(start, end - start);
}

QList<qsizetype> Text::characterBoundaries(const QString& text) {
    // Zero is in the list even for an empty text, so the number of characters is always the size
    // less one and b.at(0) is always valid.
    QList<qsizetype> boundaries{0};
    if (text.isEmpty()) return boundaries;
    if (belowCombiningMarks(text)) {
        // Each UTF-16 unit a character of its own, bar CR LF.
        boundaries.reserve(text.size() + 1);
        // A boundary is left out only between CR and LF: "a", CR, LF, "b" gives 0, 1, 3, 4.
        for (qsizetype i = 1; i <= text.size(); ++i)
            if (i == text.size() || text[i - 1] != u'\r' || text[i] != u'\n') boundaries.append(i);
        return boundaries;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    icu::BreakIterator& it = characterIterator();
    it.setText(ut, status);
    // The iterator keeps its own shallow clone of the UText, so this one can be closed now. The
    // characters are not copied: `text` must stay unchanged until the loop below is done.
    utext_close(ut);
    if (U_FAILURE(status)) throw std::runtime_error("ICU character iteration failed");
    // The iterator stands at 0 after setText, so the first next() gives the end of the first
    // character and the last one gives text.size().
    for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next()) boundaries.append(b);
    return boundaries;
}

qsizetype Text::characterCount(const QString& text) {
    return characterBoundaries(text).size() - 1;
}

QString Text::characterPrefix(const QString& text, qsizetype count) {
    const QList<qsizetype> b = characterBoundaries(text);
    if (count >= b.size() - 1) return text;
    // A negative count is raised to 0 and gives an empty text.
    return text.left(b.at(qMax<qsizetype>(count, 0)));
}

QString Text::characterPrefixWithinScalars(const QString& text, qsizetype maxScalars) {
    const QList<qsizetype> b = characterBoundaries(text);
    qsizetype end = 0;
    qsizetype scalars = 0;
    for (qsizetype k = 1; k < b.size(); ++k) {
        // Counts all the scalars of one character before deciding on it. With a limit of 1, "e"
        // plus U+0301 comes to 2, so the result is empty rather than a bare "e".
        for (qsizetype i = b.at(k - 1); i < b.at(k);) {
            nextScalar(text, i);
            ++scalars;
        }
        if (scalars > maxScalars) break;
        end = b.at(k);
    }
    return text.left(end);
}

QString Text::dropFirstCharacters(const QString& text, qsizetype count) {
    const QList<qsizetype> b = characterBoundaries(text);
    if (count >= b.size() - 1) return {};
    return text.mid(b.at(qMax<qsizetype>(count, 0)));
}

QString Text::truncatedCharacters(const QString& text, qsizetype limit) {
    const QList<qsizetype> b = characterBoundaries(text);
    if (b.size() - 1 <= limit) return text;
    // The ellipsis comes on top of the limit: "abcde" with limit 3 becomes "abc…", four
    // characters.
    return text.left(b.at(qMax<qsizetype>(limit, 0))) + QChar(0x2026);
}

QStringList Text::whitespaceSeparatedPieces(const QString& text) {
    QStringList pieces;
    if (belowCombiningMarks(text)) {
        qsizetype pieceStart = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isWhiteSpaceBelowMarks(text[i].unicode())) continue;
            // Nothing is added when white space follows white space. CR LF needs no case of its
            // own for that reason: CR closes the piece and LF finds it empty.
            if (i > pieceStart) pieces.append(text.mid(pieceStart, i - pieceStart));
            pieceStart = i + 1;
        }
        if (text.size() > pieceStart) pieces.append(text.mid(pieceStart));
        return pieces;
    }
    const QList<qsizetype> b = characterBoundaries(text);
    qsizetype pieceStart = 0;
    for (qsizetype k = 0; k + 1 < b.size(); ++k) {
        // The first scalar decides for the whole character, so a space that carries a combining
        // mark separates too, and its mark is dropped with it.
        if (!isWhiteSpace(scalarAt(text, b.at(k)))) continue;
        if (b.at(k) > pieceStart) pieces.append(text.mid(pieceStart, b.at(k) - pieceStart));
        pieceStart = b.at(k + 1);
    }
    if (text.size() > pieceStart) pieces.append(text.mid(pieceStart));
    return pieces;
}

QString Text::collapseWhitespace(const QString& text) {
    // Both ways must give the same text. The single pass below looks at units alone, so it is open
    // only to text whose white space forms no character with its neighbours.
    if (!belowCombiningMarks(text) && !whiteSpaceStandsAlone(text))
        return whitespaceSeparatedPieces(text).join(u' ');
    // A preview's line, the common case in any script: one pass, no list of pieces.
    QString collapsed;
    collapsed.reserve(text.size());
    bool gap = false;
    // Going unit by unit is enough, since no White_Space character lies beyond U+FFFF: the halves
    // of a pair fail the test and are appended in order.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x300 ? isWhiteSpaceBelowMarks(unit) : isWhiteSpace(unit)) {
            // A gap is only noted here and written before the next visible unit. Leading white
            // space finds `collapsed` empty and trailing white space has no unit after it, so
            // neither leaves a space.
            gap = !collapsed.isEmpty();
            continue;
        }
        if (gap) collapsed.append(u' ');
        gap = false;
        collapsed.append(c);
    }
    return collapsed;
}

QList<qsizetype> Text::characterPositions(const QString& text, QChar ch) {
    QList<qsizetype> positions;
    // Saves finding the boundaries when the unit does not occur at all.
    if (!text.contains(ch)) return positions;
    const QList<qsizetype> b = characterBoundaries(text);
    // A width of one unit proves that nothing has joined the character: "<" followed by U+0338 is
    // two units wide and is passed over.
    for (qsizetype k = 0; k + 1 < b.size(); ++k)
        if (b.at(k + 1) - b.at(k) == 1 && text.at(b.at(k)) == ch) positions.append(b.at(k));
    return positions;
}

qsizetype Text::firstCharacter(const QString& text, QChar ch) {
    const QList<qsizetype> p = characterPositions(text, ch);
    return p.isEmpty() ? -1 : p.first();
}

qsizetype Text::lastCharacter(const QString& text, QChar ch) {
    const QList<qsizetype> p = characterPositions(text, ch);
    return p.isEmpty() ? -1 : p.last();
}

bool Text::startsWithCharacters(const QString& text, const QString& prefix) {
    // Compares code units without normalising, so U+00E9 does not match "e" plus U+0301.
    if (!text.startsWith(prefix)) return false;
    if (prefix.isEmpty() || text.size() == prefix.size()) return true;
    // The prefix must also end at a boundary: "e" is no prefix of "e" plus U+0301, whose only
    // boundaries are 0 and 2.
    return characterBoundaries(text).contains(prefix.size());
}

bool Text::endsWithCharacter(const QString& text, QChar ch) {
    if (!text.endsWith(ch)) return false;
    // The last unit must be a character by itself. A text ending in CR LF does not end with the
    // character LF, as no boundary lies between the two.
    return characterBoundaries(text).contains(text.size() - 1);
}

}  // namespace vantel
