#include "Home/Sidebar/PaletteMatch.h"

#include <QSet>

namespace vantel {

namespace {

bool isBlank(QChar c) {
    // Space separators and the tab; line breaks stay part of the text.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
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

PaletteMatch::Result PaletteMatch::search(const std::vector<PaletteItem>& items, const QString& query, int limit,
                                          const QStringList& recent) {
    // QString::toLower applies the full Unicode lowercase mapping.
    const QString needle = trimmed(query).toLower();
    std::vector<const PaletteItem*> ordered;
    ordered.reserve(items.size());
    if (needle.isEmpty()) {
        QSet<QString> seen;
        for (const QString& id : recent) {
            seen.insert(id);
            for (const PaletteItem& item : items)
                if (item.id == id) {
                    ordered.push_back(&item);
                    break;
                }
        }
        for (const PaletteItem& item : items)
            if (!seen.contains(item.id)) ordered.push_back(&item);
    } else {
        const QStringList words = needle.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Where the needle and a title are both ASCII, comparing without case is the same
        // as lowercasing the title first, without making a lowercased copy of every title.
        const bool asciiNeedle = isAscii(needle);
        std::vector<const PaletteItem*> other;
        QString lowered;
        for (const PaletteItem& item : items) {
            QStringView title = item.title;
            Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
            if (!asciiNeedle || !isAscii(title)) {
                lowered = item.title.toLower();
                title = lowered;
                sensitivity = Qt::CaseSensitive;
            }
            bool all = true;
            for (const QString& word : words)
                if (!title.contains(word, sensitivity)) {
                    all = false;
                    break;
                }
            if (!all) continue;
            if (title.startsWith(needle, sensitivity)) ordered.push_back(&item);
            else other.push_back(&item);
        }
        ordered.insert(ordered.end(), other.begin(), other.end());
    }
    Result result;
    const int total = int(ordered.size());
    const int shown = std::max(0, std::min(limit, total));
    result.shown.reserve(std::size_t(shown));
    for (int i = 0; i < shown; ++i) result.shown.push_back(*ordered[std::size_t(i)]);
    result.more = std::max(0, total - limit);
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
