#include "Home/Sidebar/PaletteMatch.h"

#include <QSet>
#include <QStringView>

#include <QStringMatcher>
#include <algorithm>

namespace vantel {

namespace {

bool isBlank(QChar c) {
    // Space separators and the tab; line breaks stay part of the text.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringList& recentIDs() {
    static QStringList ids;
    return ids;
}

}  // namespace

QString PaletteMatch::trimmed(const QString& query) {
    qsizetype start = 0, end = query.size();
    while (start < end && isBlank(query.at(start))) ++start;
    while (end > start && isBlank(query.at(end - 1))) --end;
    return query.mid(start, end - start);
}

PaletteMatch::Prepared::Prepared(const std::vector<PaletteItem>& items) {
    qsizetype length = 0;
    for (const PaletteItem& item : items) length += item.title.size();
    folded.reserve(length);
    starts.reserve(items.size() + 1);
    for (const PaletteItem& item : items) {
        starts.push_back(folded.size());
        const QString& title = item.title;
        // ASCII lowers by itself; anything else through QString's full mapping (which may
        // change the length, as "İ" does).
        bool ascii = true;
        for (const QChar c : title) ascii = ascii && c.unicode() < 0x80;
        if (!ascii) {
            folded += title.toLower();
            continue;
        }
        const qsizetype at = folded.size();
        folded += title;
        QChar* out = folded.data() + at;
        for (qsizetype i = 0; i < title.size(); ++i)
            if (out[i] >= u'A' && out[i] <= u'Z') out[i] = QChar(char16_t(out[i].unicode() + (u'a' - u'A')));
    }
    starts.push_back(folded.size());
}

PaletteMatch::Result PaletteMatch::search(const std::vector<PaletteItem>& items, const QString& query,
                                          int limit, const QStringList& recent) {
    return search(items, Prepared(items), query, limit, recent);
}

PaletteMatch::Result PaletteMatch::search(const std::vector<PaletteItem>& items, const Prepared& prepared,
                                          const QString& query, int limit, const QStringList& recent) {
    // QString::toLower applies the full Unicode lowercase mapping, to the titles as to this.
    const QString needle = trimmed(query).toLower();
    const std::size_t wanted = std::size_t(std::max(0, limit));
    Result result;
    result.shown.reserve(std::min(wanted, items.size()));
    if (needle.isEmpty()) {
        std::vector<const PaletteItem*> ordered;
        QSet<QString> seen;
        for (const QString& id : recent) {
            seen.insert(id);
            for (const PaletteItem& item : items)
                if (item.id == id) {
                    ordered.push_back(&item);
                    break;
                }
        }
        int total = int(ordered.size());
        for (const PaletteItem& item : items) {
            if (seen.contains(item.id)) continue;
            if (ordered.size() < wanted) ordered.push_back(&item);
            ++total;
        }
        for (std::size_t i = 0; i < std::min(wanted, ordered.size()); ++i)
            result.shown.push_back(*ordered[i]);
        result.more = std::max(0, total - limit);
        return result;
    }
    // Titles that begin with the text come first: only the first `limit` of each kind and
    // their counts are kept, beside the matches' positions for the next keystroke.
    // The word being typed, the last, is asked first: it is the one most titles lack.
    const QStringList split = needle.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<QStringMatcher> words;
    for (auto word = split.crbegin(); word != split.crend(); ++word) words.emplace_back(*word);
    const bool oneWord = words.size() == 1;  // then the word is the whole text
    std::vector<std::size_t> beginning, other;
    int total = 0;
    // Every word of the longer text holds a word of the shorter one (or is new), so its
    // matches are among the shorter one's.
    const bool narrows = prepared.hasLast && needle.startsWith(prepared.lastNeedle);
    std::vector<std::size_t> matches;
    if (narrows) matches.reserve(prepared.lastMatches.size());
    const std::size_t candidates = narrows ? prepared.lastMatches.size() : items.size();
    for (std::size_t c = 0; c < candidates; ++c) {
        const std::size_t i = narrows ? prepared.lastMatches[c] : c;
        const QStringView title = prepared.lowered(i);
        qsizetype at = 0;
        for (const QStringMatcher& word : words)
            if ((at = word.indexIn(title)) < 0) break;
        if (at < 0) continue;
        ++total;
        matches.push_back(i);
        if (oneWord ? at == 0 : title.startsWith(needle)) {
            if (beginning.size() < wanted) beginning.push_back(i);
        } else if (other.size() < wanted) {
            other.push_back(i);
        }
    }
    for (std::size_t i : beginning) result.shown.push_back(items[i]);
    for (std::size_t i : other)
        if (result.shown.size() < wanted) result.shown.push_back(items[i]);
    result.more = std::max(0, total - limit);
    prepared.lastNeedle = needle;
    prepared.lastMatches = std::move(matches);
    prepared.hasLast = true;
    return result;
}

const QStringList& PaletteRecents::ids() {
    return recentIDs();
}

void PaletteRecents::note(const QString& id) {
    QStringList& ids = recentIDs();
    ids.removeAll(id);
    ids.prepend(id);
    while (ids.size() > capacity) ids.removeLast();
}

void PaletteRecents::clear() {
    recentIDs().clear();
}

}  // namespace vantel
