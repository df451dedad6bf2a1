/*
 * Keeps a bounded list of stalls and converts it to and from text. tick() opens an entry without a
 * length and close() fills it in; the active flag between them allows one open entry at a time. A
 * parsed log starts inactive, so an unfinished stall read from the file stays without a length.
 */
#include "App/Diagnostics/StallLog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace vantel {

QString StallLog::isoTime(Clock::WallTime time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Rounds down to a whole second even before 1970: for -1500 ms the remainder becomes 500,
    // giving -2000.
    return QDateTime::fromMSecsSinceEpoch(ms - ((ms % 1000) + 1000) % 1000, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<Clock::WallTime> StallLog::parseIsoTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text.chopped(1), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!parsed.isValid()) return std::nullopt;
    parsed.setTimeSpec(Qt::UTC);
    return wallTimeOf(parsed.toSecsSinceEpoch());
}

double StallLog::rounded(std::chrono::nanoseconds length) {
    // 1,250,000,000 ns becomes 12.5 tenths, rounds to 13 and gives 1.3 s.
    return std::round(static_cast<double>(length.count()) / 1e8) / 10.0;
}

StallLog StallLog::parse(const QString& text) {
    StallLog log;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (fields.size() != 2) continue;
        const auto start = parseIsoTime(fields[0]);
        if (!start) continue;
        bool ok = false;
        const double length = fields[1].toDouble(&ok);
        // "still stalled" is no number, so the entry is kept without a length; "nan" and "inf" are
        // treated alike.
        log.entries.push_back({*start, ok && std::isfinite(length) ? std::optional(length) : std::nullopt});
    }
    if (log.entries.size() > limit) log.entries.erase(log.entries.begin(), log.entries.end() - limit);
    return log;
}

QString StallLog::text() const {
    QString text;
    for (const Entry& entry : entries) {
        text += isoTime(entry.start) + QLatin1Char('\t') +
                (entry.length ? QString::asprintf("%.1f", *entry.length) : QStringLiteral("still stalled")) +
                QLatin1Char('\n');
    }
    return text;
}

bool StallLog::tick(Clock::WallTime lastAnswerWall, std::chrono::nanoseconds sinceAnswer,
                    std::chrono::nanoseconds threshold) {
    // A silence of exactly the threshold is not yet a stall.
    if (active || sinceAnswer <= threshold) return false;
    entries.push_back({lastAnswerWall, std::nullopt});
    if (entries.size() > limit) entries.erase(entries.begin(), entries.end() - limit);
    active = true;
    return true;
}

bool StallLog::close(std::chrono::nanoseconds length) {
    if (!active || entries.empty()) return false;
    entries.back().length = rounded(length);
    active = false;
    return true;
}

}  // namespace vantel
