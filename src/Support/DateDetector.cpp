/*
 * Finds dates, times and time spans written in English text and turns them into moments on the
 * clock. The text is first cut into tokens, with keywords and short numbers classified against a
 * table. The parser then walks the tokens from left to right, trying at each position a day with
 * an optional time, then a time with an optional day, and goes on behind whatever matched. Its
 * readers return nothing when their form does not fit. Relative days and days without a year are
 * counted from today in the caller's zone, and a zone named in the text overrides that zone for
 * the conversion.
 */
#include "Support/DateDetector.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantel {

namespace {

// A keyword of the grammar. Months and weekdays carry their number in Word::value.
enum class Key {
    // An ordinary word, at which no match can begin.
    none,
    month,
    weekday,
    // Kept apart from the full names because "sat" or "sun" alone is often an ordinary word: day()
    // takes a short form only before an explicit day or after "this", "next" or "last".
    weekdayShort,
    today,
    tomorrow,
    thisWord,
    next,
    last,
    week,
    at,
    on,
    of,
    noon,
    midnight,
    am,
    pm,
    // The pieces of a dotted "a.m." or "p.m."; a lone "a" or "p" never makes a time.
    a,
    p,
    m,
    to,
    zone,
};

struct Word {
    Key key = Key::none;
    int value = 0;  // month 1-12, weekday 1-7 (Monday first), zone index
};

// The zones a time may name: a fixed offset, or a region whose offset follows its own rules.
struct ZoneName {
    const char* region;  // nullptr: fixed offset
    // Seconds east of UTC, so negative in America; not used when a region is set. "EST" thus means
    // -5 hours even in July, while "ET" follows New York's summer time.
    int offsetSeconds;
};

// The position in this list is the index kept in Word::value. The array of zone words in words()
// must name the same zones in the same order, and utc and gmt must stay first, because zoneAt()
// lets only indexes 0 and 1 carry an offset.
const std::vector<ZoneName>& zoneNames() {
    static const std::vector<ZoneName> names{
        {nullptr, 0},                // utc
        {nullptr, 0},                // gmt
        {"America/New_York", 0},     // et
        {nullptr, -5 * 3600},        // est
        {nullptr, -4 * 3600},        // edt
        {"America/Chicago", 0},      // ct
        {nullptr, -6 * 3600},        // cst
        {nullptr, -5 * 3600},        // cdt
        {"America/Denver", 0},       // mt
        {nullptr, -7 * 3600},        // mst
        {nullptr, -6 * 3600},        // mdt
        {"America/Los_Angeles", 0},  // pt
        {nullptr, -8 * 3600},        // pst
        {nullptr, -7 * 3600},        // pdt
        {nullptr, 1 * 3600},         // cet
        {nullptr, 2 * 3600},         // cest
        {nullptr, 1 * 3600},         // bst
    };
    return names;
}

// The zones are built once, on first use, and handed out by reference. at() throws for an index
// outside the list, which would mean that the two zone lists differ in length.
const QTimeZone& namedZone(int index) {
    static const std::vector<QTimeZone> zones = [] {
        std::vector<QTimeZone> built;
        for (const ZoneName& name : zoneNames())
            built.push_back(name.region ? QTimeZone(QByteArray(name.region)) : QTimeZone(name.offsetSeconds));
        return built;
    }();
    return zones.at(static_cast<size_t>(index));
}

// The keys are views of string literals, which live as long as the process, so the table owns no
// text. They are lower case, and a lookup must lower its word first, as tokenize() does.
const std::unordered_map<std::string_view, Word>& words() {
    static const std::unordered_map<std::string_view, Word> table = [] {
        std::unordered_map<std::string_view, Word> built;
        const std::pair<const char*, int> months[] = {
            {"january", 1},  {"jan", 1},    {"february", 2},  {"feb", 2},       {"march", 3},     {"mar", 3},
            {"april", 4},    {"apr", 4},    {"may", 5},       {"june", 6},      {"jun", 6},       {"july", 7},
            {"jul", 7},      {"august", 8}, {"aug", 8},       {"september", 9}, {"sep", 9},       {"sept", 9},
            {"october", 10}, {"oct", 10},   {"november", 11}, {"nov", 11},      {"december", 12}, {"dec", 12},
        };
        for (const auto& [name, number] : months) built[name] = {Key::month, number};
        const char* fullDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                  "friday", "saturday", "sunday"};
        // Monday is 1 and Sunday 7, the numbering of QDate::dayOfWeek(), so day() can subtract one
        // from the other.
        for (int day = 0; day < 7; ++day) built[fullDays[day]] = {Key::weekday, day + 1};
        const std::pair<const char*, int> shortDays[] = {
            {"mon", 1},  {"tue", 2},   {"tues", 2}, {"wed", 3}, {"thu", 4},
            {"thur", 4}, {"thurs", 4}, {"fri", 5},  {"sat", 6}, {"sun", 7},
        };
        for (const auto& [name, number] : shortDays) built[name] = {Key::weekdayShort, number};
        const std::pair<const char*, Key> keys[] = {
            {"today", Key::today},   {"tomorrow", Key::tomorrow},
            {"this", Key::thisWord}, {"next", Key::next},
            {"last", Key::last},     {"week", Key::week},
            {"at", Key::at},         {"on", Key::on},
            {"of", Key::of},         {"noon", Key::noon},
            {"midday", Key::noon},   {"am", Key::am},
            {"pm", Key::pm},         {"a", Key::a},
            {"p", Key::p},           {"m", Key::m},
            {"to", Key::to},         {"midnight", Key::midnight},
        };
        for (const auto& [name, key] : keys) built[name] = {key, 0};
        const char* zones[] = {"utc", "gmt", "et", "est", "edt", "ct",  "cst",  "cdt", "mt",
                               "mst", "mdt", "pt", "pst", "pdt", "cet", "cest", "bst"};
        for (int index = 0; index < static_cast<int>(std::size(zones)); ++index)
            built[zones[index]] = {Key::zone, index};
        return built;
    }();
    return table;
}

// Marks and "_" belong to the run, so "jan_1" or a "mar" with a combining accent is not split into
// a month and a rest.
bool isWordUnit(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
}

// QChar::isDigit() would also accept digits of other scripts, for which subtracting '0' gives no
// usable value.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// One token: a run of word characters (classified below) or one other visible character.
// White space separates tokens and is not kept; `joined` says none stood before this one.
struct Token {
    // A number has at most four digits and, if letters follow, a known suffix. A punct is one
    // UTF-16 unit that is no word character. Nothing in the parser accepts other, so such a token
    // breaks any form that would reach across it.
    enum Kind { word, number, punct, other };
    // Offsets in UTF-16 units, the end exclusive; matchOf() builds the range of a match from them.
    qsizetype start = 0;
    qsizetype end = 0;
    Kind kind = other;
    bool joined = false;
    QChar mark;      // punct
    Word wordInfo;   // word; for a number, its letter suffix ("5pm", "3rd")
    int value = 0;   // number
    // Counted as written, leading zeros included: "03" has 2 and "0001" has 4, which is how a year
    // is told from a day or an hour.
    int digits = 0;  // number
    // Set to am, pm, a or p when those letters follow the digits directly: "5pm" has pm here and
    // no keyword in wordInfo.
    Key suffix = Key::none;
    bool ordinal = false;  // number with st/nd/rd/th
};

// Each run of word characters is split into leading digits and the ASCII letters after them, and
// becomes one token. "5pm" is the number 5 with a suffix, "3rd" an ordinal 3, "maybe" a word
// without a keyword, and "12345" and "5kg" are other.
std::vector<Token> tokenize(const QString& text) {
    std::vector<Token> tokens;
    tokens.reserve(static_cast<size_t>(text.size() / 4 + 4));
    const qsizetype n = text.size();
    // No position equals -1, so a token at the very start of the text does not count as joined.
    qsizetype previousEnd = -1;
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        token.start = i;
        token.joined = previousEnd == i;
        if (!isWordUnit(c)) {
            // A surrogate pair (an emoji, say) is one character and one token.
            qsizetype length = 1;
            if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) length = 2;
            // The mark of a pair holds only its first half; the kind other keeps isPunct() from
            // comparing it.
            token.kind = length == 1 ? Token::punct : Token::other;
            token.mark = c;
            i += length;
        } else {
            qsizetype j = i;
            while (j < n && isWordUnit(text.at(j))) ++j;
            // Digits, then ASCII letters; anything else in the run makes it an ordinary word.
            qsizetype d = i;
            while (d < j && isAsciiDigit(text.at(d))) ++d;
            qsizetype l = d;
            while (l < j && isAsciiLetter(text.at(l))) ++l;
            // "mar3", "jan_1" and "café" stop short of the end of their run and stay other, so no
            // keyword is found inside them.
            if (l == j) {
                char letters[12];
                const qsizetype count = j - d;
                // The longest keywords, "september" and "wednesday", have nine letters, so a
                // longer run needs no lookup. The limit also keeps the copy inside the buffer.
                if (count <= 10) {
                    for (qsizetype k = 0; k < count; ++k)
                        letters[k] = static_cast<char>(text.at(d + k).toLower().unicode());
                    const std::string_view key(letters, static_cast<size_t>(count));
                    const auto found = count ? words().find(key) : words().end();
                    if (d == i) {
                        token.kind = Token::word;
                        if (found != words().end()) token.wordInfo = found->second;
                    } else if (d - i <= 4) {
                        token.kind = Token::number;
                        token.digits = static_cast<int>(d - i);
                        for (qsizetype k = i; k < d; ++k)
                            token.value = token.value * 10 + (text.at(k).unicode() - '0');
                        if (count == 0) {
                        } else if (key == "st" || key == "nd" || key == "rd" || key == "th") {
                            token.ordinal = true;
                        } else if (found != words().end() &&
                                   (found->second.key == Key::am || found->second.key == Key::pm ||
                                    found->second.key == Key::a || found->second.key == Key::p)) {
                            token.suffix = found->second.key;
                        } else {
                            // An unknown suffix spoils the whole token; were "5kg" kept as 5,
                            // "March 5kg" would be read as a day.
                            token.kind = Token::other;
                        }
                    }
                }
            }
            i = j;
        }
        token.end = i;
        previousEnd = i;
        tokens.push_back(token);
    }
    return tokens;
}

struct DayPart {
    std::optional<QDate> day;  // none: a day that no year near now has, or a year below 1000
    // Index of the first token after the part; it may equal the number of tokens, which at()
    // answers with nullptr.
    size_t next = 0;
};

struct TimePart {
    QTime time;
    std::optional<int> duration;  // seconds
    // Empty when the text names no zone; matchOf() then uses the parser's own.
    std::optional<QTimeZone> zone;
    size_t next = 0;
};

// February counts 29 because the year may still be open; monthDay() and nearest() test the real
// date afterwards. The month must be 1 to 12, as it indexes the array.
int maxDayOf(int month) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1];
}

// The readers are const and pass positions as token indexes, so a form that fails halfway leaves
// nothing to undo and the next one starts from the same index.
class Parser {
public:
    Parser(const QString& text, const QDate& today, const QTimeZone& zone)
        : tokens_(tokenize(text)), today_(today), zone_(zone) {}

    // A match uses at least one token and the search resumes behind it, so the loop ends and the
    // matches come in text order without overlapping.
    QList<DateDetector::Match> run() {
        QList<DateDetector::Match> found;
        for (size_t i = 0; i < tokens_.size();) {
            if (auto match = matchAt(i)) {
                found.append(match->first);
                i = match->second;
            } else {
                ++i;
            }
        }
        return found;
    }

private:
    // Readers look ahead freely through this; past the last token it gives nullptr, which the
    // helpers below treat as no match.
    const Token* at(size_t i) const { return i < tokens_.size() ? &tokens_[i] : nullptr; }

    bool isPunct(size_t i, char16_t mark) const {
        const Token* t = at(i);
        return t && t->kind == Token::punct && t->mark == QChar(mark);
    }
    bool isJoinedPunct(size_t i, char16_t mark) const { return isPunct(i, mark) && tokens_[i].joined; }
    bool isKey(size_t i, Key key) const {
        const Token* t = at(i);
        return t && t->kind == Token::word && t->wordInfo.key == key;
    }
    // A plain number attached to the token before it, as the parts of "3/1/2026" are; both digit
    // limits are inclusive. With a space in between, the numeric forms do not hold together.
    const Token* joinedNumber(size_t i, int minDigits, int maxDigits) const {
        const Token* t = at(i);
        if (!t || !t->joined || t->kind != Token::number || t->ordinal || t->suffix != Key::none)
            return nullptr;
        return t->digits >= minDigits && t->digits <= maxDigits ? t : nullptr;
    }
    static bool isPlainNumber(const Token* t) {
        return t && t->kind == Token::number && !t->ordinal && t->suffix == Key::none;
    }

    static bool isNumericJoiner(QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
               c == QLatin1Char(':');
    }
    // A number-led form must not continue a longer run of numbers ("1.3/1", "a/3/1")...
    bool numericStartOk(size_t i) const {
        if (i == 0 || !tokens_[i].joined) return true;
        const Token& before = tokens_[i - 1];
        if (before.kind != Token::punct || !isNumericJoiner(before.mark)) return true;
        // A slash is refused whatever stands before it, while the other joiners count only with a
        // number in front: "due:3/1" is read, "1.3/1" is not.
        if (before.mark == QLatin1Char('/')) return false;
        return !(i >= 2 && before.joined && tokens_[i - 2].kind == Token::number);
    }
    // ...nor run on into one ("3/1/2026/5", "17:00:15", "2026-03-01-2").
    bool numericEndOk(size_t next) const {
        const Token* t = at(next);
        if (!t || !t->joined || t->kind != Token::punct || !isNumericJoiner(t->mark)) return true;
        const Token* after = at(next + 1);
        // The run goes on only if a number is attached behind the joiner, so "3/1." at the end of
        // a sentence still matches.
        return !(after && after->joined && after->kind == Token::number);
    }

    // The year of a month and day that puts it nearest to today; none when no year near
    // today has that day (February 29).
    std::optional<QDate> nearest(int month, int day) const {
        std::optional<QDate> best;
        qint64 bestDistance = 0;
        // The years on either side are tried too, since the nearest day may lie across New Year:
        // on 10 January 2026, "December 30" is 11 days back in 2025 but 354 days ahead in 2026, so
        // 2025 wins.
        for (int year = today_.year() - 1; year <= today_.year() + 1; ++year) {
            const QDate candidate(year, month, day);
            if (!candidate.isValid()) continue;
            const qint64 distance = std::llabs(today_.daysTo(candidate));
            if (!best || distance <= bestDistance) {  // ties go to the later year
                best = candidate;
                bestDistance = distance;
            }
        }
        return best;
    }

    // Two outcomes must be kept apart. Nothing at all means the text is no day, as with "February
    // 30" or "February 29, 2027". A DayPart with an empty day is still a match, only without a
    // date, as with "February 29" when neither this year nor its neighbours are leap years.
    std::optional<DayPart> monthDay(int month, int day, std::optional<int> year, size_t next) const {
        if (day < 1 || day > maxDayOf(month)) return std::nullopt;
        if (year) {
            // A year below 1000 ("0001") is a slip or a placeholder, no day of any mail.
            if (*year < 1000) return DayPart{std::nullopt, next};
            const QDate date(*year, month, day);
            if (!date.isValid()) return std::nullopt;
            return DayPart{date, next};
        }
        return DayPart{nearest(month, day), next};
    }

    // An optional ", 2026" or " 2026" after a day; returns the year and moves `i` past it.
    // Any four-digit year is read as written: a far one stands for its own day, which the
    // clock may not hold, and one below 1000 for none (the match then has no date), never
    // for a day near now.
    std::optional<int> yearAt(size_t& i) const {
        // `i` moves only once a year is found, so in "March 3, we meet" the comma stays outside
        // the match.
        size_t j = i;
        if (isPunct(j, u',')) ++j;
        const Token* t = at(j);
        // The number must not begin another form. In "March 3 2026-04-01" the 2026 is left to the
        // date it opens, and four digits before "am" or "pm" are not taken for a year.
        if (isPlainNumber(t) && t->digits == 4 && numericEndOk(j + 1) && !isKey(j + 1, Key::am) &&
            !isKey(j + 1, Key::pm)) {
            i = j + 1;
            return t->value;
        }
        return std::nullopt;
    }

    // "March 3", "Mar. 3rd, 2026", "3 March", "3rd of March 2026", "2026-03-01", "3/1/2026", "3/1".
    std::optional<DayPart> explicitDay(size_t i) const {
        const Token* t = at(i);
        if (!t) return std::nullopt;
        if (t->kind == Token::word && t->wordInfo.key == Key::month) {
            size_t j = i + 1;
            if (isJoinedPunct(j, u'.')) ++j;
            const Token* day = at(j);
            // At most two digits, so "March 2026" is not a day. An ordinal is fine here, a suffix
            // such as "pm" is not.
            if (!day || day->kind != Token::number || day->suffix != Key::none || day->digits > 2)
                return std::nullopt;
            // In "May 5:30" the number is an hour. No day is read, and run() later finds "5:30" as
            // a time.
            if (!numericEndOk(j + 1) || isPunct(j + 1, u':')) return std::nullopt;
            size_t next = j + 1;
            const auto year = yearAt(next);
            return monthDay(t->wordInfo.value, day->value, year, next);
        }
        if (t->kind != Token::number || !numericStartOk(i)) return std::nullopt;
        if (isPlainNumber(t) && t->digits == 4 && isJoinedPunct(i + 1, u'-')) {
            const Token* month = joinedNumber(i + 2, 1, 2);
            const Token* day = isJoinedPunct(i + 3, u'-') ? joinedNumber(i + 4, 1, 2) : nullptr;
            if (!month || !day || !numericEndOk(i + 5)) return std::nullopt;
            // monthDay() uses the month as an index by way of maxDayOf(), so one written as a
            // number must be checked first; month words carry 1 to 12 already.
            if (month->value < 1 || month->value > 12) return std::nullopt;
            return monthDay(month->value, day->value, t->value, i + 5);
        }
        // The month comes first: "3/1" is March 1. "13/1" is refused, not turned round to January
        // 13.
        if (isPlainNumber(t) && t->digits <= 2 && isJoinedPunct(i + 1, u'/')) {
            const Token* day = joinedNumber(i + 2, 1, 2);
            if (!day) return std::nullopt;
            size_t next = i + 3;
            std::optional<int> year;
            if (isJoinedPunct(next, u'/')) {
                const Token* y = joinedNumber(next + 1, 2, 4);
                if (!y || y->digits == 3) return std::nullopt;
                // Two digits always mean this century, so "26" is 2026 and "99" is 2099.
                year = y->digits == 2 ? 2000 + y->value : y->value;
                next += 2;
            }
            if (!numericEndOk(next) || t->value < 1 || t->value > 12) return std::nullopt;
            return monthDay(t->value, day->value, year, next);
        }
        // The day leads and a month word must follow, with or without "of". Ordinals are let in,
        // so "3rd of March" and "3 March" both fit, while a lone "3rd" gives nothing.
        if (t->digits <= 2 && t->suffix == Key::none) {
            size_t j = i + 1;
            if (isKey(j, Key::of)) ++j;
            if (!isKey(j, Key::month)) return std::nullopt;
            const int month = tokens_[j].wordInfo.value;
            size_t next = j + 1;
            if (isJoinedPunct(next, u'.')) ++next;
            const auto year = yearAt(next);
            return monthDay(month, t->value, year, next);
        }
        return std::nullopt;
    }

    // The Monday that opens the following week: 7 days ahead on a Monday, 1 day ahead on a Sunday.
    QDate nextMonday() const { return today_.addDays(8 - today_.dayOfWeek()); }

    std::optional<DayPart> day(size_t i) const {
        const Token* t = at(i);
        if (!t) return std::nullopt;
        if (auto explicitOne = explicitDay(i)) return explicitOne;
        if (t->kind != Token::word) return std::nullopt;
        const Key key = t->wordInfo.key;
        if (key == Key::weekday || key == Key::weekdayShort) {
            size_t j = i + 1;
            if (isJoinedPunct(j, u'.')) ++j;
            if (isPunct(j, u',')) ++j;
            // The written date decides and is not compared with the weekday, which still belongs
            // to the matched text.
            if (auto dated = explicitDay(j)) return dated;
            if (key == Key::weekdayShort) return std::nullopt;
            // Today counts as the nearest: on a Wednesday, "Wednesday" is 0 days ahead and
            // "Tuesday" is (2 - 3 + 7) % 7 = 6. Adding 7 keeps the remainder from going negative.
            return DayPart{today_.addDays((t->wordInfo.value - today_.dayOfWeek() + 7) % 7), i + 1};
        }
        if (key == Key::today) return DayPart{today_, i + 1};
        if (key == Key::tomorrow) return DayPart{today_.addDays(1), i + 1};
        if (key == Key::thisWord || key == Key::next || key == Key::last) {
            const Token* what = at(i + 1);
            if (!what || what->kind != Token::word) return std::nullopt;
            const Key whatKey = what->wordInfo.key;
            // "next week" stands for its Monday; "this week" and "last week" name no single day
            // and match nothing.
            if (whatKey == Key::week && key == Key::next) return DayPart{nextMonday(), i + 2};
            if (whatKey != Key::weekday && whatKey != Key::weekdayShort) return std::nullopt;
            const int weekday = what->wordInfo.value;
            const int ahead = (weekday - today_.dayOfWeek() + 7) % 7;
            if (key == Key::thisWord) return DayPart{today_.addDays(ahead), i + 2};
            // "next" means the week after this one, not the first such day to come: on a
            // Wednesday, "next Friday" is 5 days to Monday plus 4, so 9 days ahead and not 2.
            if (key == Key::next) return DayPart{nextMonday().addDays(weekday - 1), i + 2};
            const int back = (today_.dayOfWeek() - weekday + 7) % 7;
            // "last" is always before today: on a Wednesday, "last Monday" is 2 days back and
            // "last Wednesday" 7, not 0.
            return DayPart{today_.addDays(back == 0 ? -7 : -back), i + 2};
        }
        return std::nullopt;
    }

    // "am"/"pm" written at i: "pm", "p.m.", or a number's suffix already read. Returns the
    // key and moves `i` past what it used.
    std::optional<Key> meridiemAt(size_t& i) const {
        const Token* t = at(i);
        if (!t || t->kind != Token::word) return std::nullopt;
        if (t->wordInfo.key == Key::am || t->wordInfo.key == Key::pm) {
            ++i;
            return t->wordInfo.key;
        }
        if (t->wordInfo.key == Key::a || t->wordInfo.key == Key::p) {
            size_t j = i + 1;
            // "p.m." comes as four tokens that must touch one another; the final dot is taken if
            // present but not required. In "5 a day" no dot follows, so the "a" stays an ordinary
            // word.
            if (isJoinedPunct(j, u'.') && at(j + 1) && tokens_[j + 1].joined && isKey(j + 1, Key::m)) {
                j += 2;
                if (isJoinedPunct(j, u'.')) ++j;
                i = j;
                return t->wordInfo.key == Key::a ? Key::am : Key::pm;
            }
        }
        return std::nullopt;
    }
    // The ".m." of "5p.m.", whose "5p" is one token.
    std::optional<Key> suffixMeridiem(const Token& number, size_t& i) const {
        // The whole "pm" sits in the number's own token, so `i` has nothing to move past.
        if (number.suffix == Key::am || number.suffix == Key::pm) return number.suffix;
        if (number.suffix == Key::a || number.suffix == Key::p) {
            if (isJoinedPunct(i, u'.') && at(i + 1) && tokens_[i + 1].joined && isKey(i + 1, Key::m)) {
                i += 2;
                if (isJoinedPunct(i, u'.')) ++i;
                return number.suffix == Key::a ? Key::am : Key::pm;
            }
        }
        return std::nullopt;
    }

    struct ClockTime {
        int hour = 0;  // as written
        int minute = 0;
        // Either am or pm; while it is empty, the hour is read on the 24-hour clock.
        std::optional<Key> meridiem;
        // Lets a time stand without am or pm: "5:30" is a time by itself, a bare "5" is not.
        bool colon = false;
        size_t next = 0;
    };

    // "5", "5:30", "5pm", "5:30 PM", "17:00", "5 p.m."; the caller decides what may stand alone.
    // The end of a span ("3-5pm") follows its dash, so its start is not checked.
    std::optional<ClockTime> clockTime(size_t i, bool checkStart = true) const {
        const Token* t = at(i);
        if (!t || t->kind != Token::number || t->ordinal || t->digits > 2) return std::nullopt;
        if (checkStart && !numericStartOk(i)) return std::nullopt;
        ClockTime clock;
        clock.hour = t->value;
        size_t j = i + 1;
        // The token that can carry an attached suffix: the minutes in "5:30pm", otherwise the
        // hour.
        const Token* last = t;
        if (t->suffix == Key::none && isJoinedPunct(j, u':')) {
            const Token* minutes = at(j + 1);
            if (!minutes || !minutes->joined || minutes->kind != Token::number || minutes->ordinal ||
                minutes->digits != 2)
                return std::nullopt;
            clock.minute = minutes->value;
            clock.colon = true;
            last = minutes;
            j += 2;
        }
        if (last->suffix != Key::none) {
            clock.meridiem = suffixMeridiem(*last, j);
            // A suffix of "a" or "p" without its ".m" is no time, so "5p" is refused as a whole.
            if (!clock.meridiem) return std::nullopt;
        } else {
            // A dash may lead on to the end of a span; the caller reads it.
            if (!isJoinedPunct(j, u'-') && !numericEndOk(j)) return std::nullopt;
            clock.meridiem = meridiemAt(j);
        }
        if (clock.minute > 59) return std::nullopt;
        // With am or pm the hour must be 1 to 12, without it 0 to 23: "13 pm", "0:30 am" and
        // "24:00" are all refused.
        if (clock.meridiem ? (clock.hour < 1 || clock.hour > 12) : clock.hour > 23) return std::nullopt;
        clock.next = j;
        return clock;
    }

    // 12 am becomes 0:00, 12 pm stays 12:00 and 5 pm becomes 17:00. The meridiem is a parameter of
    // its own because time() may try the start of a span with a borrowed one.
    static int secondsOf(const ClockTime& clock, std::optional<Key> meridiem) {
        int hour = clock.hour;
        if (meridiem == Key::pm && hour != 12) hour += 12;
        if (meridiem == Key::am && hour == 12) hour = 0;
        return hour * 3600 + clock.minute * 60;
    }

    // Hyphen, en dash, em dash or the word "to". It need not touch the numbers, so "3 - 5pm" is a
    // span as well.
    bool isSpanSeparator(size_t i) const {
        return isPunct(i, u'-') || isPunct(i, u'\u2013') || isPunct(i, u'\u2014') || isKey(i, Key::to);
    }

    // A zone after a time: "PT", "(CET)", "UTC", "GMT+2", "UTC-05:30".
    std::optional<QTimeZone> zoneAt(size_t& i) const {
        // Read on a copy: if no zone fits, or an opening parenthesis is not closed after it, `i`
        // stays and the match ends with the time itself.
        size_t j = i;
        const bool parenthesised = isPunct(j, u'(');
        if (parenthesised) ++j;
        const Token* t = at(j);
        if (!t || t->kind != Token::word || t->wordInfo.key != Key::zone) return std::nullopt;
        std::optional<QTimeZone> zone = namedZone(t->wordInfo.value);
        ++j;
        // Indexes 0 and 1 are utc and gmt, the only names an offset may follow. The minus may be a
        // hyphen or the typographic minus sign.
        if (t->wordInfo.value <= 1 &&
            (isJoinedPunct(j, u'+') || isJoinedPunct(j, u'-') || isJoinedPunct(j, u'\u2212'))) {
            const int sign = isPunct(j, u'+') ? 1 : -1;
            const Token* hours = joinedNumber(j + 1, 1, 2);
            // A larger number is not taken as an offset: "UTC+20" is plain UTC, and the "+20"
            // stays outside the match.
            if (hours && hours->value <= 14) {
                int seconds = hours->value * 3600;
                size_t k = j + 2;
                if (isJoinedPunct(k, u':')) {
                    const Token* minutes = joinedNumber(k + 1, 2, 2);
                    if (minutes && minutes->value < 60) {
                        seconds += minutes->value * 60;
                        k += 2;
                    }
                }
                // The sign applies to hours and minutes together: "UTC-05:30" adds up to 19,800
                // seconds and becomes -19,800.
                zone = QTimeZone(sign * seconds);
                j = k;
            }
        }
        if (parenthesised) {
            if (!isPunct(j, u')')) return std::nullopt;
            ++j;
        }
        i = j;
        return zone;
    }

    std::optional<TimePart> time(size_t i) const {
        TimePart part;
        size_t next = 0;
        if (isKey(i, Key::noon) || isKey(i, Key::midnight)) {
            // Midnight is the start of the day it is written with.
            part.time = isKey(i, Key::noon) ? QTime(12, 0) : QTime(0, 0);
            next = i + 1;
        } else {
            const auto start = clockTime(i);
            if (!start) return std::nullopt;
            std::optional<ClockTime> end;
            if (isSpanSeparator(start->next)) {
                end = clockTime(start->next + 1, false);
                // A bare number after the dash is no end of a span: in "5pm - 3 people" it is
                // dropped, and the time is 5pm alone.
                if (end && !end->meridiem && !end->colon) end.reset();
            }
            // Something must show that the numbers are a time: am or pm, a colon at the start, or
            // an end with am or pm. "3-5pm" passes, while "3" and "3-5:30" do not.
            if (!start->meridiem && !start->colon && !(end && end->meridiem)) return std::nullopt;
            if (end) {
                const int endSeconds = secondsOf(*end, end->meridiem);
                // "3-5pm": the start borrows the end's half of the day, unless that puts it
                // after the end ("11-1pm" starts at 11 in the morning).
                std::optional<Key> startMeridiem = start->meridiem;
                if (!startMeridiem && !start->colon && end->meridiem) startMeridiem = end->meridiem;
                // A start with a colon borrows as well while it could be a 12-hour time:
                // "3:30-5pm" starts at 15:30, but "13:30-5pm" keeps its 13.
                if (!start->meridiem && start->colon && start->hour <= 12 && end->meridiem)
                    startMeridiem = end->meridiem;
                // An hour outside 1 to 12 is already a 24-hour one: "15-5pm" runs from 15:00 to
                // 17:00.
                if (startMeridiem && (start->hour < 1 || start->hour > 12)) startMeridiem.reset();
                int startSeconds = secondsOf(*start, startMeridiem);
                // "11-1pm" first gives a start of 23:00, later than the end at 13:00, so it is
                // read as 11:00 and lasts 7,200 seconds. A start with its own am or pm is never
                // changed.
                if (!start->meridiem && startMeridiem == Key::pm && startSeconds > endSeconds)
                    startSeconds = secondsOf(*start, Key::am);
                int duration = endSeconds - startSeconds;
                // The span runs past midnight: "10pm-2am" gives 7,200 - 79,200 = -72,000, and a
                // day added makes it 14,400 seconds, four hours. Equal ends count as a full day.
                if (duration <= 0) duration += 24 * 3600;
                part.time = QTime(0, 0).addSecs(startSeconds);
                part.duration = duration;
                next = end->next;
            } else {
                part.time = QTime(0, 0).addSecs(secondsOf(*start, start->meridiem));
                next = start->next;
            }
        }
        // zoneAt() moves `next` past a zone when there is one. It is read after the whole span, so
        // in "3-5pm PT" the zone also holds for the start.
        part.zone = zoneAt(next);
        part.next = next;
        return part;
    }

    DateDetector::Match matchOf(size_t first, size_t next, const std::optional<QDate>& day,
                                const std::optional<TimePart>& clock) const {
        DateDetector::Match match;
        // `next` is exclusive and must lie beyond `first`. The range covers the text between the
        // two tokens too, spaces included.
        match.range = TextRange{tokens_[first].start, tokens_[next - 1].end - tokens_[first].start};
        if (clock) {
            match.hasTime = true;
            match.hasZone = clock->zone.has_value();
            if (clock->duration) match.duration = std::chrono::seconds(*clock->duration);
        }
        // A day without a time is placed at noon, and hasTime, set above only with a clock, tells
        // it from a written "noon". No date is set for a DayPart without a day, and instant() may
        // also give none when the clock cannot hold it.
        if (day)
            match.date = DateDetector::instant(*day, clock ? clock->time : QTime(12, 0),
                                               clock && clock->zone ? *clock->zone : zone_);
        return match;
    }

    std::optional<std::pair<DateDetector::Match, size_t>> matchAt(size_t i) const {
        const Token& t = tokens_[i];
        if (t.kind != Token::word && t.kind != Token::number) return std::nullopt;
        if (t.kind == Token::word && t.wordInfo.key == Key::none) return std::nullopt;
        // The day goes first, or the number of "3 March at 5pm" would be tried as an hour. The
        // comma, "at" or "@" behind it joins the match only if a time follows; otherwise the match
        // ends with the day.
        if (const auto dayPart = day(i)) {
            size_t j = dayPart->next;
            if (isPunct(j, u',')) ++j;
            if (isKey(j, Key::at) || isPunct(j, u'@')) ++j;
            if (const auto clock = time(j))
                return std::pair{matchOf(i, clock->next, dayPart->day, clock), clock->next};
            return std::pair{matchOf(i, dayPart->next, dayPart->day, std::nullopt), dayPart->next};
        }
        if (const auto clock = time(i)) {
            size_t j = clock->next;
            if (isPunct(j, u',')) ++j;
            if (isKey(j, Key::on)) ++j;
            if (const auto dayPart = day(j))
                return std::pair{matchOf(i, dayPart->next, dayPart->day, clock), dayPart->next};
            // A time without a day is placed on today, even if it has already passed.
            return std::pair{matchOf(i, clock->next, today_, clock), clock->next};
        }
        return std::nullopt;
    }

    std::vector<Token> tokens_;
    // The day in the caller's zone, also used for a time that names another zone.
    QDate today_;
    QTimeZone zone_;
};

// QDateTime holds whole milliseconds, so anything finer is cut off here.
QDateTime dateTimeOf(Clock::WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(),
        QTimeZone::utc());
}

}  // namespace

QList<DateDetector::Match> DateDetector::matches(const QString& text, Clock::WallTime now,
                                                 const QTimeZone& zone) {
    // The zone is applied before the date is taken: at 23:00 UTC it is already the next day in
    // Tokyo.
    const QDate today = dateTimeOf(now).toTimeZone(zone).date();
    return Parser(text, today, zone).run();
}

std::optional<Clock::WallTime> DateDetector::instant(const QDate& day, const QTime& time,
                                                     const QTimeZone& zone) {
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime local(day, time, zone);
    if (local.isValid()) return wallTimeOf(local);
    // In a gap: read the wall time with the offset that held before the change.
    const QDateTime asUtc(day, time, QTimeZone::utc());
    // Asking one day earlier gives the offset from before the change. When New York skips from
    // 2:00 to 3:00, a written 2:30 is read with -5 hours as 7:30 UTC, which clocks there show as
    // 3:30.
    const int before = zone.offsetFromUtc(asUtc.addSecs(-86400));
    return wallTimeOf(asUtc.addSecs(-before));
}

// Moves by calendar days, not by steps of 24 hours: 9:00 stays 9:00 across a change to or from
// summer time, although 23 or 25 hours pass. A negative count goes back, and a wall time that
// falls into a gap is settled by instant().
std::optional<Clock::WallTime> DateDetector::addingDays(Clock::WallTime from, int days,
                                                        const QTimeZone& zone) {
    const QDateTime local = dateTimeOf(from).toTimeZone(zone);
    return instant(local.date().addDays(days), local.time(), zone);
}

}  // namespace vantel
