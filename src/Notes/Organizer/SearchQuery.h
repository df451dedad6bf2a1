// A parsed search-box query: every word must match, and every filter given must hold.
// parse() is the one reading of a search text (Home's search and the note window's email
// link panel): it never fails, since anything it does not recognise becomes a word.
#pragma once

#include "Notes/Organizer/TrackerStatus.h"
#include "Support/Clock.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace vantel {

struct SearchQuery {
    QStringList words;
    std::optional<QString> senderKey;
    std::optional<TrackerStatus> status;
    bool hasReminder = false;
    std::optional<Clock::WallTime> after;   // inclusive
    std::optional<Clock::WallTime> before;  // exclusive: the start of the day after the one typed

    bool isEmpty() const {
        return words.isEmpty() && !senderKey && !status && !hasReminder && !after && !before;
    }
    bool operator==(const SearchQuery&) const = default;

    // Tokens at Unicode white space, the first 12 only, each fully lower-cased; "from:",
    // "is:", "has:reminder", "after:" and "before:" with days read in `zone` (Gregorian).
    // Words are handed on lower-cased and otherwise as typed, at most 8: the store folds
    // both sides itself, so any normalisation here could only make the two disagree.
    static SearchQuery parse(const QString& text, const QTimeZone& zone);
};

}  // namespace vantel
