// Sender lines as real mail writes them: each gives its company, its sender key and its
// email to a from: search by the address alone.
#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"
#include "Notes/Organizer/SearchQuery.h"
#include "Notes/Threads/CompanyDetector.h"
#include "Support/MailAddressList.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vantel {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace
// around MailAddressList. In the test's own namespace it would be passed over, and a failed
// comparison would not show names and addresses.
void PrintTo(const MailAddressList::Mailbox& mailbox, std::ostream* out) {
    *out << '{' << mailbox.displayName.toStdString() << " | " << mailbox.address.toStdString() << '}';
}
}  // namespace vantel

namespace vantel::test {
namespace {

// One row of the fixture file, fields in column order. A companyKey of "-" stands for a sender
// that yields no company.
struct SenderCase {
    QString line, address, displayName, companyKey;
};

std::vector<SenderCase> senderCases() {
    QFile file(fixture(QStringLiteral("Mail/sender-lines.tsv")));
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. If the
    // open fails, no rows are read and the count check below fails as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<SenderCase> cases;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#')) continue;
        // Empty fields are kept here, unlike empty lines above, so a row with no display name
        // still splits into four.
        const QStringList fields = line.split(u'\t');
        EXPECT_EQ(fields.size(), 4) << line.toStdString();
        if (fields.size() == 4) cases.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    // The caller loops over these rows, and with none of them it would pass without checking
    // anything.
    EXPECT_GE(cases.size(), 10u);
    return cases;
}

class SenderFormsTest : public OrganizerStoreTest {};

TEST_F(SenderFormsTest, CompanyKeyAndFromSearchComeFromTheAddressAlone) {
    const QTimeZone zone("Europe/Berlin");
    int index = 0;
    // The store lives through the whole loop, so by the later rounds it already holds the earlier
    // senders.
    for (const SenderCase& c : senderCases()) {
        SCOPED_TRACE(c.line.toStdString());
        const auto mailbox = MailAddressList::first(c.line);
        ASSERT_TRUE(mailbox);
        EXPECT_EQ(mailbox->address, c.address);
        EXPECT_EQ(mailbox->displayName, c.displayName);

        const std::optional<CompanyIdentity> company =
            CompanyDetector::company(c.line, std::nullopt, std::nullopt);
        EXPECT_EQ(company ? company->key : QStringLiteral("-"), c.companyKey);

        const auto key = SenderNormalizer::normalize(c.line);
        const auto bare = SenderNormalizer::normalize(c.address);
        // Both optionals are dereferenced next, so an empty one has to end the test here.
        ASSERT_TRUE(key && bare);
        EXPECT_EQ(key->senderKey, bare->senderKey);

        // A fresh ID for each row: sender-0, sender-1 and so on. The search below can then be tied
        // to this row.
        const QString messageID = QStringLiteral("sender-%1@example.org").arg(index++);
        const ResolvedIdentity identity = rfc(messageID);
        // Filed somewhere even from a personal mailbox, so that its sender is stored.
        const CompanyIdentity filed = company.value_or(CompanyIdentity{
            QStringLiteral("example.org"), QStringLiteral("Example"), QStringLiteral("example.org")});
        ASSERT_TRUE(store->record(identity, label(QStringLiteral("Hello"), 1000, c.line), filed, {}));
        // A hit by itself proves nothing, since an earlier row's email might match. Only this
        // row's message ID counts.
        bool found = false;
        for (const ThreadItem& item :
             store->searchEmails(SearchQuery::parse(QStringLiteral("from:") + c.address, zone), 200))
            found = found || item.identity.messageID() == messageID;
        EXPECT_TRUE(found);
    }
}

TEST(MailAddressList, ListsGroupsAndCommentsOfToAndCcHeaders) {
    const auto all = MailAddressList::parse(QStringLiteral(
        "Undisclosed recipients:;, \"Lee, Ann\" <ann@x.org>, bob@y.org (Bob (the) Builder),\r\n"
        " Team: <c@z.org>, d@z.org; e@w.org"));
    const std::vector<MailAddressList::Mailbox> expected{
        {QStringLiteral("Lee, Ann"), QStringLiteral("ann@x.org")},
        {QStringLiteral("Bob (the) Builder"), QStringLiteral("bob@y.org")},
        {QString(), QStringLiteral("c@z.org")},
        {QString(), QStringLiteral("d@z.org")},
        {QString(), QStringLiteral("e@w.org")}};
    EXPECT_EQ(all, expected);
    // No address at all, or a word that is not encoded, gives no mailbox and no decoding.
    EXPECT_TRUE(MailAddressList::parse(QStringLiteral("Just a name")).empty());
    // X is neither of the two encodings of an encoded word, B and Q. The next line uses q, in
    // lower case, where the bytes C3 A9 are the UTF-8 form of é.
    EXPECT_FALSE(MailAddressList::decodeWord(QStringLiteral("=?utf-8?X?abc?=")));
    EXPECT_EQ(MailAddressList::decodeWord(QStringLiteral("=?utf-8?q?caf=C3=A9?=")), QStringLiteral("café"));
}

TEST(SenderForms, LinesTheOldReadingAcceptedKeepTheirKeys) {
    // Keys already stored must not move: the angle form is read exactly as before.
    const auto old = SenderNormalizer::normalize(QStringLiteral("Ann <ANN@X.ORG>"));
    ASSERT_TRUE(old);
    // Case and display name do not enter the key: the angle form in capitals and the bare
    // lower-case address agree.
    EXPECT_EQ(old->senderKey, SenderNormalizer::normalize(QStringLiteral("ann@x.org"))->senderKey);
    // What no form makes an address stays refused.
    for (const char* line : {"ann@@x.org", "@x.org", "Ann (no address)", "a@b@c.org (x)"})
        EXPECT_FALSE(SenderNormalizer::normalize(QString::fromLatin1(line))) << line;
    // Company detection has its own refusals: a domain without a dot, as in ann@x, and one that
    // starts with a dot give no company.
    for (const char* line : {"a@b@c.org (x)", "ann@x (Ann)", "ann@.x.org (Ann)"})
        EXPECT_FALSE(CompanyDetector::company(QString::fromLatin1(line), std::nullopt, std::nullopt)) << line;
}

}  // namespace
}  // namespace vantel::test
