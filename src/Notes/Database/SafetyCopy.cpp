/*
 * Maps safety copies to file names and back. One direction supplies a kind's prefix and the time
 * text after it; the other takes a whole file name apart. Parsing screens length and bytes, strips
 * a companion ending and ".sqlite", then eats the rest from the left, each helper handing on the
 * text it did not use. Nothing here touches the disk, so a parsed copy keeps size 0.
 */
#include "Notes/Database/SafetyCopy.h"

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <string_view>
#include <utility>

namespace vantel {

namespace {

constexpr qsizetype longestName = 96;
constexpr std::string_view suffix = ".sqlite";
constexpr std::array<std::string_view, 3> companionSuffixes{"-wal", "-shm", "-journal"};

bool isAllowedByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A decimal of 1 to 18 digits at the start of `text`, and the text after it.
std::optional<std::pair<std::int64_t, std::string_view>> number(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // At most 18 digits keeps the value below 10^18, so the std::int64_t sum below cannot
    // overflow. A longer run is refused, not cut short.
    if (digits < 1 || digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (text[i] - '0');
    return std::pair{value, text.substr(digits)};
}

bool consume(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// "YYYY-MM-DD-hh.mm.ss" in local time at the start of `text`: that instant, and the text
// after it. A local time the clocks passed twice (the hour a change of daylight saving
// repeats) reads as its first instance.
constexpr std::string_view localStamp = "yyyy-MM-dd-HH.mm.ss";

std::optional<std::pair<std::int64_t, std::string_view>> localTime(std::string_view text) {
    if (text.size() < localStamp.size()) return std::nullopt;
    for (std::size_t i = 0; i < localStamp.size(); ++i) {
        const char pattern = localStamp[i];
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Separators must match exactly, and every other pattern position needs an ASCII digit.
        if ((pattern == '-' || pattern == '.') ? text[i] != pattern : !digit) return std::nullopt;
    }
    const QString stamp = QString::fromLatin1(text.data(), static_cast<qsizetype>(localStamp.size()));
    const QDateTime time =
        QDateTime::fromString(stamp, QString::fromLatin1(localStamp.data(), localStamp.size()));
    // The shape check lets through impossible dates such as 2026-02-30; these are refused here.
    if (!time.isValid()) return std::nullopt;
    return std::pair{time.toSecsSinceEpoch(), text.substr(localStamp.size())};
}

}  // namespace

QString SafetyCopy::timeInName(Kind kind, std::chrono::sys_seconds time) {
    const std::int64_t seconds = time.time_since_epoch().count();
    if (kind != Kind::preRestore) return QString::number(seconds);
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(
        QString::fromLatin1(localStamp.data(), localStamp.size()));
}

QString SafetyCopy::prefix(Kind kind) {
    switch (kind) {
        case Kind::preMigration:
            return QStringLiteral("pre-migration-v");
        case Kind::preRestore:
            return QStringLiteral("pre-restore-");
        case Kind::preIdentityRepair:
            return QStringLiteral("pre-identity-repair-");
    }
    return {};
}

std::optional<SafetyCopy> SafetyCopy::recognise(const QString& fileName) {
    // `base` and `rest` below are views into this buffer, so it must live until the name is copied
    // out at the end.
    const QByteArray utf8 = fileName.toUtf8();
    if (utf8.size() > longestName) return std::nullopt;
    // Past this loop the name is pure ASCII, so bytes equal characters and fromLatin1 below loses
    // nothing.
    for (char c : utf8) {
        if (!isAllowedByte(c)) return std::nullopt;
    }
    std::string_view base(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // "pre-restore-5.sqlite-wal" becomes "pre-restore-5.sqlite". Only one ending is stripped, so
    // "pre-restore-5.sqlite-wal-shm" fails the next check.
    for (std::string_view companion : companionSuffixes) {
        if (base.ends_with(std::string(suffix) + std::string(companion))) {
            base.remove_suffix(companion.size());
            break;
        }
    }
    if (!base.ends_with(suffix)) return std::nullopt;
    std::string_view rest = base.substr(0, base.size() - suffix.size());

    SafetyCopy copy;
    if (consume(rest, "pre-migration-v")) {
        const auto version = number(rest);
        if (!version) return std::nullopt;
        rest = version->second;
        if (!consume(rest, "-")) return std::nullopt;
        copy.kind = Kind::preMigration;
        copy.schemaVersion = version->first;
    } else if (consume(rest, "pre-restore-")) {
        copy.kind = Kind::preRestore;
    } else if (consume(rest, "pre-identity-repair-")) {
        copy.kind = Kind::preIdentityRepair;
    } else {
        return std::nullopt;
    }

    // For "2026-12-19-17.39.15" number() reads just 2026, so a full local stamp must override it.
    // "1797701955-2" is too short for a stamp and keeps its number.
    auto seconds = number(rest);
    if (copy.kind == Kind::preRestore)
        if (auto local = localTime(rest)) seconds = local;
    if (!seconds) return std::nullopt;
    rest = seconds->second;
    // A counter must run to the end of the name: "-2" passes, "-2x" does not. Its value is
    // checked, then dropped.
    if (!rest.empty()) {
        if (!consume(rest, "-")) return std::nullopt;
        const auto counter = number(rest);
        if (!counter || !counter->second.empty()) return std::nullopt;
    }
    copy.name = QString::fromLatin1(base.data(), static_cast<qsizetype>(base.size()));
    copy.createdAt = std::chrono::sys_seconds(std::chrono::seconds(seconds->first));
    return copy;
}

}  // namespace vantel
