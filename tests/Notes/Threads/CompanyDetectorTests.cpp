/*
 * Pins how a company is worked out from a sender line, a subject and a body. The sender's address
 * is parsed and reduced to a registrable domain, which decides the rest: a free mail domain gives
 * nothing, an ordinary domain is itself the company, and a hiring system's domain leads to a
 * search for a name in the display name, then the subject, then the body. The helper steps are
 * also tested alone, so a failure in a combined case can be traced to one of them.
 */
#include "Notes/Threads/CompanyDetector.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

// A typed empty value for absent headers and bodies.
std::optional<QString> none() {
    return std::nullopt;
}
// A company known by its domain uses the domain as its key.
CompanyIdentity byDomain(const QString& domain, const QString& name) {
    return {domain, name, domain};
}
// A company known only by name has no domain. The "name:" prefix keeps its key apart from domain
// keys.
CompanyIdentity byName(const QString& name) {
    return {QStringLiteral("name:") + name.toLower(), name, std::nullopt};
}

// The counts catch an entry lost or added by accident; a deliberate change to a table has to
// change its number here too.
TEST(CompanyDetector, TablesHoldTheirCounts) {
    EXPECT_EQ(CompanyDetector::hiringSystems().size(), 25);
    EXPECT_EQ(CompanyDetector::freeMail().size(), 21);
    EXPECT_EQ(CompanyDetector::secondLevel().size(), 7);
    EXPECT_EQ(CompanyDetector::nameSuffixes().size(), 10);
    EXPECT_EQ(CompanyDetector::notACompany().size(), 17);
    EXPECT_EQ(CompanyDetector::subjectPatternTexts().size(), 6);
    EXPECT_EQ(CompanyDetector::hiringSystemNames().size(), 28);
    for (const auto* table : {&CompanyDetector::hiringSystems(), &CompanyDetector::freeMail()})
        for (const QString& domain : *table) {
            // registrableDomain() returns lower-case text, cut to two labels under an ordinary
            // suffix. An entry with capitals or a subdomain, such as mail.yahoo.com, could never
            // equal its result.
            EXPECT_EQ(domain, domain.toLower());
            EXPECT_EQ(domain.count(QLatin1Char('.')), 1) << domain.toStdString();
        }
    for (const char* name : {"greenhouse", "lever", "myworkday", "workday", "ashby", "indeed apply"})
        EXPECT_TRUE(CompanyDetector::hiringSystemNames().contains(QString::fromUtf8(name))) << name;
}

// The subject names a company on purpose: without a usable sender domain it must not be used as a
// fallback. A domain needs a dot inside it, not at either end, and an address exactly one at sign.
TEST(CompanyDetector, MalformedSenderLinesGiveNoCompany) {
    const QString subject = QStringLiteral("Your application to Acme Robotics");
    for (const char* line :
         {"no at sign <ann.example.com>", "Ann <ann@@example.com>", "a@b@example.com", "Ann <@example.com>",
          "ann@localhost", "ann@.example.com", "ann@example.com.", "", "   "})
        EXPECT_EQ(CompanyDetector::company(QString::fromUtf8(line), subject, none()), std::nullopt) << line;
    // A missing sender line counts the same as a malformed one.
    EXPECT_EQ(CompanyDetector::company(none(), subject, none()), std::nullopt);
    // A display name alone is never a result of parsing.
    EXPECT_EQ(CompanyDetector::parse(QStringLiteral("Acme Careers <careers>")), std::nullopt);
}

TEST(CompanyDetector, ParsesDisplayNameAndDomain) {
    struct Row {
        const char* line;
        std::optional<QString> name;
        QString domain;
    };
    // An empty domain in a row means that parsing must fail. Capitals in the domain survive this
    // step, since lower-casing is left to registrableDomain(), while quotes around a name are
    // removed.
    const Row rows[] = {
        {"  Ann Lee <ann@Mail.Example.COM>  ", QStringLiteral("Ann Lee"), QStringLiteral("Mail.Example.COM")},
        {"\"Acme Hiring\" <jobs@acme.com>", QStringLiteral("Acme Hiring"), QStringLiteral("acme.com")},
        {"<ann@example.com>", std::nullopt, QStringLiteral("example.com")},
        {"ann@example.com", std::nullopt, QStringLiteral("example.com")},
        // A bare address holds no blank.
        {"ann@ example.com ", std::nullopt, QString()},
        // Blanks in a name fold to one, as RFC 5322 reads them.
        {"ACME  Co <x@jobvite.com>", QStringLiteral("ACME Co"), QStringLiteral("jobvite.com")},
        // The last angle brackets hold the address.
        {"A <b> C <ann@example.org>", QStringLiteral("A C"), QStringLiteral("example.org")},
        // ">" before "<": no address.
        {"x> ann@example.com <", std::nullopt, QString()},
        // An address left open at the end of the line.
        {"Ann <ann@example.com", QStringLiteral("Ann"), QStringLiteral("example.com")},
    };
    for (const Row& row : rows) {
        const auto parsed = CompanyDetector::parse(QString::fromUtf8(row.line));
        if (row.domain.isEmpty()) {
            EXPECT_EQ(parsed, std::nullopt) << row.line;
            // Leaves the row here, because there is no parsed value to look into.
            continue;
        }
        ASSERT_TRUE(parsed) << row.line;
        EXPECT_EQ(parsed->displayName, row.name) << row.line;
        EXPECT_EQ(parsed->domain, row.domain) << row.line;
    }
}

TEST(CompanyDetector, RegistrableDomains) {
    // Two labels are kept, or three when a second-level label such as "co" or "ac" stands before a
    // country suffix. So jobs.example.co.uk gives example.co.uk, but x.example.co.com gives
    // co.com, as "com" is not a country. Empty labels are skipped, which is why a trailing dot is
    // harmless here although company() refuses it in an address.
    const std::pair<const char*, const char*> rows[] = {
        {"Mail.Example.COM", "example.com"},
        {"jobs.example.co.uk", "example.co.uk"},
        {"example.co.uk", "example.co.uk"},
        {"a.example.io", "example.io"},
        {"example.com.", "example.com"},
        {"co.uk", "co.uk"},
        {"a.b.example.ac.jp", "example.ac.jp"},
        {"x.example.com.au", "example.com.au"},
        {"x.example.co.com", "co.com"},
        {"..example..com", "example.com"},
        {"localhost", "localhost"},
        {"EXAMPLE.COM", "example.com"},
    };
    for (const auto& [host, expected] : rows)
        EXPECT_EQ(CompanyDetector::registrableDomain(QString::fromUtf8(host)), QString::fromUtf8(expected))
            << host;
}

TEST(CompanyDetector, DisplayNamesOfDomains) {
    // The name comes from the label before the suffix, split at hyphens, with the first letter of
    // each word raised. The other letters are left as they are, so "iBM" becomes "IBM" and not
    // "Ibm". Repeated hyphens add no blanks, and a label of hyphens alone gives an empty name.
    const std::pair<const char*, const char*> rows[] = {
        {"acme-robotics.co.uk", "Acme Robotics"},
        {"example.com", "Example"},
        {"my-big-company.com", "My Big Company"},
        {"---.com", ""},
        {"acme--labs.io", "Acme Labs"},
        {"localhost", "Localhost"},
        {"éclair.fr", "Éclair"},
        {"iBM.com", "IBM"},
    };
    for (const auto& [domain, expected] : rows)
        EXPECT_EQ(CompanyDetector::displayName(QString::fromUtf8(domain)), QString::fromUtf8(expected))
            << domain;
}

TEST(CompanyDetector, CompanyDomainsAndFreeMail) {
    // A company's own mail subdomain under a country suffix; the display name is not used.
    EXPECT_EQ(CompanyDetector::company(QStringLiteral("Jane Roe <jane@mail.example.co.uk>"), none(), none()),
              byDomain(QStringLiteral("example.co.uk"), QStringLiteral("Example")));
    EXPECT_EQ(CompanyDetector::company(QStringLiteral("ann@example.com"), none(), none()),
              byDomain(QStringLiteral("example.com"), QStringLiteral("Example")));
    // Subject and body both name Acme Robotics, yet a personal mailbox stays without a company.
    // Mail.Yahoo.com shows that the subdomain and the capitals are removed before the lookup.
    for (const char* line : {"Ann <ann@gmail.com>", "ann@Mail.Yahoo.com", "x@hey.com"})
        EXPECT_EQ(CompanyDetector::company(QString::fromUtf8(line),
                                           QStringLiteral("Your application to Acme Robotics"),
                                           QStringLiteral("Acme Robotics Inc")),
                  std::nullopt)
            << line;
}

TEST(CompanyDetector, HiringSystemsNameTheirCompany) {
    struct Row {
        const char* line;
        const char* subject;
        const char* body;
        std::optional<CompanyIdentity> expected;
    };
    // Each row gives only the sources it needs, so the expected name shows which one was used. The
    // Indeed row, for example, has a display name that is the system's own and a subject without a
    // name, which leaves "on behalf of" in the body. The Fabrikam row has no such phrase and
    // relies on the designator "Ltd". Names of hiring systems are refused from every source, so
    // the Lever row ends with nothing.
    const Row rows[] = {
        {"Acme Hiring Team <no-reply@greenhouse.io>", nullptr, nullptr, byName(QStringLiteral("Acme"))},
        {"Acme Recruiting Team <x@lever.co>", nullptr, nullptr, byName(QStringLiteral("Acme"))},
        {"Acme via Workday <x@myworkday.com>", nullptr, nullptr, byName(QStringLiteral("Acme"))},
        {"\"Acme Careers\" <x@icims.com>", nullptr, nullptr, byName(QStringLiteral("Acme"))},
        {"Acme University Recruiting <x@ashbyhq.com>", nullptr, nullptr, byName(QStringLiteral("Acme"))},
        // Suffixes go before the dashes are trimmed.
        {"Acme Careers - <x@ashbyhq.com>", nullptr, nullptr, byName(QStringLiteral("Acme Careers"))},
        // The hiring system's own name falls through to the subject, cut at ". ".
        {"Greenhouse <x@greenhouse.io>", "Your application to Acme Robotics. Next steps", nullptr,
         byName(QStringLiteral("Acme Robotics"))},
        // Suffix removal empties "Jobs": the subject is tried.
        {"Jobs <x@workable.com>", "Thank you for applying to The Acme Group", nullptr,
         byName(QStringLiteral("Acme Group"))},
        {"Workday <x@myworkdayjobs.com>", "Update on your role at Northwind Traders!", nullptr,
         byName(QStringLiteral("Northwind Traders"))},
        {"Indeed Apply <x@indeed.com>", "Hello", "We sent this on behalf of Contoso Labs. Bye",
         byName(QStringLiteral("Contoso Labs"))},
        {"x@smartrecruiters.com", "Hello", "Greetings.\nWelcome aboard, says Fabrikam Holdings Ltd today.",
         byName(QStringLiteral("Fabrikam Holdings Ltd"))},
        {"x@greenhouse-mail.io", "Thank you for your interest in Tailspin Toys", nullptr,
         byName(QStringLiteral("Tailspin Toys"))},
        {"x@Greenhouse.IO", "Woodgrove Bank Application received", nullptr,
         byName(QStringLiteral("Woodgrove Bank"))},
        {"ACME Co <x@jobvite.com>", nullptr, nullptr,
         CompanyIdentity{QStringLiteral("name:acme co"), QStringLiteral("ACME Co"), std::nullopt}},
        // No usable source, or only hiring-system names.
        {"x@greenhouse.io", nullptr, nullptr, std::nullopt},
        {"Team <x@lever.co>", "Hello there", "nothing capitalised here", std::nullopt},
        {"Lever <x@lever.co>", "Message from Lever", "sent on behalf of Greenhouse", std::nullopt},
        {"HackerRank <x@hackerrankforwork.com>", "A new test from HackerRank", nullptr, std::nullopt},
    };
    // A key is the name lower-cased and nothing more.
    EXPECT_EQ(CompanyDetector::named(QStringLiteral("ACME  Co")),
              (CompanyIdentity{QStringLiteral("name:acme  co"), QStringLiteral("ACME  Co"), std::nullopt}));
    for (const Row& row : rows) {
        // Turns a null pointer into an absent value, not an empty string, so nullptr in a row
        // means that the message has no such part.
        const auto text = [](const char* t) {
            return t ? std::optional(QString::fromUtf8(t)) : std::nullopt;
        };
        EXPECT_EQ(CompanyDetector::company(QString::fromUtf8(row.line), text(row.subject), text(row.body)),
                  row.expected)
            << row.line;
    }
}

TEST(CompanyDetector, NamesFromDisplay) {
    // The name is cut at the first "via" in any case, then loses its recruiting suffix and the
    // punctuation at both ends. A suffix must be a whole word: "Acmeteam" is untouched, and "Steam
    // Careers" loses "Careers" but keeps the "team" in "Steam". When only a suffix was there, no
    // name is left.
    const std::pair<const char*, std::optional<QString>> rows[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Jobs", std::nullopt},
        {"Hiring Team", std::nullopt},
        {"Acme Talent Acquisition Team", QStringLiteral("Acme")},
        {"Acme VIA Greenhouse via Lever", QStringLiteral("Acme")},
        {"| Acme, –", QStringLiteral("Acme")},
        {"Acmeteam", QStringLiteral("Acmeteam")},
        {"Steam Careers", QStringLiteral("Steam")},
    };
    for (const auto& [display, expected] : rows)
        EXPECT_EQ(CompanyDetector::nameFromDisplay(QString::fromUtf8(display)), expected) << display;
    // An absent display name gives no name, just like an empty one.
    EXPECT_EQ(CompanyDetector::nameFromDisplay(std::nullopt), std::nullopt);
}

TEST(CompanyDetector, NamesFromSubjects) {
    // A phrase such as "applying to" or "application with" must be followed by capitalised words,
    // so "applying to acme" gives nothing. The name ends at punctuation, and a leading "The" is
    // dropped. In "from Your New Job" the words go one after another until none remains, which
    // counts as no match.
    const std::pair<const char*, std::optional<QString>> rows[] = {
        {"Thank you for applying to The Acme Group", QStringLiteral("Acme Group")},
        {"Your application to Acme Robotics. Next steps", QStringLiteral("Acme Robotics")},
        {"We received your application with Contoso!", QStringLiteral("Contoso")},
        {"Summer Internship at Fabrikam", QStringLiteral("Fabrikam")},
        {"Our Program with Tailspin Toys: welcome", QStringLiteral("Tailspin Toys")},
        {"Interview invitation from Northwind", QStringLiteral("Northwind")},
        // Leading words that cannot begin a company are dropped until none is left.
        {"A message from Your New Job", std::nullopt},
        {"Application received", std::nullopt},
        {"applying to acme", std::nullopt},
        {"", std::nullopt},
        // Four words at most.
        {"Update from One Two Three Four Five", QStringLiteral("One Two Three Four")},
        // A pattern that gives only a hiring system's name lets the next one try.
        {"Application at Greenhouse, sent on behalf of Acme Inc", QStringLiteral("Acme Inc")},
    };
    for (const auto& [subject, expected] : rows)
        EXPECT_EQ(CompanyDetector::nameFromSubject(QString::fromUtf8(subject)), expected) << subject;
}

}  // namespace
}  // namespace vantel
