// The quick-open palette's entries and its matching rule, without widgets: which entries
// a query shows, in which order, and how many are left out; and the ids of the entries
// chosen lately (kept in memory for the life of the process, never written).
//
// Ranking keeps the entries' own order as the tie-break: with no text typed, the recent
// choices come first; with text, the titles that begin with it come first. Main thread
// only (PaletteRecents is process-wide state without a lock).
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

namespace vantel {

struct PaletteItem {
    QString id;      // identity within one list and the recents key; "search" for the email search
    QString title;   // shown and matched
    QString kind;    // the word at the row's end: "Place", "Tag", a company's domain…
    QString symbol;  // a SymbolIcon name
    std::function<void()> run;
};

namespace PaletteMatch {

struct Result {
    std::vector<PaletteItem> shown;  // at most `limit`
    int more = 0;                    // ordered entries beyond them
};

// The items' titles lowercased once (the full Unicode mapping), end to end in one buffer,
// for the searches of every keystroke over the same items.
struct Prepared {
    explicit Prepared(const std::vector<PaletteItem>& items);
    QStringView lowered(std::size_t index) const {
        return QStringView(folded).sliced(starts[index], starts[index + 1] - starts[index]);
    }
    QString folded;
    std::vector<qsizetype> starts;  // one more than the items
    // The last search's text and the entries it matched: a text that goes on from it can only
    // match among those, so the next keystroke reads them alone.
    mutable QString lastNeedle;
    mutable std::vector<std::size_t> lastMatches;
    mutable bool hasLast = false;
};

// The query trimmed of spaces and tabs (not line breaks) at both ends.
QString trimmed(const QString& query);
Result search(const std::vector<PaletteItem>& items, const QString& query, int limit,
              const QStringList& recent);
// The same over `prepared`, made from these items.
Result search(const std::vector<PaletteItem>& items, const Prepared& prepared, const QString& query,
              int limit, const QStringList& recent);

}  // namespace PaletteMatch

namespace PaletteRecents {

static constexpr int capacity = 12;
// Most recently chosen first.
const QStringList& ids();
// Moves `id` to the front, without duplicates, keeping at most `capacity`.
void note(const QString& id);
// For tests: forgets every choice.
void clear();

}  // namespace PaletteRecents

}  // namespace vantel
