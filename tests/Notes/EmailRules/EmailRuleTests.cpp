#include "Doubles/InMemoryDefaults.h"
#include "Notes/EmailRules/EmailRulesModel.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantel;
using namespace Qt::StringLiterals;

namespace {

EmailRule rule(std::optional<QString> domain, std::optional<QString> words = std::nullopt) {
    EmailRule r;
    r.id = QUuid::createUuid();
    r.name = u"Rule"_s;
    r.senderDomain = std::move(domain);
    r.subjectContains = std::move(words);
    r.tagName = u"Jobs"_s;
    return r;
}

}  // namespace

TEST(EmailRuleMatching, Table) {
    auto subdomains = [](EmailRule r) {
        r.includeSubdomains = true;
        return r;
    };
    auto noAction = [](EmailRule r) {
        r.tagName = u""_s;
        return r;
    };
    auto off = [](EmailRule r) {
        r.enabled = false;
        return r;
    };
    struct Row {
        const char* name;
        EmailRule rule;
        std::optional<QString> sender, subject;
        bool matches;
    };
    const std::optional<QString> none;
    const Row rows[] = {
        {"domain", rule(u"Example.com"_s), u"Ann <ann@example.com>"_s, none, true},
        {"domain, trailing dot and spaces", rule(u" example.com. "_s), u"ann@EXAMPLE.com"_s, none, true},
        {"other domain", rule(u"example.com"_s), u"ann@example.org"_s, none, false},
        {"subdomain, off", rule(u"example.com"_s), u"ann@jobs.example.com"_s, none, false},
        {"subdomain, on", subdomains(rule(u"example.com"_s)), u"ann@a.jobs.example.com"_s, none, true},
        {"same domain, subdomains on", subdomains(rule(u"example.com"_s)), u"ann@example.com"_s, none, true},
        {"same letters without the dot", subdomains(rule(u"example.com"_s)), u"ann@badexample.com"_s, none,
         false},
        {"no sender", rule(u"example.com"_s), none, u"Hi"_s, false},
        {"refused sender", rule(u"example.com"_s), u"not an address"_s, none, false},
        {"domain of spaces only", rule(u"   "_s), u"ann@example.com"_s, none, false},
        {"blank words, domain alone", rule(u"example.com"_s, u"  "_s), u"ann@example.com"_s, none, true},
        {"invalid domain, valid words", rule(u"exa mple.com"_s, u"offer"_s), u"ann@example.com"_s, u"offer"_s,
         false},
        {"words any case and accents", rule(none, u"Cafe Offer"_s), none, u"Re: your caf\u00e9 offer!"_s,
         true},
        {"accented words, plain subject", rule(none, u"caf\u00e9"_s), none, u"CAFE"_s, true},
        {"decomposed words", rule(none, u"cafe\u0301"_s), none, u"caf\u00e9"_s, true},
        {"words are one piece", rule(none, u"offer your"_s), none, u"your offer"_s, false},
        {"words trimmed", rule(none, u"  offer "_s), none, u"the offer"_s, true},
        {"no subject", rule(none, u"offer"_s), u"ann@example.com"_s, none, false},
        {"both must hold", rule(u"example.com"_s, u"offer"_s), u"ann@example.com"_s, u"invoice"_s, false},
        {"both hold", rule(u"example.com"_s, u"offer"_s), u"ann@example.com"_s, u"An offer"_s, true},
        {"no action", noAction(rule(u"example.com"_s)), u"ann@example.com"_s, none, false},
        {"switched off", off(rule(u"example.com"_s)), u"ann@example.com"_s, none, false},
        {"no condition", rule(none), u"ann@example.com"_s, u"x"_s, false},
    };
    for (const Row& row : rows) EXPECT_EQ(row.rule.matches(row.sender, row.subject), row.matches) << row.name;

    EXPECT_TRUE(rule(u"exa mple.com"_s, u"offer"_s).domainProblem());
    EXPECT_FALSE(rule(u"  "_s).domainProblem());
    EXPECT_FALSE(rule(u"example.com"_s).domainProblem());
}

TEST(EmailRuleSummary, Table) {
    EmailRule both = rule(u"example.com"_s, u"offer"_s);
    both.status = TrackerStatus::waiting;
    EmailRule words = rule(std::nullopt, u"offer"_s);
    words.tagName.reset();
    words.pin = true;
    EmailRule nothing = rule(u"example.com"_s);
    nothing.tagName = u""_s;
    EmailRule never = rule(std::nullopt, u""_s);
    never.status = TrackerStatus::done;
    never.pin = true;
    EmailRule asTyped = rule(u" Bad Domain"_s);  // shown as typed, problem or not
    const std::pair<EmailRule, QString> rows[] = {
        {both, u"From example.com, subject has \u201Coffer\u201D \u2192 tag Jobs, Waiting"_s},
        {words, u"Subject has \u201Coffer\u201D \u2192 pin"_s},
        {nothing, u"From example.com \u2192 nothing"_s},
        {never, u"Never \u2192 tag Jobs, Done, pin"_s},
        {asTyped, u"From  Bad Domain \u2192 tag Jobs"_s},
    };
    for (const auto& [r, summary] : rows) EXPECT_EQ(r.summary(), summary);
}

TEST(EmailRulesStorage, WritesReadsAndKeepsOrder) {
    InMemoryDefaults defaults;
    EmailRulesModel model(defaults);
    QSignalSpy changed(&model, &EmailRulesModel::rulesChanged);
    EmailRule a = rule(u"a.com"_s), b = rule(u"b.com"_s);
    b.status = TrackerStatus::open;
    b.pin = true;
    b.subjectContains.reset();
    model.save(a);
    model.save(b);
    a.name = u"Renamed"_s;
    model.save(a);  // in place
    EXPECT_EQ(changed.count(), 3);
    ASSERT_EQ(model.rules(), (QList<EmailRule>{a, b}));

    // Ids upper-case, unset members left out.
    const QByteArray stored = defaults.data(EmailRulesModel::rulesKey).value();
    EXPECT_TRUE(stored.contains(uuidString(b.id).toUtf8()));
    EXPECT_FALSE(stored.contains("subjectContains"));
    EXPECT_EQ(EmailRulesModel(defaults).rules(), model.rules());

    // An unknown id: setEnabled writes nothing, delete still rewrites.
    defaults.removeObject(EmailRulesModel::rulesKey);
    model.setEnabled(QUuid::createUuid(), false);
    EXPECT_FALSE(defaults.data(EmailRulesModel::rulesKey));
    model.remove(QUuid::createUuid());
    EXPECT_TRUE(defaults.data(EmailRulesModel::rulesKey));
    EXPECT_EQ(changed.count(), 3);
    model.setEnabled(b.id, false);
    EXPECT_FALSE(EmailRulesModel(defaults).rules().at(1).enabled);
    model.remove(a.id);
    EXPECT_EQ(EmailRulesModel(defaults).rules().size(), 1);
}

TEST(EmailRulesStorage, ReadingIsLenientOnExtrasStrictOnListedMembers) {
    const QByteArray good =
        R"({"id":"abcdef01-2345-4678-9abc-def012345678","name":"n","enabled":true,"includeSubdomains":false,"pin":true,"extra":1})";
    InMemoryDefaults defaults;
    defaults.set(EmailRulesModel::rulesKey, QByteArray("[" + good + "]"));
    EmailRulesModel model(defaults);
    ASSERT_EQ(model.rules().size(), 1);
    EXPECT_EQ(model.rules().at(0).id, QUuid::fromString(u"ABCDEF01-2345-4678-9ABC-DEF012345678"_s));
    model.persist();
    EXPECT_FALSE(defaults.data(EmailRulesModel::rulesKey)->contains("extra"));

    const QByteArray bad[] = {
        R"([{"id":"abcdef01-2345-4678-9abc-def012345678","name":"n","enabled":true,"includeSubdomains":false}])",
        R"([{"id":"x","name":"n","enabled":true,"includeSubdomains":false,"pin":true}])",
        R"([{"id":"abcdef01-2345-4678-9abc-def012345678","name":"n","enabled":1,"includeSubdomains":false,"pin":true}])",
        R"([{"id":"abcdef01-2345-4678-9abc-def012345678","name":"n","enabled":true,"includeSubdomains":false,"pin":true,"status":"Open"}])",
        R"({"not":"a list"})",
        "[",
    };
    for (const QByteArray& text : bad)
        EXPECT_EQ(EmailRulesModel::decode(text), std::nullopt) << text.constData();
}

// One bad element makes the list unreadable; the first write keeps the old text aside.
TEST(EmailRulesStorage, UnreadableListIsKeptBeforeTheFirstWrite) {
    const QByteArray unreadable =
        R"([{"id":"abcdef01-2345-4678-9abc-def012345678","name":"n","enabled":true,"includeSubdomains":false}])";
    InMemoryDefaults defaults;
    defaults.set(EmailRulesModel::rulesKey, unreadable);
    EmailRulesModel model(defaults);
    EXPECT_TRUE(model.rules().isEmpty());
    EXPECT_EQ(defaults.data(EmailRulesModel::rulesKey), unreadable);  // untouched until a write

    const EmailRule saved = rule(u"a.com"_s);
    model.save(saved);
    EXPECT_EQ(EmailRulesModel(defaults).rules(), QList<EmailRule>{saved});
    EXPECT_EQ(defaults.data(EmailRulesModel::unreadableKey), unreadable);
    // Only once: a later unreadable-free write leaves the kept text alone.
    model.remove(saved.id);
    EXPECT_EQ(defaults.data(EmailRulesModel::unreadableKey), unreadable);
}

TEST(EmailRulesMarks, PinnedDigestAndEveryMarkKept) {
    const QUuid id = QUuid::fromString(u"abcdef01-2345-4678-9abc-def012345678"_s);
    // The upper-case id, a bar and the Message-ID as UTF-8; the first 12 bytes of the digest.
    EXPECT_EQ(EmailRulesModel::mark(id, u"a@b"_s), u"d957994f1bcbe7287e837bfa"_s);
    EXPECT_EQ(EmailRulesModel::mark(id, u"caf\u00e9@x"_s), u"ebe1ce9684b125f7ef5387fa"_s);

    // Marks an earlier version kept in the defaults move into the file, past 5,000 as well.
    test::TemporaryFolder place;
    const QString file = place.file(u"rule-marks.sqlite"_s);
    InMemoryDefaults defaults;
    QStringList full;
    for (int i = 0; i < 5000; ++i) full.append(u"m%1"_s.arg(i));
    defaults.set(EmailRulesModel::appliedKey, full);
    const EmailRule r = rule(u"example.com"_s);
    {
        EmailRulesModel earlier(defaults, file);
        earlier.save(r);
        EXPECT_FALSE(defaults.object(EmailRulesModel::appliedKey).isValid());
        for (int i = 0; i < 1000; ++i) {
            const QString email = u"e%1@y"_s.arg(i);
            ASSERT_EQ(earlier.takeMatches(email, u"a@example.com"_s, std::nullopt).size(), 1);
            earlier.finish(r.id, email, true);
        }
    }
    EmailRulesModel model(defaults, file);
    EXPECT_EQ(model.applied().size(), 6000);
    EXPECT_EQ(model.applied().first(), u"m0"_s);
    EXPECT_TRUE(model.takeMatches(u"e0@y"_s, u"a@example.com"_s, std::nullopt).isEmpty())
        << "the first email acted on, 6,000 marks ago, is still done";
    ASSERT_EQ(model.takeMatches(u"x@y"_s, u"a@example.com"_s, std::nullopt).size(), 1);
    // In flight: a second showing takes nothing; nothing written yet.
    EXPECT_TRUE(model.takeMatches(u"x@y"_s, u"a@example.com"_s, std::nullopt).isEmpty());
    EXPECT_EQ(model.applied().size(), 6000);
    model.finish(r.id, u"x@y"_s, true);
    EXPECT_EQ(model.applied().last(), EmailRulesModel::mark(r.id, u"x@y"_s));
    EXPECT_TRUE(model.takeMatches(u"x@y"_s, u"a@example.com"_s, std::nullopt).isEmpty());

    // A failed pair is let go and taken again.
    ASSERT_EQ(model.takeMatches(u"other@y"_s, u"a@example.com"_s, std::nullopt).size(), 1);
    model.finish(r.id, u"other@y"_s, false);
    EXPECT_EQ(model.takeMatches(u"other@y"_s, u"a@example.com"_s, std::nullopt).size(), 1);
}
