#include "Home/Sidebar/PaletteMatch.h"

#include <QSet>
#include <QStringMatcher>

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
    lowered.reserve(items.size());
    for (const PaletteItem& item : items) lowered.push_back(item.title.toLower());
}

PaletteMatch::Result PaletteMatch::search(const std::vector<PaletteItem>& items, const QString& query, int limit,
                                          const QStringList& recent) {
    return search(items, Prepared(items), query, limit, recent);
}

PaletteMatch::Result PaletteMatch::search(const std::vector<PaletteItem>& items, const Prepared& prepared,
                                          const QString& query, int limit, const QStringList& recent) {
    // QString::toLower applies the full Unicode lowercase mapping, to the titles as to this.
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
        std::vector<QStringMatcher> words;
        for (const QString& word : needle.split(QLatin1Char(' '), Qt::SkipEmptyParts)) words.emplace_back(word);
        std::vector<const PaletteItem*> other;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QString& title = prepared.lowered[i];
            bool all = true;
            for (const QStringMatcher& word : words)
                if (word.indexIn(title) < 0) {
                    all = false;
                    break;
                }
            if (!all) continue;
            if (title.startsWith(needle)) ordered.push_back(&items[i]);
            else other.push_back(&items[i]);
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
