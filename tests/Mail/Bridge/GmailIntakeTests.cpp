/*
 * Checks how a Gmail post is decoded and what is derived from it: dates, account keys, a pending
 * scan, the gate for the extension and a reading for the monitor. Decoding accepts or refuses a
 * message as a whole, and dates must fit the clock's range. An account key, once stored, wins over
 * later aliases. The settings carry state from one call to the next, so in the key and scan tests
 * the order of calls is part of what is tested.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Mail/Bridge/GmailBridge.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace std::chrono;

GmailMessage withId(QString id) {
    GmailMessage m;
    m.messageId = std::move(id);
    return m;
}

GmailMessage withCount(qint64 count) {
    GmailMessage m;
    m.count = count;
    return m;
}

TEST(GmailMessageRecord, DecodesStrictly) {
    EXPECT_EQ(GmailMessage::decode(R"({"messageId":"<a@b>"})"), withId("<a@b>"));
    // A null field counts as left out and an unknown one is ignored, so the result equals a
    // message with just the ID.
    EXPECT_EQ(GmailMessage::decode(R"({"messageId":"<a@b>","body":null,"unknown":{"x":1}})"),
              withId("<a@b>"));
    const auto full = GmailMessage::decode(
        R"({"subject":"S","parents":["<p@x>"],"recipientDomains":["A.org"],"fromMe":true,"count":2})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->parents, QStringList{"<p@x>"});
    EXPECT_EQ(full->fromMe, true);
    EXPECT_EQ(full->count, 2);
    // One field of the wrong type refuses the whole message, and so does anything after the
    // closing brace. 9223372036854775808 is one more than a qint64 holds, and 1e400 is beyond the
    // range of a double.
    for (const char* bad :
         {R"({"count":"1"})", R"({"count":1.5})", R"({"fromMe":1})", R"({"parents":["a",2]})",
          R"({"parents":"a"})", R"({"subject":5})", "[]", "", "{", "{} {}", "{}x",
          R"({"count":9223372036854775808})", R"({"count":1e400})", R"({"count":99999999999999999999})"})
        EXPECT_EQ(GmailMessage::decode(bad), std::nullopt) << bad;
    // A NUL ends the text for the JSON parser; what follows it must not be ignored.
    for (const QByteArray& bad : {QByteArray("{}\0garbage", 10), QByteArray("{\"subject\":\"a\0b\"}", 16)})
        EXPECT_EQ(GmailMessage::decode(bad), std::nullopt) << bad.toPercentEncoding().constData();
    // White space around the object is allowed, unlike the other trailing text refused above.
    EXPECT_EQ(GmailMessage::decode(" \r\n\t{\"messageId\":\"<a@b>\"} \n"), withId("<a@b>"));
}

TEST(GmailDate, InternetDateTimeWithOrWithoutFraction) {
    const auto base = Clock::WallTime(seconds(1714555800));  // 2024-05-01T09:30:00Z
    EXPECT_EQ(GmailBridge::date(QString("2024-05-01T09:30:00Z")), base);
    EXPECT_EQ(GmailBridge::date(QString("2024-05-01T09:30:00.250Z")), base + milliseconds(250));
    // Offsets are taken off to reach UTC: 11:30 at +02:00 is 09:30Z, and 04:30 at -05:00 is 09:30Z
    // as well.
    EXPECT_EQ(GmailBridge::date(QString("2024-05-01T11:30:00+02:00")), base);
    EXPECT_EQ(GmailBridge::date(QString("2024-05-01T04:30:00-05:00")), base);
    // The refused forms include a missing time zone, a day that does not exist, hour 24, a space
    // in place of the T and a leading space.
    for (const char* bad :
         {"2024-05-01", "2024-05-01T09:30:00", "2024-02-30T09:30:00Z", "2024-05-01T24:00:00Z",
          "2024-05-01 09:30:00Z", " 2024-05-01T09:30:00Z", "yesterday"})
        EXPECT_EQ(GmailBridge::date(QString(bad)), std::nullopt) << bad;
    EXPECT_EQ(GmailBridge::date(std::nullopt), std::nullopt);
}

// The clock holds nanoseconds from 1677-09-21T00:12:43.145224192Z to
// 2262-04-11T23:47:16.854775807Z; any time outside is no date, whatever its offset.
TEST(GmailDate, ATimeTheClockCannotHoldIsNoDate) {
    const auto latest = Clock::WallTime::max();
    const auto earliest = Clock::WallTime::min();
    EXPECT_EQ(GmailBridge::date(QString("2262-04-11T23:47:16.854775807Z")), latest);
    EXPECT_EQ(GmailBridge::date(QString("1677-09-21T00:12:43.145224192Z")), earliest);
    // 00:47:16 at +01:00 is 23:47:16Z on the day before, so it fits although its written date is
    // past the latest. Having no fraction, it lies 854775807 ns below the maximum.
    EXPECT_EQ(GmailBridge::date(QString("2262-04-12T00:47:16+01:00")), latest - nanoseconds(854775807));
    // The UTC instant decides: 23:47:16 at -00:01 is 23:48:16Z and too late, while the fraction
    // .145224191 is one nanosecond before the earliest time.
    for (const char* bad :
         {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:17Z", "2262-04-11T23:47:16-00:01",
          "1677-09-21T00:12:43.145224191Z", "1677-09-21T00:12:43Z", "9999-12-31T23:59:59.999999999-23:59",
          "0000-01-01T00:00:00+23:59"})
        EXPECT_EQ(GmailBridge::date(QString(bad)), std::nullopt) << bad;
}

TEST(GmailAccountKey, NormalisesAndPrefersAppleMailsAccount) {
    EXPECT_EQ(GmailBridge::accountKey(QString("  Me@Gmail.COM "), {}), "gmail:me@gmail.com");
    EXPECT_EQ(GmailBridge::accountKey(QString("no-at-sign"), {}), std::nullopt);
    EXPECT_EQ(GmailBridge::accountKey(std::nullopt, {}), std::nullopt);
    // An alias for the address replaces the "gmail:" key, so the account shares the key it has
    // elsewhere.
    EXPECT_EQ(GmailBridge::accountKey(QString("me@gmail.com"), {{"me@gmail.com", "A"}}), "A");
}

TEST(GmailAccountKey, StoredKeysAreStickyAndStayStablePastTheTable) {
    InMemoryDefaults defaults;
    GmailBridge::AliasTable aliases{{"me@gmail.com", "A"}};
    // Reads aliases by reference, so each reassignment below is seen by the next stableKey call.
    auto table = [&] { return aliases; };
    EXPECT_FALSE(GmailBridge::isKept(QString("me@gmail.com"), defaults));
    EXPECT_EQ(GmailBridge::stableKey(QString(" ME@gmail.com"), defaults, table), "A");
    EXPECT_TRUE(GmailBridge::isKept(QString("me@gmail.com "), defaults));
    aliases = {{"me@gmail.com", "B"}};
    // The alias now says "B", but the key stored at the first call wins, so the account does not
    // change its identity.
    EXPECT_EQ(GmailBridge::stableKey(QString("me@gmail.com"), defaults, table), "A");

    // Seven more addresses beside the first fill the table to its eight entries.
    for (int i = 1; i < 8; ++i) GmailBridge::stableKey(QString("user%1@gmail.com").arg(i), defaults, table);
    ASSERT_EQ(defaults.dictionary("tobrenz.mail.gmailAccountKeys")->size(), 8);
    // A ninth address still gets a key, the same on every call whatever the aliases say.
    aliases = {{"ninth@gmail.com", "C"}};
    // The full table cannot keep a key for this address, so its alias is passed over. Using it
    // would give "C" now and a different key once the alias is gone.
    EXPECT_EQ(GmailBridge::stableKey(QString("ninth@gmail.com"), defaults, table), "gmail:ninth@gmail.com");
    aliases = {};
    EXPECT_EQ(GmailBridge::stableKey(QString("ninth@gmail.com"), defaults, table), "gmail:ninth@gmail.com");
    EXPECT_EQ(defaults.dictionary("tobrenz.mail.gmailAccountKeys")->size(), 8);
    EXPECT_EQ(GmailBridge::stableKey(QString("bad"), defaults, table), std::nullopt);
}

TEST(GmailAccountKey, AStoredTableOfTheWrongFormReadsAsEmpty) {
    InMemoryDefaults defaults;
    // A number stands where a key string belongs, so the address does not count as kept.
    defaults.set("tobrenz.mail.gmailAccountKeys", QVariantMap{{"me@gmail.com", qlonglong(3)}});
    EXPECT_FALSE(GmailBridge::isKept(QString("me@gmail.com"), defaults));
    defaults.set("tobrenz.mail.accountAliases", QVariantMap{{"me@gmail.com", "A"}});
    EXPECT_EQ(GmailBridge::storedAliases(defaults), (GmailBridge::AliasTable{{"me@gmail.com", "A"}}));
}

TEST(GmailPendingScan, HandedOutOnceAndOnlyWhileReadingIsAllowed) {
    InMemoryDefaults defaults;
    defaults.set("tobrenz.mail.gmailPendingScanDays", qlonglong(30));
    defaults.set("tobrenz.pref.tracker.readingConsent", "declined");
    // Refusing leaves the 30 days stored, as the next line checks, so the scan is still there when
    // consent is given later.
    EXPECT_EQ(GmailBridge::takeScan(defaults), std::nullopt);
    EXPECT_EQ(defaults.integer("tobrenz.mail.gmailPendingScanDays"), 30);
    defaults.set("tobrenz.pref.tracker.readingConsent", "allowed");
    EXPECT_EQ(GmailBridge::takeScan(defaults), 30);
    // Handing the scan out removed it, so it cannot be started twice.
    EXPECT_EQ(GmailBridge::takeScan(defaults), std::nullopt);
    // Zero days is not a scan, even while reading is allowed.
    defaults.set("tobrenz.mail.gmailPendingScanDays", qlonglong(0));
    EXPECT_EQ(GmailBridge::takeScan(defaults), std::nullopt);
}

TEST(GmailGate, EnabledAndOriginsFollowTheDefaults) {
    InMemoryDefaults defaults;
    EXPECT_FALSE(GmailBridge::enabled(defaults));
    for (const char* client : {"gmail", "both"}) {
        defaults.set("tobrenz.pref.mail.client", client);
        EXPECT_TRUE(GmailBridge::enabled(defaults)) << client;
    }
    defaults.set("tobrenz.pref.mail.client", "appleMail");
    EXPECT_FALSE(GmailBridge::enabled(defaults));
    EXPECT_TRUE(GmailBridge::origins(defaults).isEmpty());
    defaults.set("GmailOffered", true);
    // The client setting still says "appleMail" here, so the set of origins follows GmailOffered
    // and not the chosen client.
    EXPECT_EQ(GmailBridge::origins(defaults), QSet<QString>{GmailBridge::extensionOrigin()});
    // Chrome extension IDs are 32 characters long, so this catches an origin with a mistyped
    // length or a trailing slash.
    EXPECT_EQ(GmailBridge::extensionOrigin().size(), QString("chrome-extension://").size() + 32);
}

TEST(GmailSelection, AnOpenedMessageAsAReading) {
    GmailMessage posted = withId("<m@x>");
    posted.subject = "";
    posted.from = "Ann";
    posted.date = "2024-05-01T09:30:00Z";
    posted.account = "Me@Gmail.com";
    // The caller passes in a finished account key, and access uses it as the ID while the name
    // keeps the posted spelling.
    const MailAccess access = GmailBridge::access(posted, QString("gmail:me@gmail.com"));
    ASSERT_TRUE(access.selectedMessage());
    const SelectedMessage& m = *access.selectedMessage();
    EXPECT_EQ(m.messageID, Field<QString>::value("<m@x>"));
    EXPECT_TRUE(m.subject.isEmpty());
    EXPECT_EQ(m.accountID, Field<QString>::value("gmail:me@gmail.com"));
    EXPECT_EQ(m.accountName, Field<QString>::value("Me@Gmail.com"));
    EXPECT_TRUE(m.dateReceived.hasValue());
    // Without a message ID the count decides: 0 is no selection and 4 is several. Neither needs an
    // account key.
    EXPECT_EQ(GmailBridge::access(withCount(0), std::nullopt), MailAccess::noSelection());
    EXPECT_EQ(GmailBridge::access(withCount(4), std::nullopt), MailAccess::multipleSelected(4));
}

}  // namespace
}  // namespace vantel
