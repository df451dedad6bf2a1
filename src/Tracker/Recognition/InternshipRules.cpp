/*
 * Judges an email by its sender's domain and by fixed phrases and patterns in its subject and
 * shortened body. The stage underlies most of this: a rejection is sought in both texts first,
 * then the subject is asked before the body. isApplication() weighs that stage against words that
 * speak for or against a job. role(), deadline() and asks() do not repeat that judgement, so they
 * can return something for unrelated mail, and callers need isApplication() first. The compiled
 * patterns are shared by all calls.
 */
#include "Tracker/Recognition/InternshipRules.h"

#include "Notes/Threads/CompanyDetector.h"
#include "Support/DateDetector.h"
#include "Support/IcuText.h"
#include "Support/Text.h"
#include "Support/TextRegex.h"

#include <QDateTime>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace vantel {

namespace {

// The role patterns must keep the role's words in their first group, as role() reads no other.
// Their order in each list is the order of preference.
struct Patterns {
    TextRegex rejected{QStringLiteral(
        R"((?i)\b(?:we regret to inform|regret to inform you|(?:are|is|will) not (?:be )?moving forward|not to move forward|(?:proceed|move forward|moving forward|continue|go) with other (?:candidates|applicants)|pursue other candidates|won't be proceeding|not be proceeding|will not be advancing|not be advancing|no longer under consideration|decided not to (?:move|proceed|advance|offer|extend)|(?:unable|not able) to offer you|(?:cannot|can't|can not) offer you|(?:you|you've|you have) (?:were|been|was) not selected|have not been selected|were not selected for|position has been filled|role has been filled|(?:go|going|gone) (?:in )?a different direction)\b)")};
    TextRegex offer{QStringLiteral(
        R"((?i)\b(?:offer of employment|offer letter|extend(?:ing)? (?:you )?(?:an|the|this) offer|(?:pleased|happy|excited|delighted|thrilled|(?:would|'d) like) to offer you|your offer from|(?:formal|written|internship) offer)\b)")};
    // Case matters here: only the capitals count, so this has to be matched against the original
    // text and not the lowered one.
    TextRegex oaWord{QStringLiteral(R"(\bOA\b)")};
    TextRegex notAJob{QStringLiteral(
        R"((?i)\b(?:apartment|apartments|lease|leasing|rental application|tenant|landlord|mortgage|loan|credit card|card application|credit limit|bank account|visa application|passport|admission|admissions|enrollment|enrolment|scholarship|financial aid|fafsa|grant application|tuition|financing|housing|dorm|residence hall|registration|volunteer|volunteering|podcast|press inquiry|media inquiry)\b)")};
    TextRegex jobWord{QStringLiteral(
        R"((?i)\b(?:position|role|job|opening|candidate|candidacy|career|careers|hiring|recruiter|recruiting|recruitment|talent acquisition|hiring manager|employment)\b)")};
    // Leaves out "university" and "student", which roleWord accepts. This pattern can outweigh
    // notAJob words in a body, and those two words are just as common in mail about admission or
    // housing.
    TextRegex strongRole{
        QStringLiteral(R"((?i)\b(?:intern|internship|co-op|coop|new grad|summer 20\d\d)\b)")};
    TextRegex summer{QStringLiteral(R"((?i)\bsummer 20\d\d\b)")};
    TextRegex roleWord{
        QStringLiteral(R"((?i)\b(?:intern|internship|co-op|coop|new grad|university|student)\b)")};

    std::vector<TextRegex> internPatterns;
    std::vector<TextRegex> jobPatterns;

    TextRegex within{QStringLiteral(R"((?i)\bwithin (\d{1,3}) (day|days|hour|hours)\b)")};
    TextRegex strongCue{QStringLiteral(
        R"((?i)\b(?:due|deadline|expires?|no later than|complete|submit|respond|reply|finish)\b)")};
    // Anchored to the end of the lead-in, so the cue must stand right before the date: "by Friday"
    // and "before the end of Friday" pass, "by email on Friday" does not.
    TextRegex directCue{QStringLiteral(R"((?i)\b(?:by|before)\s+(?:the\s+)?(?:end of\s+)?$)")};
    // Marks a date as the closing day for applicants in general, which deadline() then ignores
    // even though "deadline" is a cue too.
    TextRegex notYours{
        QStringLiteral(R"((?i)\b(?:deadline for applications|application deadline|applications close)\b)")};
    TextRegex confirm{QStringLiteral(R"((?i)confirm (your )?(attendance|availability))")};

    Patterns() {
        const QString w = QStringLiteral(R"([A-Za-z][\w&/+.\-]*)");
        // Joins head and tail around one to six words. The head opens the capturing group and the
        // tail closes it, so the two must stay balanced. "for the Software Engineering Intern"
        // captures "Software Engineering".
        const auto built = [&](const QString& head, const QString& tail) {
            return TextRegex(head + w + QStringLiteral(R"(\s+){0,5}?)") + w + tail);
        };
        internPatterns.push_back(built(QStringLiteral(R"((?i)\bfor (?:the )?((?:)"),
                                       QStringLiteral(R"()\s+(?:intern|internship|co-op)\b)")));
        // Without a preposition to lean on, this one is case-sensitive and needs capitalised words
        // plus a separator after "Intern": "Acme: Data Science Intern - Summer" captures "Data
        // Science".
        internPatterns.emplace_back(
            QStringLiteral(u"(?:^|[:\\-\u2013|]\\s*)((?:[A-Z][\\w&/+.\\-]*\\s+){0,5}[A-Z][\\w&/"
                           u"+.\\-]*)\\s+(?:Intern|Internship)\\s*(?:-|\u2013|,|:)"));
        // The same for a title that ends the text after a bar, as in "Acme | Data Science Intern".
        internPatterns.emplace_back(QStringLiteral(
            R"(\|\s*((?:[A-Z][\w&/+.\-]*\s+){0,5}[A-Z][\w&/+.\-]*)\s+(?:Intern|Internship)\s*$)"));
        internPatterns.push_back(built(QStringLiteral(R"((?i)\brole of (?:an? )?((?:)"),
                                       QStringLiteral(R"()\s+(?:intern|internship)\b)")));
        internPatterns.push_back(built(QStringLiteral(R"((?i)\b(?:as|for) (?:a|an) ((?:)"),
                                       QStringLiteral(R"()\s+(?:intern|internship)\b)")));
        jobPatterns.emplace_back(
            QStringLiteral(R"((?i)\bposition:\s*((?:[A-Za-z][\w&/+.\-]*\s+){0,5}[A-Za-z][\w&/+.\-]*))"));
        jobPatterns.push_back(built(QStringLiteral(R"((?i)\b(?:for|in|the) ((?:)"),
                                    QStringLiteral(R"()\s+(?:position|role|opening|job)\b)")));
    }
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// Entries in this and the following lists must be lower case, because they are sought in lowered
// text.
const QStringList interviewPhrases{"interview", "phone screen", "schedule a call", "superday",
                                   "onsite",    "final round",  "next round"};
const QStringList assessmentPhrases{"online assessment", "coding assessment",    "assessment invitation",
                                    "hackerrank",        "codesignal",           "codility",
                                    "take-home",         "technical assessment", "complete the assessment"};
const QStringList appliedPhrases{"thank you for applying",
                                 "thanks for applying",
                                 "application received",
                                 "we received your application",
                                 "we have received your application",
                                 "application has been submitted",
                                 "your application to",
                                 "application confirmation",
                                 "reviewing your application",
                                 "review your application"};
const QStringList subjectCueWords{"application", "applying",   "applied",  "candidacy", "interview",
                                  "assessment",  "intern",     "offer",    "position",  "recruit",
                                  "hiring",      "next steps", "your role"};
// Narrower than subjectCueWords: in the board's mail a subject with just "hiring" or "position" is
// not enough.
const QStringList boardSubjectWords{"application", "applying", "applied", "offer"};
const QStringList subjectStageWords{"application", "assessment", "interview"};
const QStringList schedulingPhrases{"schedule",        "availability", "select a time",
                                    "selected a time", "pick a time",  "choose a time",
                                    "interview time",  "calendly",     "book a time"};
const QStringList documentPhrases{"transcript", "resume",     "r\u00e9sum\u00e9",
                                  "portfolio",  "references", "documents"};
// normalise() throws away everything up to the last of these words in a captured role.
const QSet<QString> stopWords{"for",      "the",      "to",   "at",       "applying",    "your",  "our",
                              "of",       "with",     "a",    "an",       "in",          "as",    "on",
                              "and",      "you",      "we",   "received", "application", "thank", "thanks",
                              "position", "interest", "this", "open",     "role",        "job"};
const QStringList trailingInternWords{"intern", "internship", "co-op"};

// A substring test without word boundaries, so "interview" is also found in "interviews". The
// caller must pass text that is already lowered.
bool hasPhraseLowered(const QStringList& phrases, const QString& lowered) {
    for (const QString& phrase : phrases)
        if (lowered.contains(phrase)) return true;
    return false;
}

bool has(const QStringList& phrases, const QString& text) {
    return hasPhraseLowered(phrases, Text::lowercased(text));
}

bool matches(const TextRegex& regex, const QString& text) {
    return regex.containsMatch(text);
}

// The order settles mixed mail, most advanced stage first: "pleased to offer you" wins over a
// mention of the past interview, and an interview wins over an assessment. Rejection is not looked
// for here; stageOfViews() does that beforehand.
std::optional<ApplicationStage> stageIn(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const Patterns& p = patterns();
    if (matches(p.offer, text)) return ApplicationStage::offer;
    const QString lowered = Text::lowercased(text);
    if (hasPhraseLowered(interviewPhrases, lowered)) return ApplicationStage::interview;
    if (hasPhraseLowered(assessmentPhrases, lowered)) return ApplicationStage::assessment;
    if (matches(p.oaWord, text)) return ApplicationStage::assessment;
    if (hasPhraseLowered(appliedPhrases, lowered)) return ApplicationStage::applied;
    return std::nullopt;
}

// A rejection in either text wins. The subject "Your application to Acme" alone would read as
// applied, while the body below it may say "we regret to inform you". Otherwise the body counts
// only when the subject shows no stage.
std::optional<ApplicationStage> stageOfViews(const QString& subject, const QString& body) {
    const Patterns& p = patterns();
    if (matches(p.rejected, subject) || matches(p.rejected, body)) return ApplicationStage::rejected;
    if (auto found = stageIn(subject)) return found;
    return stageIn(body);
}

// Cuts after a number of grapheme clusters, so an accented letter or a joined emoji is not split
// in the middle.
QString characterCut(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;  // no more units than characters
    // A break iterator carries its text and position, so threads cannot share one; each keeps its
    // own and saves creating it anew on each call.
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    const icu::UnicodeString alias = icuAlias(text);
    breaks->setText(alias);
    const int32_t end = breaks->next(static_cast<int32_t>(limit));
    // The iterator outlives this call and keeps a reference to the text it was given, so it is
    // moved off alias before alias goes out of scope.
    breaks->setText(icu::UnicodeString());
    // DONE means the text has fewer characters than the limit although it has more code units; it
    // is then returned whole.
    return end == icu::BreakIterator::DONE ? text : text.left(end);
}

QString upper(const QString& text) {
    icu::UnicodeString copy(icuAlias(text));
    copy.toUpper(icu::Locale::getRoot());
    return fromIcu(copy);
}

QString lower(const QString& text) {
    return Text::lowercased(text);
}

// Unlike combinedText(), adds no newline when the subject is missing, so an email without subject
// and body gives an empty string and deadline() can stop early.
QString joinedWithSubject(const EmailText& email, const QString& body) {
    return email.subject ? *email.subject + QLatin1Char('\n') + body : body;
}

QDateTime dateTimeOf(Clock::WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(),
        QTimeZone::utc());
}

}  // namespace

const QSet<QString>& InternshipRules::bulkSenders() {
    static const QSet<QString> domains{"glassdoor.com",     "ziprecruiter.com",  "monster.com",
                                       "joinhandshake.com", "wellfound.com",     "simplyhired.com",
                                       "dice.com",          "careerbuilder.com", "builtin.com"};
    return domains;
}

const QString& InternshipRules::boardDomain() {
    static const QString domain = QStringLiteral("linkedin.com");
    return domain;
}

QString InternshipRules::subjectText(const EmailText& email) {
    return email.subject.value_or(QString());
}

QString InternshipRules::bodyText(const EmailText& email) {
    return email.body ? characterCut(*email.body, bodyLimit) : QString();
}

QString InternshipRules::combinedText(const EmailText& email) {
    return subjectText(email) + QLatin1Char('\n') + bodyText(email);
}

// Takes what follows the last "@", so one in the display name does no harm, and trims a closing
// bracket: "@Mail.Example.com>" gives "mail.example.com". With nothing after the "@" the result is
// an empty string, not none.
std::optional<QString> InternshipRules::senderHost(const std::optional<QString>& senderLine) {
    if (!senderLine) return std::nullopt;
    const qsizetype at = senderLine->lastIndexOf(QLatin1Char('@'));
    if (at < 0) return std::nullopt;
    QString rest = senderLine->mid(at + 1);
    qsizetype from = 0;
    qsizetype to = rest.size();
    const auto trim = [](QChar c) { return c == QLatin1Char('>') || c.isSpace(); };
    while (from < to && trim(rest.at(from))) ++from;
    while (to > from && trim(rest.at(to - 1))) --to;
    return lower(rest.mid(from, to - from));
}

std::optional<ApplicationStage> InternshipRules::stage(const EmailText& email) {
    return stageOfViews(subjectText(email), bodyText(email));
}

// A first sieve that looks at sender and subject only. It can differ from isApplication() both
// ways: a subject with "offer" passes here whatever the body says, and a stage named only in the
// body goes unseen.
bool InternshipRules::mightBeApplication(const EmailText& email) {
    const QString subject = subjectText(email);
    if (const auto host = senderHost(email.senderLine)) {
        const QString domain = CompanyDetector::registrableDomain(*host);
        if (bulkSenders().contains(domain) || domain.endsWith(QLatin1String(".edu"))) return false;
        if (domain == boardDomain()) return has(boardSubjectWords, subject);
    }
    // Catches stage phrases the cue words lack, such as "superday" or "phone screen".
    if (stageOfViews(subject, QString())) return true;
    return has(subjectCueWords, subject);
}

bool InternshipRules::isApplication(const EmailText& email) {
    const Patterns& p = patterns();
    const QString subject = subjectText(email);
    const QString body = bodyText(email);
    const QString combined = subject + QLatin1Char('\n') + body;
    const auto host = senderHost(email.senderLine);
    QString domain;
    if (host) {
        domain = CompanyDetector::registrableDomain(*host);
        if (bulkSenders().contains(domain) || domain.endsWith(QLatin1String(".edu"))) return false;
        // Board mail is settled here, without the later word tests. An interview or assessment
        // stage does not count, only applied, offer or rejected.
        if (domain == boardDomain()) {
            const auto found = stageOfViews(subject, body);
            return found == ApplicationStage::applied || found == ApplicationStage::offer ||
                   found == ApplicationStage::rejected;
        }
    }
    const auto found = stageOfViews(subject, body);
    const bool hiringSender = host && (CompanyDetector::hiringSystems().contains(domain) ||
                                       CompanyDetector::hiringSystems().contains(*host));
    // Words from other fields, such as "lease" or "tuition", veto the email unless a hiring system
    // sent it. In the subject the veto is final. In the body it yields to an offer, an internship
    // word anywhere or a job word in the subject: "tuition" is harmless below "Analyst position"
    // but not below "Next steps".
    if (!hiringSender) {
        if (matches(p.notAJob, subject)) return false;
        if (!(found == ApplicationStage::offer || matches(p.strongRole, combined) ||
              matches(p.jobWord, subject)) &&
            matches(p.notAJob, body))
            return false;
    }
    // With a student or internship word anywhere, a stage alone is enough; without one, more proof
    // is asked for below.
    const bool early = matches(p.summer, combined) || matches(p.roleWord, combined);
    if (early) {
        if (found) return true;
    } else if (found) {
        if (hiringSender) return true;
        // The sender line counts too, so a display name such as "Acme Recruiting" can supply the
        // job word.
        if (!matches(p.jobWord, combined + QLatin1Char('\n') + email.senderLine.value_or(QString())))
            return false;
        // "onsite" or "final round" also give the interview stage, but outside internship mail
        // they need the word "interview" itself beside them.
        if (found == ApplicationStage::interview) return lower(combined).contains(QLatin1String("interview"));
        return true;
    }
    // With no stage found, the subject must hold both kinds of word: "Internship application"
    // passes, "Internship news" does not.
    if (matches(p.summer, subject) || matches(p.roleWord, subject)) return has(subjectStageWords, subject);
    return false;
}

// Tidies a captured role: "applying to our ML research" with intern set loses all up to "our",
// keeps "ML" and becomes "ML Research Intern".
std::optional<QString> InternshipRules::normalise(const QString& captured, bool intern) {
    QStringList words = Text::whitespaceSeparatedPieces(captured);
    // Runs from the end, so the last stop word decides and one cut removes all earlier ones too.
    for (qsizetype k = words.size() - 1; k >= 0; --k) {
        if (stopWords.contains(lower(words.at(k)))) {
            words = words.mid(k + 1);
            break;
        }
    }
    // The suffix is added again below; without this "data intern" would end in "Intern Intern".
    if (intern)
        while (!words.isEmpty() && trailingInternWords.contains(lower(words.last()))) words.removeLast();
    // Nothing is left when the capture ended in a stop word. The caller then tries its next
    // pattern.
    if (words.isEmpty() || words.size() > 6) return std::nullopt;
    for (QString& word : words) {
        // Words in capitals are taken as abbreviations and keep their form; others get one capital
        // and the rest in lower case.
        if (word == upper(word) && Text::characterCount(word) >= 2) continue;
        const QList<qsizetype> bounds = Text::characterBoundaries(word);
        const qsizetype first = bounds.size() > 1 ? bounds.at(1) : word.size();
        word = upper(word.left(first)) + lower(word.mid(first));
    }
    QString role = words.join(QLatin1Char(' '));
    if (intern) role += QStringLiteral(" Intern");
    return role;
}

// Both pattern lists are tried on the subject before the body is looked at, so an ordinary job
// title in the subject beats an internship in the body. Only a pattern's first match is used; if
// normalise() refuses it, the next pattern follows.
std::optional<QString> InternshipRules::role(const EmailText& email) {
    const Patterns& p = patterns();
    for (const QString& text : {subjectText(email), bodyText(email)}) {
        if (text.isEmpty()) continue;
        const auto tryPatterns = [&](const std::vector<TextRegex>& list,
                                     bool intern) -> std::optional<QString> {
            for (const TextRegex& pattern : list) {
                const auto match = pattern.firstMatch(text);
                if (!match || match->groups.isEmpty() || !match->groups.first()) continue;
                const TextRange range = *match->groups.first();
                if (auto role = normalise(text.mid(range.location, range.length), intern)) return role;
            }
            return std::nullopt;
        };
        if (auto found = tryPatterns(p.internPatterns, true)) return found;
        if (auto found = tryPatterns(p.jobPatterns, false)) return found;
    }
    return std::nullopt;
}

// Gathers dates from "within N days" phrases and from the date detector, then returns the earliest
// that is not before today in the given zone. None means that no date qualified.
std::optional<Clock::WallTime> InternshipRules::deadline(const EmailText& email, Clock::WallTime now,
                                                         const QTimeZone& zone) {
    const QString text = joinedWithSubject(email, bodyText(email));
    if (text.isEmpty()) return std::nullopt;
    const Patterns& p = patterns();
    // Compared by shifting now, never by subtracting a date that may lie at the clock's far end.
    const auto dayBefore = wallTimeAdding(now, -std::chrono::seconds(86400));
    // Words such as "Friday" are resolved against now and not against the email's date, so they
    // are trusted only in mail less than a day old or without a date.
    const bool recent = !email.date || !dayBefore || *email.date > *dayBefore;
    std::vector<Clock::WallTime> candidates;
    for (const TextMatch& match : p.within.allMatches(text)) {
        const TextRange numberRange = *match.groups.at(0);
        const QString digits = text.mid(numberRange.location, numberRange.length);
        int number = 0;
        bool readable = true;
        // Only ASCII digits are converted, and a match with others is skipped. The pattern allows
        // three digits, so the number stays at 999 or below.
        for (QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                readable = false;
            else
                number = number * 10 + (c.unicode() - '0');
        }
        if (!readable) continue;
        const TextRange unitRange = *match.groups.at(1);
        const bool days =
            lower(text.mid(unitRange.location, unitRange.length)).startsWith(QLatin1String("day"));
        // The span runs from when the email was written: "within 48 hours" in mail sent Monday at
        // 9:00 gives Wednesday at 9:00, whenever it is read.
        const Clock::WallTime base = email.date.value_or(now);
        const auto candidate = days ? DateDetector::addingDays(base, number, zone)
                                    : wallTimeAdding(base, std::chrono::hours(number));
        if (candidate) candidates.push_back(*candidate);
    }
    for (const DateDetector::Match& match : DateDetector::matches(text, now, zone)) {
        if (!match.date) continue;
        // Looks back at most 40 code units for a cue and stops at the start of the text.
        const qsizetype from = std::max<qsizetype>(0, match.range.location - 40);
        const QString leadIn = text.mid(from, match.range.location - from);
        // A bare date is no deadline. "Submit the form on 3 May" has a strong cue and "by 3 May" a
        // direct one; "we met on 3 May" has neither.
        if (!matches(p.strongCue, leadIn) && !matches(p.directCue, leadIn)) continue;
        if (matches(p.notYours, leadIn)) continue;
        bool numeric = false;
        for (char32_t c : Text::scalars(text.mid(match.range.location, match.range.length)))
            if (QChar::isNumber(c)) numeric = true;
        // A date with a digit, such as "3 May", is accepted from older mail as well; one in words
        // alone needs recent mail.
        if (numeric || recent) candidates.push_back(*match.date);
    }
    // Compared with the start of the day rather than with now, so a deadline that passed this
    // morning is still reported until midnight in the zone.
    const QDate today = dateTimeOf(now).toTimeZone(zone).date();
    // Today began before the clock's first instant only on the clock's first day.
    const Clock::WallTime startOfToday = wallTimeOf(today.startOfDay(zone)).value_or(Clock::WallTime::min());
    std::optional<Clock::WallTime> earliest;
    for (const Clock::WallTime& candidate : candidates)
        if (candidate >= startOfToday && (!earliest || candidate < *earliest)) earliest = candidate;
    return earliest;
}

// The order is the priority, since only the first three are kept. An offer that also asks for
// availability, references and a confirmed attendance yields four, and the confirmation is
// dropped.
QStringList InternshipRules::asks(const EmailText& email, std::optional<ApplicationStage> stage) {
    const QString text = joinedWithSubject(email, bodyText(email));
    const QString lowered = lower(text);
    QStringList found;
    if (stage == ApplicationStage::assessment || hasPhraseLowered(assessmentPhrases, lowered))
        found << QStringLiteral("Complete the online assessment");
    if (hasPhraseLowered(schedulingPhrases, lowered)) found << QStringLiteral("Pick an interview time");
    if (hasPhraseLowered(documentPhrases, lowered)) found << QStringLiteral("Send documents");
    if (stage == ApplicationStage::offer) found << QStringLiteral("Reply to the offer");
    if (matches(patterns().confirm, text)) found << QStringLiteral("Confirm your attendance");
    return found.mid(0, 3);
}

}  // namespace vantel
