// How the user arranged Home, as the short comma-separated texts kept in the defaults:
// the Today page's sections ("todaySections"), the sidebar places hidden
// ("homeHiddenPlaces") and the order of sidebar rows ("homeListOrder", "homeTrackerOrder").
// Readers split at commas, drop empty pieces and match names exactly; unknown and repeated
// names are skipped. Pure; any thread.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace vantel {

struct TodaySection {
    enum class Case {
        reminders,
        due,
        deadlines,
        waitingLong,
        todos,
        recentlyNoted,
        pinned,
        recentlyViewed,
        quiet
    };
    Case which;

    // Declaration order, which is also the page's default order.
    static constexpr std::array<Case, 9> allCases{
        Case::reminders,     Case::due,    Case::deadlines,      Case::waitingLong, Case::todos,
        Case::recentlyNoted, Case::pinned, Case::recentlyViewed, Case::quiet};
    static std::optional<TodaySection> fromRawValue(const QString& raw);
    QString rawValue() const;
    bool shownByDefault() const;

    struct Entry;
    // Every section once: those the text names first, in its order, then the rest in
    // default order with their default flags. "-name" is a hidden section.
    static std::vector<Entry> decode(const QString& text);
    static QString encode(const std::vector<Entry>& layout);

    bool operator==(const TodaySection&) const = default;
};

struct TodaySection::Entry {
    TodaySection section;
    bool shown = true;

    bool operator==(const Entry&) const = default;
};

struct SidebarPlace {
    enum class Case { waiting, pinned, companies, openChecklist, notedNotTagged, quiet, weeklyReview };
    Case which;

    static constexpr std::array<Case, 7> allCases{Case::waiting,       Case::pinned,         Case::companies,
                                                  Case::openChecklist, Case::notedNotTagged, Case::quiet,
                                                  Case::weeklyReview};
    static std::optional<SidebarPlace> fromRawValue(const QString& raw);
    QString rawValue() const;
    // The smart list's title for the four smart places.
    QString title() const;

    // What the key holds when absent.
    static QString defaultHidden() { return QStringLiteral("openChecklist,notedNotTagged"); }
    static QSet<SidebarPlace> hidden(const QString& text);
    // In declaration order, whatever the set's order.
    static QString encode(const QSet<SidebarPlace>& places);

    bool operator==(const SidebarPlace&) const = default;
};

inline size_t qHash(const SidebarPlace& place, size_t seed = 0) {
    return ::qHash(int(place.which), seed);
}

struct SidebarOrder {
    // The rows the stored order names first, in that order; the others after them as given.
    template <typename Row, typename ID>
    static std::vector<Row> apply(std::vector<Row> rows, ID id, const QString& order) {
        QHash<QString, int> positions;
        const QStringList pieces = order.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int index = 0; index < pieces.size(); ++index)
            if (!positions.contains(pieces[index])) positions.insert(pieces[index], index);
        if (positions.isEmpty()) return rows;
        std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            const int left = positions.value(id(a), -1), right = positions.value(id(b), -1);
            if (left < 0 || right < 0) return left >= 0 && right < 0;
            return left < right;
        });
        return rows;
    }
};

}  // namespace vantel
