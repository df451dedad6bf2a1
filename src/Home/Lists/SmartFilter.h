// The four built-in smart lists of Home: fixed rules over the organiser's emails, evaluated
// in memory. A filter is stored and compared by its raw text; apply() is pure and takes the
// moment and the time zone it is judged at, so every caller gets the same answer.
#pragma once

#include "Notes/Organizer/ThreadItem.h"
#include "Notes/Organizer/ThreadedEmail.h"
#include "Support/Clock.h"

#include <QHash>
#include <QHashFunctions>
#include <QString>
#include <QTimeZone>

#include <array>
#include <optional>
#include <vector>

namespace vantel {

struct SmartFilter {
    enum class Case { openChecklist, notedNotTagged, quiet, weeklyReview };
    Case which;

    static constexpr std::array<Case, 4> allCases{Case::openChecklist, Case::notedNotTagged, Case::quiet,
                                                  Case::weeklyReview};
    // Exactly one of the four raw texts (case-sensitive); any other text is no filter.
    static std::optional<SmartFilter> fromRawValue(const QString& raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    QString description() const;

    // The items of this list, newest mail first (stable; undated ones last, in input order).
    // "Quiet" means the company's newest mail, of any status, is older than seven calendar
    // days before `now` in `zone`; an email outside any company is judged by its own date.
    std::vector<ThreadItem> apply(const std::vector<ThreadedEmail>& rows, Clock::WallTime now,
                                  const QTimeZone& zone) const;

    bool operator==(const SmartFilter&) const = default;
};

// The first `rows` emails of a smart list told from the keys of the rows it is made from, met
// newest first: a company's newest email is the first of it met, so a dated email's place is
// known when it is met and the walk stops once the screen is full. The lists judged by their
// notes are told only in part: the keys give the noted emails they may hold,
// whose rows then judge them, and the walk goes on to the end.
class SmartScreen {
public:
    SmartScreen(SmartFilter filter, Clock::WallTime now, const QTimeZone& zone, int rows);
    // Whether ids() are candidates whose rows judge them, rather than the screen.
    bool judgesRows() const;
    // False once the screen is full.
    bool take(const ThreadedKey& key);
    bool full() const { return !judgesRows() && int(ids_.size()) >= rows_; }
    const std::vector<QUuid>& ids() const { return ids_; }

private:
    SmartFilter filter_;
    Clock::WallTime cut_;
    int rows_;
    QHash<QUuid, Clock::WallTime> newest_;
    std::vector<QUuid> ids_;
};

inline size_t qHash(const SmartFilter& filter, size_t seed = 0) {
    return qHash(filter.rawValue(), seed);
}

}  // namespace vantel
