/*
 * Has a local model answer in four labelled lines and turns them into a reading. read() puts the
 * question under a time limit, keeps the part of the answer meant for reading and passes it to
 * parse(). Labels and stage names in the instructions must stay in step with what parse() looks
 * up.
 */
#include "Tracker/Recognition/LocalModelReader.h"

#include "LocalModel/LocalModelAnswer.h"
#include "Support/Deadline.h"
#include "Support/Text.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

namespace vantel {

namespace {

constexpr qsizetype fieldCharacters = 80;

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Empty lines vanish, so "\r\n" counts as one break in effect.
QStringList nonEmptyLines(const QString& text) {
    QStringList lines;
    QList<char32_t> current;
    auto flush = [&] {
        if (!current.isEmpty()) lines << Text::fromScalars(current);
        current.clear();
    };
    for (char32_t c : Text::scalars(text)) {
        if (isLineBreak(c))
            flush();
        else
            current << c;
    }
    flush();
    return lines;
}

// The pattern insists on padded digits, and the validity check then refuses days that do not
// exist, such as 30 February.
std::optional<Clock::WallTime> dayStart(const QString& value, const QTimeZone& zone) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!shape.match(value).hasMatch()) return std::nullopt;
    const QDate day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) return std::nullopt;
    return wallTimeOf(day.startOfDay(zone));
}

}  // namespace

// parse() treats "none" and "unknown" as no value, so other words for a missing answer would end
// up as a company or role.
const QString LocalModelReader::instructions = QStringLiteral(
    "You read one email about a job or internship application and answer only from what it says. Never "
    "guess. "
    "Reply with exactly four lines and nothing else:\n"
    "company: <the hiring company's name, or none>\n"
    "role: <the role or position, or none>\n"
    "stage: <one of applied, assessment, interview, offer, rejected, unknown>\n"
    "deadline: <a deadline the email asks for, as YYYY-MM-DD, or none>");

LocalModelReader::LocalModelReader(LocalModelAsking ask, Timers* timers, QTimeZone zone)
    : ask_(std::move(ask)), timers_(timers), zone_(std::move(zone)) {}

QString LocalModelReader::prompt(const EmailText& email) {
    return LocalModelClient::emailPrompt(email.subject, email.senderLine, email.body);
}

// The prompt is built before the first suspension, so the email reference is not needed while the
// model works.
QCoro::Task<std::optional<SmartReading>> LocalModelReader::read(const EmailText& email) {
    // Copied: the reader may be gone before a late answer arrives.
    auto operation = [ask = ask_, question = prompt(email),
                      zone = zone_](std::stop_token stop) -> QCoro::Task<std::optional<SmartReading>> {
        const std::optional<QString> answer = co_await ask(instructions, question, std::move(stop));
        if (!answer) co_return std::nullopt;
        // Reasoning with no answer after it is no answer.
        const std::optional<QString> read = LocalModelAnswer::forReading(*answer);
        if (!read) co_return std::nullopt;
        co_return parse(*read, zone);
    };
    Timers& timers = timers_ ? *timers_ : Timers::system();
    co_return co_await Deadline::run(timeLimitSeconds, std::move(operation), timers);
}

// Accepts lines in any order and ignores unknown labels. If a label repeats, the last usable value
// wins, and a later "none" does not erase an earlier value.
SmartReading LocalModelReader::parse(const QString& answer, const QTimeZone& zone) {
    QHash<QString, QString> values;
    for (const QString& line : nonEmptyLines(answer)) {
        // Leading colons are skipped, so "::role: Analyst" still has the label "role".
        qsizetype start = 0;
        while (start < line.size() && line[start] == QLatin1Char(':')) ++start;
        // Splits at the first colon after the label only, so "role: Analyst: Data" keeps "Analyst:
        // Data".
        const qsizetype colon = line.indexOf(QLatin1Char(':'), start);
        if (colon < 0) continue;
        const QString key = Text::trimmed(line.mid(start, colon - start), Text::isSpaceOrTab);
        const QString value =
            Text::trimmed(Text::fromOutside(line.mid(colon + 1), Text::Outside::line), Text::isSpaceOrTab);
        const QString lower = Text::lowercased(value);
        if (value.isEmpty() || lower == QLatin1String("none") || lower == QLatin1String("unknown")) continue;
        values.insert(Text::lowercased(key), value);
    }
    SmartReading reading;
    if (values.contains(QStringLiteral("company")))
        reading.company = Text::characterPrefix(values.value(QStringLiteral("company")), fieldCharacters);
    if (values.contains(QStringLiteral("role")))
        reading.role = Text::characterPrefix(values.value(QStringLiteral("role")), fieldCharacters);
    if (values.contains(QStringLiteral("stage"))) {
        // An unrecognised stage leaves the field empty. "saved" is refused because it is not among
        // the stages the model was offered.
        const auto stage = applicationStageFromRaw(Text::lowercased(values.value(QStringLiteral("stage"))));
        if (stage && *stage != ApplicationStage::saved) reading.stage = stage;
    }
    // The deadline becomes the start of that day in the zone; a malformed date leaves it empty
    // without spoiling the other fields.
    if (values.contains(QStringLiteral("deadline")))
        reading.deadline = dayStart(values.value(QStringLiteral("deadline")), zone);
    return reading;
}

}  // namespace vantel
