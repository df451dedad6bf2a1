/*
 * Works out the company behind an email and the key its thread goes by. company() parses the
 * sender line, reduces the host to its registrable domain and looks that up in the fixed tables,
 * which settles every sender except a hiring system. For those it walks from the most direct
 * source to the vaguest, running the same patterns over the subject and then the body, and turns
 * down any candidate that is itself a hiring system's name.
 */
#include "Notes/Threads/CompanyDetector.h"

#include "Notes/Threads/RuleOrganisationTagger.h"
#include "Support/MailAddressList.h"
#include "Support/Text.h"

namespace vantel {

namespace {

bool isSpaceOrTab(char32_t c) {
    return Text::isSpaceOrTab(c);
}

QString trimmedWhitespace(const QString& text) {
    return Text::trimmed(text, isSpaceOrTab);
}

// Removes every leading and trailing character that is one of `characters`.
QString trimmedOf(const QString& text, const QString& characters) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && characters.contains(text.at(from))) ++from;
    while (to > from && characters.contains(text.at(to - 1))) --to;
    return text.mid(from, to - from);
}

QStringList labelsOf(const QString& text) {
    return text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

}  // namespace

const QSet<QString>& CompanyDetector::hiringSystems() {
    static const QSet<QString> domains{
        QStringLiteral("greenhouse.io"),
        QStringLiteral("greenhouse-mail.io"),
        QStringLiteral("lever.co"),
        QStringLiteral("myworkday.com"),
        QStringLiteral("myworkdayjobs.com"),
        QStringLiteral("ashbyhq.com"),
        QStringLiteral("smartrecruiters.com"),
        QStringLiteral("icims.com"),
        QStringLiteral("jobvite.com"),
        QStringLiteral("workablemail.com"),
        QStringLiteral("workable.com"),
        QStringLiteral("successfactors.com"),
        QStringLiteral("taleo.net"),
        QStringLiteral("bamboohr.com"),
        QStringLiteral("breezy.hr"),
        QStringLiteral("recruitee.com"),
        QStringLiteral("rippling.com"),
        QStringLiteral("jazzhr.com"),
        QStringLiteral("indeed.com"),
        QStringLiteral("hackerrank.com"),
        QStringLiteral("hackerrankforwork.com"),
        QStringLiteral("codesignal.com"),
        QStringLiteral("codility.com"),
        QStringLiteral("hirevue.com"),
        QStringLiteral("modernhire.com"),
    };
    return domains;
}

const QSet<QString>& CompanyDetector::hiringSystemNames() {
    // First labels are derived from the domains: "greenhouse.io" gives "greenhouse". The extra
    // names are ones this misses, as "myworkday.com" gives "myworkday" and "ashbyhq.com" gives
    // "ashbyhq". Names are compared whole, so "indeed apply" needs its own entry.
    static const QSet<QString> names = [] {
        QSet<QString> built;
        for (const QString& domain : hiringSystems()) built.insert(domain.section(QLatin1Char('.'), 0, 0));
        built.insert(QStringLiteral("workday"));
        built.insert(QStringLiteral("ashby"));
        built.insert(QStringLiteral("indeed apply"));
        return built;
    }();
    return names;
}

const QSet<QString>& CompanyDetector::freeMail() {
    static const QSet<QString> domains{
        QStringLiteral("gmail.com"),    QStringLiteral("googlemail.com"), QStringLiteral("outlook.com"),
        QStringLiteral("hotmail.com"),  QStringLiteral("live.com"),       QStringLiteral("msn.com"),
        QStringLiteral("yahoo.com"),    QStringLiteral("ymail.com"),      QStringLiteral("icloud.com"),
        QStringLiteral("me.com"),       QStringLiteral("mac.com"),        QStringLiteral("aol.com"),
        QStringLiteral("proton.me"),    QStringLiteral("protonmail.com"), QStringLiteral("pm.me"),
        QStringLiteral("gmx.com"),      QStringLiteral("gmx.net"),        QStringLiteral("yandex.com"),
        QStringLiteral("zohomail.com"), QStringLiteral("fastmail.com"),   QStringLiteral("hey.com"),
    };
    return domains;
}

const QSet<QString>& CompanyDetector::secondLevel() {
    static const QSet<QString> labels{QStringLiteral("co"),  QStringLiteral("com"), QStringLiteral("ac"),
                                      QStringLiteral("org"), QStringLiteral("net"), QStringLiteral("gov"),
                                      QStringLiteral("edu")};
    return labels;
}

// A phrase must stand before its own last word: "Acme University Recruiting" becomes "Acme", but
// with "recruiting" tried first "University" would be left behind, as no entry removes it.
const QStringList& CompanyDetector::nameSuffixes() {
    static const QStringList suffixes{
        QStringLiteral("university recruiting"),
        QStringLiteral("talent acquisition"),
        QStringLiteral("hiring team"),
        QStringLiteral("recruiting"),
        QStringLiteral("recruitment"),
        QStringLiteral("careers"),
        QStringLiteral("talent"),
        QStringLiteral("hiring"),
        QStringLiteral("team"),
        QStringLiteral("jobs"),
    };
    return suffixes;
}

// Dropped from the front of a match, since the patterns accept any capitalised word: "Your Acme
// Application" captures "Your Acme" and yields "Acme".
const QSet<QString>& CompanyDetector::notACompany() {
    static const QSet<QString> words{
        QStringLiteral("your"),    QStringLiteral("our"),       QStringLiteral("the"),
        QStringLiteral("my"),      QStringLiteral("thank"),     QStringLiteral("thanks"),
        QStringLiteral("new"),     QStringLiteral("job"),       QStringLiteral("internship"),
        QStringLiteral("intern"),  QStringLiteral("online"),    QStringLiteral("summer"),
        QStringLiteral("program"), QStringLiteral("programme"), QStringLiteral("update"),
        QStringLiteral("an"),      QStringLiteral("a"),
    };
    return words;
}

// The first capture group holds the candidate, one to four capitalised words, and
// nameFromSubject() reads no other, so a new pattern must capture the name first. The loosest
// wording, a bare "from", comes last because the first usable capture wins.
const QStringList& CompanyDetector::subjectPatternTexts() {
    static const QStringList patterns{
        QStringLiteral(
            R"((?:applying|application|applied) (?:to|at|for a role at|with) ((?:[A-Z][\w&.'-]*\s?){1,4}))"),
        QStringLiteral(
            R"((?:position|role|team|opportunity|[Pp]rogram|[Pp]rogramme|[Ii]nternship|[Ii]nternships) (?:at|with) ((?:[A-Z][\w&.'-]*\s?){1,4}))"),
        QStringLiteral(R"(on behalf of ((?:[A-Z][\w&.'-]*\s?){1,4}))"),
        QStringLiteral(R"(interest in ((?:[A-Z][\w&.'-]*\s?){1,4}))"),
        QStringLiteral(R"(((?:[A-Z][\w&.'-]*\s?){1,4}) [Aa]pplication)"),
        QStringLiteral(R"(from ((?:[A-Z][\w&.'-]*\s?){1,4}))"),
    };
    return patterns;
}

const std::vector<std::optional<TextRegex>>& CompanyDetector::subjectPatterns() {
    static const std::vector<std::optional<TextRegex>> compiled = [] {
        std::vector<std::optional<TextRegex>> built;
        for (const QString& pattern : subjectPatternTexts()) {
            try {
                built.emplace_back(TextRegex(pattern));
            } catch (const std::invalid_argument&) {
                // An empty slot takes the failed pattern's place, so the others still run and
                // positions match subjectPatternTexts().
                built.emplace_back(std::nullopt);
            }
        }
        return built;
    }();
    return compiled;
}

const OrganisationTagging& CompanyDetector::defaultTagger() {
    return RuleOrganisationTagger::shared();
}

bool CompanyDetector::isHiringSystemName(const QString& candidate) {
    return hiringSystemNames().contains(trimmedWhitespace(Text::lowercased(candidate)));
}

// Lower-casing the key puts "ACME" and "Acme" in one thread while the name keeps its written case;
// the "name:" prefix keeps such keys apart from domain keys.
CompanyIdentity CompanyDetector::named(const QString& name) {
    return CompanyIdentity{QStringLiteral("name:") + Text::lowercased(name), name, std::nullopt};
}

std::optional<CompanyIdentity> CompanyDetector::company(const std::optional<QString>& senderLine,
                                                        const std::optional<QString>& subject,
                                                        const std::optional<QString>& body,
                                                        const OrganisationTagging& tagger) {
    if (!senderLine) return std::nullopt;
    const std::optional<Sender> sender = parse(*senderLine);
    if (!sender) return std::nullopt;
    const QString registrable = registrableDomain(sender->domain);
    // A personal mailbox has no company, whatever the subject says.
    if (freeMail().contains(registrable)) return std::nullopt;
    // Any other domain is the company itself: "jobs.acme.co.uk" gives the key "acme.co.uk" and the
    // name "Acme", and neither the subject nor the body is read.
    if (!hiringSystems().contains(registrable) && !hiringSystems().contains(sender->domain))
        return CompanyIdentity{registrable, displayName(registrable), registrable};

    // Sent by a hiring system for some company: the first usable name wins.
    const auto accepted = [](const std::optional<QString>& candidate) {
        return candidate && !isHiringSystemName(*candidate);
    };
    // Each step overwrites the previous candidate, even with none, so a refused name cannot slip
    // through to the end. A display name of "Greenhouse" is refused and the subject is searched
    // next.
    std::optional<QString> name = nameFromDisplay(sender->displayName);
    if (!accepted(name)) name = nameFromSubject(subject);
    if (!accepted(name)) name = nameFromSubject(body);
    // organisation() returns just the first tagged name; if that one is a hiring system's, the
    // answer is none and later names in the body are not tried.
    if (!accepted(name)) name = organisation(body, tagger);
    if (!accepted(name)) return std::nullopt;
    return named(*name);
}

std::optional<CompanyDetector::Sender> CompanyDetector::parse(const QString& senderLine) {
    const std::optional<MailAddressList::Mailbox> mailbox = MailAddressList::first(senderLine);
    if (!mailbox) return std::nullopt;
    const QStringList pieces = mailbox->address.split(QLatin1Char('@'), Qt::KeepEmptyParts);
    if (pieces.size() != 2 || pieces.front().isEmpty()) return std::nullopt;
    const QString domain = trimmedWhitespace(pieces.back());
    // Without this check a bare host such as "localhost" would become a company of its own; a dot
    // at either end is refused too.
    if (!domain.contains(QLatin1Char('.')) || domain.startsWith(QLatin1Char('.')) ||
        domain.endsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString name = trimmedOf(mailbox->displayName, QStringLiteral(" \""));
    return Sender{name.isEmpty() ? std::nullopt : std::optional<QString>(name), domain};
}

QString CompanyDetector::registrableDomain(const QString& host) {
    const QStringList labels = labelsOf(Text::lowercased(host));
    if (labels.size() < 3) return labels.join(QLatin1Char('.'));
    const QString& last = labels.back();
    const QString& secondLast = labels.at(labels.size() - 2);
    // "mail.acme.co.uk" ends in two letters after "co", so three labels stay: "acme.co.uk".
    // "mail.acme.io" also ends in two letters, but "acme" is not in secondLevel(), so two stay:
    // "acme.io".
    const qsizetype kept = last.size() == 2 && secondLevel().contains(secondLast) ? 3 : 2;
    return labels.mid(labels.size() - kept).join(QLatin1Char('.'));
}

QString CompanyDetector::displayName(const QString& domain) {
    const QStringList labels = labelsOf(domain);
    const QString first =
        domain.contains(QLatin1Char('.')) ? (labels.isEmpty() ? QString() : labels.front()) : domain;
    QStringList words;
    for (const QString& piece : first.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        // Only the first character changes, so "acme-IT" becomes "Acme IT"; the rest resumes at
        // head.size() because one character may take more than one UTF-16 unit.
        const QString head = Text::characterPrefix(piece, 1);
        words << head.toUpper() + piece.mid(head.size());
    }
    return words.join(QLatin1Char(' '));
}

std::optional<QString> CompanyDetector::nameFromDisplay(const std::optional<QString>& displayName) {
    if (!displayName) return std::nullopt;
    QString name = trimmedWhitespace(*displayName);
    if (name.isEmpty()) return std::nullopt;
    const qsizetype via = name.indexOf(QStringLiteral(" via "), 0, Qt::CaseInsensitive);
    if (via >= 0) name = name.left(via);
    // Whole passes until one removes nothing: "Acme Recruiting Team" loses "team" and
    // then "recruiting".
    for (bool removed = true; removed;) {
        removed = false;
        for (const QString& suffix : nameSuffixes()) {
            const QString lowered = Text::lowercased(name);
            // The space before the suffix limits it to whole words, so "Steam" keeps its ending. A
            // name that is nothing but a suffix, such as "Careers", becomes empty and gives none.
            // No suffix is empty, so each removal shortens the name and the passes end.
            if (lowered == suffix || lowered.endsWith(QLatin1Char(' ') + suffix)) {
                name = trimmedWhitespace(name.left(std::max<qsizetype>(0, name.size() - suffix.size())));
                removed = true;
            }
        }
    }
    // Removing a suffix can leave its separator: "Acme | Careers" is "Acme |" by now and becomes
    // "Acme".
    name = trimmedOf(name, QStringLiteral(" -\u2013|,"));
    if (name.isEmpty()) return std::nullopt;
    return name;
}

// Only the first match of each pattern is looked at; a capture that ends up empty or names a
// hiring system moves on to the next pattern, not to a later match.
std::optional<QString> CompanyDetector::nameFromSubject(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return std::nullopt;
    for (const std::optional<TextRegex>& pattern : subjectPatterns()) {
        if (!pattern) continue;
        const std::optional<TextMatch> match = pattern->firstMatch(*text);
        if (!match || match->groups.isEmpty() || !match->groups.front()) continue;
        const TextRange range = *match->groups.front();
        QString captured = text->mid(range.location, range.length);
        // Words in the patterns may contain full stops, so a capture can run into the next
        // sentence: "interest in Acme. We received" captures "Acme. We " and is cut back to
        // "Acme".
        const qsizetype cut = captured.indexOf(QStringLiteral(". "));
        if (cut >= 0) captured = captured.left(cut);
        captured = trimmedOf(captured, QStringLiteral(" .,!:;-"));
        QStringList words = captured.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        while (!words.isEmpty() && notACompany().contains(Text::lowercased(words.front())))
            words.removeFirst();
        if (words.isEmpty()) continue;
        const QString joined = words.join(QLatin1Char(' '));
        // Checked here as well as in company(), because there a refusal gives up on the whole
        // text, while here the remaining patterns still get their turn.
        if (isHiringSystemName(joined)) continue;
        return joined;
    }
    return std::nullopt;
}

std::optional<QString> CompanyDetector::organisation(const std::optional<QString>& text,
                                                     const OrganisationTagging& tagger) {
    if (!text || text->isEmpty()) return std::nullopt;
    for (const TaggedToken& token : tagger.tokens(*text))
        if (token.isOrganisation) return text->mid(token.range.location, token.range.length);
    return std::nullopt;
}

}  // namespace vantel
