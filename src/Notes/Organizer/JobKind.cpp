/*
 * Sorts a role into a kind of job by the words it contains. jobKind turns away blank and
 * placeholder roles, then tries three word lists in a fixed order; a role that matches none counts
 * as full time. Each pattern is built on first use and kept for later calls.
 */
#include "Notes/Organizer/JobKind.h"

#include "Support/Text.h"
#include "Support/TextRegex.h"

namespace vantel {

namespace {

const TextRegex& internWords() {
    // The word boundaries keep "internal" from matching intern, and coop without a hyphen counts
    // only before term, student or placement.
    static const TextRegex regex(
        QStringLiteral("(?i)\\b(?:intern|internship|co-op|coop (?:term|student|placement)|summer "
                       "analyst|summer associate)\\b"));
    return regex;
}

const TextRegex& tradeWords() {
    static const TextRegex regex(
        QStringLiteral("(?i)\\b(?:apprentice|apprenticeship|electrician|plumber|pipefitter|welder|carpenter|"
                       "hvac|mason|lineman|"
                       "lineworker|millwright|machinist|roofer|ironworker|journeyman)\\b"));
    return regex;
}

const TextRegex& partTimeWords() {
    static const TextRegex regex(QStringLiteral(
        "(?i)\\b(?:part[- ]time|hourly|seasonal|temporary|cashier|barista|crew member|retail associate|"
        "warehouse associate|stocker|shift lead|line cook|prep cook|dishwasher|busser)\\b"));
    return regex;
}

}  // namespace

QString rawValue(JobKind kind) {
    switch (kind) {
        case JobKind::internship:
            return QStringLiteral("internship");
        case JobKind::fullTime:
            return QStringLiteral("fullTime");
        case JobKind::partTime:
            return QStringLiteral("partTime");
        case JobKind::trades:
            return QStringLiteral("trades");
    }
    return {};
}

std::optional<JobKind> jobKindFromRaw(const QString& raw) {
    // Walks the shared list, so a kind left out of allJobKinds would not read back.
    for (JobKind kind : allJobKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::optional<JobKind> jobKind(const QString& role) {
    const QString trimmed = Text::trimmed(role, Text::isSpaceOrTab);
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    // The order decides a role that matches several lists: "Electrician Intern" is an internship,
    // and "Part-time Welder" is a trade.
    if (internWords().containsMatch(trimmed)) return JobKind::internship;
    if (tradeWords().containsMatch(trimmed)) return JobKind::trades;
    if (partTimeWords().containsMatch(trimmed)) return JobKind::partTime;
    return JobKind::fullTime;
}

}  // namespace vantel
