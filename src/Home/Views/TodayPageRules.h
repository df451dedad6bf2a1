// The Today page's texts and limits, apart from its widgets so they can be checked on a
// fixed clock: the count line under the header, the per-section limit with its show-more
// label, the Friday test, the dates of deadline rows and the quiet rows' day count. Pure;
// main thread or any.
#pragma once

#include "Home/Lists/TodaySummary.h"
#include "Home/Model/HomeLayout.h"
#include "Notes/Organizer/ApprovalRequest.h"
#include "Notes/Organizer/SenderTask.h"
#include "Support/Clock.h"

#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace vantel {

inline size_t qHash(const TodaySection& section, size_t seed = 0) {
    return ::qHash(int(section.which), seed);
}

struct TodayPageRules {
    // "3 to-dos · 1 reminder · 2 due", counting only shown sections. With nothing counted:
    // "Nothing needs you today." on an empty page, and no line above rows that show
    // something all the same (approvals, pinned or waiting emails).
    static std::optional<QString> countLine(int openTasks, const TodaySummary& summary,
                                            const QSet<TodaySection>& shown, bool showsRows);

    struct Limited {
        int shown = 0;
        int hidden = 0;
        bool operator==(const Limited&) const = default;
    };
    // A limit of 0 or less, or a section shown in full, hides nothing.
    static Limited visible(int count, int limit, bool showingAll);
    // "Show N More" while rows are hidden, "Show Less" for a section shown in full, else none.
    static std::optional<QString> moreLabel(int hidden, bool showingAll);

    // Friday in the Gregorian week of `zone`.
    static bool isFriday(Clock::WallTime now, const QTimeZone& zone);
    // The header's eyebrow ("Friday · Today") and title (day and full month, in the
    // locale's order).
    static QString eyebrow(Clock::WallTime now, const QTimeZone& zone, const QLocale& locale);
    static QString title(Clock::WallTime now, const QTimeZone& zone, const QLocale& locale);
    // A deadline or field date: full weekday, abbreviated month and day, in the locale's
    // order.
    static QString dayText(Clock::WallTime date, const QTimeZone& zone, const QLocale& locale);
    // "Due " and the date; empty without a deadline.
    static QString deadlineDetail(const ApplicationSummary& item, const QTimeZone& zone,
                                  const QLocale& locale);
    // "No email for N days"; 14 when the item's quiet time cannot be told.
    static QString quietDetail(const ApplicationSummary& item, Clock::WallTime now);
    // "Company · Role" and "Move to Stage", then ", asked by " and the asker when known.
    static QString approvalTitle(const ApprovalRequest& request);
    static QString approvalDetail(const ApprovalRequest& request, const std::optional<QString>& asker);

    // The to-do's identity: email UUID upper-case without braces, "|", text, "|", occurrence.
    static QString taskID(const SenderTask& task);

    // What the page's changes animate on: the counts of open to-dos, pinned, reminders,
    // due, waiting over a week, deadlines, recently noted and viewed, the sections shown in
    // full, a hash of "todaySections" and the limit. Equal keys: nothing animates.
    struct MotionInputs {
        int openTasks = 0;
        int recentlyNoted = 0;
        int recentlyViewed = 0;
        int showingAll = 0;
        QString sectionsText;
        int limit = 0;
    };
    static std::vector<int> motionKey(const TodaySummary& summary, const MotionInputs& inputs);
};

}  // namespace vantel
