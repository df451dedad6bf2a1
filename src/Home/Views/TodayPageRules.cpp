/*
 * Builds the Today page's short texts and small decisions from values handed in, with no state of
 * its own. Dates take one path: a moment becomes milliseconds, goes through ICU with a pattern,
 * and falls back to Qt's spelling when that gives nothing. The counting functions work on numbers
 * the page has already gathered, and the identity and motion keys turn data into values the page
 * later compares for equality. The clock time, zone and locale are arguments, so equal input gives
 * equal text.
 */
#include "Home/Views/TodayPageRules.h"

#include "Support/SkeletonDate.h"

#include <QDateTime>
#include <QStringList>

#include <chrono>

namespace vantel {

namespace {

using C = TodaySection::Case;

// Adds a plain "s" for any number but 1: 1 gives "1 reminder" and 3 gives "3 reminders". A word
// with another plural doesn't fit here.
QString counted(int number, const char* word) {
    QString text = QString::number(number) + QLatin1Char(' ') + QLatin1String(word);
    if (number != 1) text += QLatin1Char('s');
    return text;
}

std::int64_t msecs(Clock::WallTime at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// `pattern` is an ICU skeleton, which names the fields and leaves their order to the locale. The
// fallback knows "EEEE" and "dMMMM" by name and spells anything else as weekday, month and day, so
// a new pattern needs its own branch below.
QString skeleton(Clock::WallTime at, const char* pattern, const QTimeZone& zone, const QLocale& locale) {
    const QString text = skeletonDate(msecs(at), pattern, zone.id(), locale);
    if (!text.isEmpty()) return text;
    // ICU refused the zone or locale: Qt's own spelling keeps the row readable.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs(at), zone);
    if (qstrcmp(pattern, "EEEE") == 0) return locale.dayName(local.date().dayOfWeek());
    if (qstrcmp(pattern, "dMMMM") == 0) return locale.toString(local.date(), QStringLiteral("d MMMM"));
    return locale.toString(local.date(), QStringLiteral("dddd, MMM d"));
}

}  // namespace

std::optional<QString> TodayPageRules::countLine(int openTasks, const TodaySummary& summary,
                                                 const QSet<TodaySection>& shown, bool showsRows) {
    // Membership follows the settings' shown sections, so a collapsed section still counts. With 3
    // to-dos, 2 due emails and 1 deadline, hiding the to-dos turns "3 to-dos · 3 due" into "3
    // due".
    const auto isShown = [&shown](C which) { return shown.contains(TodaySection{which}); };
    const int todos = isShown(C::todos) ? openTasks : 0;
    const int reminders = isShown(C::reminders) ? int(summary.reminders.size()) : 0;
    const int due = (isShown(C::due) ? int(summary.due.size()) : 0) +
                    (isShown(C::deadlines) ? int(summary.deadlines.size()) : 0);
    QStringList parts;
    if (todos > 0) parts << counted(todos, "to-do");
    if (reminders > 0) parts << counted(reminders, "reminder");
    if (due > 0) parts << QString::number(due) + QStringLiteral(" due");
    if (parts.isEmpty()) {
        if (showsRows) return std::nullopt;
        return QStringLiteral("Nothing needs you today.");
    }
    return parts.join(QStringLiteral(" · "));
}

// With 12 rows and a limit of 5 this gives 5 shown and 7 hidden; with 5 rows, or when showing all,
// nothing is hidden. The two numbers add up to `count`, so callers can index up to `shown`.
TodayPageRules::Limited TodayPageRules::visible(int count, int limit, bool showingAll) {
    if (limit > 0 && !showingAll && count > limit) return {limit, count - limit};
    return {count, 0};
}

std::optional<QString> TodayPageRules::moreLabel(int hidden, bool showingAll) {
    if (hidden >= 1) return QStringLiteral("Show ") + QString::number(hidden) + QStringLiteral(" More");
    if (showingAll) return QStringLiteral("Show Less");
    return std::nullopt;
}

// The zone decides the day: 02:00 UTC on a Friday is still Thursday in New York.
bool TodayPageRules::isFriday(Clock::WallTime now, const QTimeZone& zone) {
    // Qt counts Monday as 1, so Friday is 5.
    return QDateTime::fromMSecsSinceEpoch(msecs(now), zone).date().dayOfWeek() == Qt::Friday;
}

QString TodayPageRules::eyebrow(Clock::WallTime now, const QTimeZone& zone, const QLocale& locale) {
    return skeleton(now, "EEEE", zone, locale) + QStringLiteral(" · Today");
}

QString TodayPageRules::title(Clock::WallTime now, const QTimeZone& zone, const QLocale& locale) {
    return skeleton(now, "dMMMM", zone, locale);
}

QString TodayPageRules::dayText(Clock::WallTime date, const QTimeZone& zone, const QLocale& locale) {
    return skeleton(date, "EEEEMMMd", zone, locale);
}

QString TodayPageRules::deadlineDetail(const ApplicationSummary& item, const QTimeZone& zone,
                                       const QLocale& locale) {
    if (!item.deadline) return {};
    return QStringLiteral("Due ") + dayText(*item.deadline, zone, locale);
}

QString TodayPageRules::quietDetail(const ApplicationSummary& item, Clock::WallTime now) {
    const int days = item.quietDays(now, {}, 14).value_or(14);
    return QStringLiteral("No email for ") + QString::number(days) + QStringLiteral(" days");
}

QString TodayPageRules::approvalTitle(const ApprovalRequest& request) {
    return request.company + QStringLiteral(" · ") + request.role;
}

QString TodayPageRules::approvalDetail(const ApprovalRequest& request, const std::optional<QString>& asker) {
    QString text = QStringLiteral("Move to ") + request.stageName;
    // An empty name counts as unknown, so the text can't end in a bare "asked by".
    if (asker && !asker->isEmpty()) text += QStringLiteral(", asked by ") + *asker;
    return text;
}

// The occurrence tells equal lines of one email's note apart; without it they would share one row
// key and one tick guard.
QString TodayPageRules::taskID(const SenderTask& task) {
    return task.email.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('|') + task.text +
           QLatin1Char('|') + QString::number(task.occurrence);
}

std::vector<int> TodayPageRules::motionKey(const TodaySummary& summary, const MotionInputs& inputs) {
    // Only a change of the text matters, so a folded hash is enough.
    const quint64 hash = qHash(inputs.sectionsText);
    // Folding brings the high half of the hash into the low 32 bits before the cast drops it:
    // 0x0000000100000002 becomes 2 ^ 1, so 3.
    return {inputs.openTasks,
            int(summary.pinned.size()),
            int(summary.reminders.size()),
            int(summary.due.size()),
            int(summary.waitingLong.size()),
            int(summary.deadlines.size()),
            inputs.recentlyNoted,
            inputs.recentlyViewed,
            inputs.showingAll,
            int(hash ^ (hash >> 32)),
            inputs.limit};
}

}  // namespace vantel
