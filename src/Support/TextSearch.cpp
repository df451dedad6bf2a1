/*
 * Finds a query in a text by comparing loose forms of both, then reports where the hits lie in the
 * original. Each scalar is folded on its own, and every unit it yields remembers where that scalar
 * began. The search runs on the folded text, and those starts turn a hit back into an original
 * range.
 */
#include "Support/TextSearch.h"

#include "Support/Text.h"

#include <unicode/uchar.h>

namespace vantel {

namespace {

bool isWidthVariant(char32_t c) {
    const int type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE);
    return type == U_DT_WIDE || type == U_DT_NARROW;
}

// The loose form of one scalar: decomposed, width-folded, case-folded, accents dropped.
QString loosePiece(char32_t c) {
    // ASCII has no accents or width forms, so lowering A to Z gives the same result without the
    // Unicode calls.
    if (c < 0x80) {
        const char ascii = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        return QString(QChar(ascii));
    }
    QString piece = Text::nfd(QString::fromUcs4(&c, 1));
    // Only width variants get the compatibility mapping, so other compatibility characters such as
    // a superscript two stay distinct from their plain forms. That mapping composes, hence the
    // second decomposition.
    if (isWidthVariant(c)) piece = Text::nfd(Text::nfkc(piece));
    // Folding can yield composed characters, so decompose again or their accents would survive the
    // loop below.
    piece = Text::nfd(Text::foldCase(piece));
    QString out;
    for (const char32_t s : Text::scalars(piece))
        if (u_charType(static_cast<UChar32>(s)) != U_NON_SPACING_MARK) out.append(QString::fromUcs4(&s, 1));
    return out;
}

// The loose form of a whole text, with the original scalar that each unit came from.
struct LooseText {
    QString text;
    QList<qsizetype> originStart;  // per unit of `text`: start of its scalar in the original
};

LooseText looseText(const QString& original) {
    LooseText loose;
    for (qsizetype i = 0; i < original.size();) {
        const qsizetype start = i;
        const char32_t c = Text::scalarAt(original, i);
        i += (QChar::isHighSurrogate(original.at(i).unicode()) && c > 0xFFFF) ? 2 : 1;
        const QString piece = loosePiece(c);
        loose.text += piece;
        // A lone accent yields no units and so no entries; a Hangul syllable yields several with
        // the same start.
        for (qsizetype k = 0; k < piece.size(); ++k) loose.originStart.append(start);
    }
    return loose;
}

QList<TextRange> matches(const QString& query, const QString& original, bool firstOnly) {
    QList<TextRange> found;
    const QString needle = TextSearch::looseForm(query);
    // An empty needle would be found at every position.
    if (needle.isEmpty()) return found;
    const LooseText hay = looseText(original);
    const auto& start = hay.originStart;
    for (qsizetype at = hay.text.indexOf(needle); at >= 0; at = hay.text.indexOf(needle, at + 1)) {
        const qsizetype last = at + needle.size() - 1;
        // Reject a hit that begins or ends inside one scalar's piece, such as a single jamo within
        // a Hangul syllable.
        const bool startsOnScalar = at == 0 || start.at(at - 1) != start.at(at);
        const bool endsOnScalar = last + 1 == hay.text.size() || start.at(last + 1) != start.at(last);
        if (!startsOnScalar || !endsOnScalar) continue;
        // Hits are retried one unit on, so overlaps are dropped here: "aa" in "aaa" gives only the
        // range at 0.
        if (!found.isEmpty() && start.at(at) < found.last().end()) continue;
        // Take in the accents that follow, which have no loose form of their own.
        const qsizetype endUnit = last + 1 < hay.text.size() ? start.at(last + 1) : original.size();
        // For "cafe" in "Café x" with a separate accent, the next unit starts at 5, so the range
        // is 0 with length 5.
        found.append(TextRange{start.at(at), endUnit - start.at(at)});
        if (firstOnly) break;
    }
    return found;
}

}  // namespace

QString TextSearch::looseForm(const QString& text) {
    return looseText(text).text;
}

std::optional<TextRange> TextSearch::firstMatch(const QString& query, const QString& text) {
    const QList<TextRange> found = matches(query, text, true);
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

QList<TextRange> TextSearch::allMatches(const QString& query, const QString& text) {
    return matches(query, text, false);
}

}  // namespace vantel
