/*
 * Checks when mail records count as equal: the case and its payload both matter, from single
 * fields up to whole messages, accesses and timed observations. The last test turns client values
 * into text and back. All records are built by hand, so no mail program is involved.
 */
#include "Mail/MailClient.h"
#include "Mail/MailObservation.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

SelectedMessage sampleMessage() {
    SelectedMessage m;
    m.messageID = Field<QString>::value("abc@example.com");
    m.subject = Field<QString>::value("Hello");
    m.recipientCount = Field<long long>::value(2);
    return m;
}

}  // namespace

TEST(MailSelectionRecords, FieldsCompareByCaseAndPayload) {
    EXPECT_NE(Field<QString>::unavailable(-1728), Field<QString>::unavailable(-1700));
    EXPECT_NE(Field<QString>::unavailable(-1728), Field<QString>::empty());
    EXPECT_EQ(Field<QString>::empty(), Field<QString>());
    EXPECT_EQ(*Field<QString>::unavailable(-1728).code(), -1728);
    EXPECT_EQ(Field<QString>::value("a"), Field<QString>::value("a"));
}

TEST(MailSelectionRecords, MessagesAndAccessesCompareFieldByField) {
    SelectedMessage a = sampleMessage();
    SelectedMessage b = sampleMessage();
    EXPECT_EQ(MailAccess::message(a), MailAccess::message(b));
    b.recipientCount = Field<long long>::value(3);
    EXPECT_NE(MailAccess::message(a), MailAccess::message(b));

    // Puts the recipient count of 3 back to 2, so that the inequality below can come only from
    // contentLength.
    b = a;
    b.contentLength = Field<long long>::empty();  // asked for and not had differs from not asked
    EXPECT_NE(a, b);

    EXPECT_NE(MailAccess::multipleSelected(2), MailAccess::multipleSelected(3));
    EXPECT_NE(MailAccess::failed(-1), MailAccess::failed(-3));
    EXPECT_NE(MailAccess::timedOut(), MailAccess::noSelection());

    // An unreadable id stays a failure of that one field. The access still reports the message
    // case, not a failed one.
    SelectedMessage noID = a;
    noID.messageID = Field<QString>::unavailable(-1728);
    EXPECT_EQ(MailAccess::message(noID).which(), MailAccess::Case::message);
}

TEST(MailSelectionRecords, ObservationsDifferByTime) {
    const MailObservation first{MailAccess::noSelection(), 0.1, Clock::WallTime(std::chrono::seconds(10))};
    MailObservation second = first;
    EXPECT_EQ(first, second);
    // One millisecond is enough to make two observations unequal, so comparing them does not tell
    // whether the selection itself changed.
    second.observedAt += std::chrono::milliseconds(1);
    EXPECT_NE(first, second);
}

TEST(MailSelectionRecords, MailClientRawValues) {
    for (MailClient client : allMailClients) EXPECT_EQ(mailClientFromRaw(rawValue(client)), client);
    EXPECT_EQ(rawValue(MailClient::appleMail), "appleMail");
    // Lookup is case-sensitive, and unknown or empty text gives nullopt, not a default client.
    EXPECT_EQ(mailClientFromRaw("AppleMail"), std::nullopt);
    EXPECT_EQ(mailClientFromRaw(""), std::nullopt);
}
