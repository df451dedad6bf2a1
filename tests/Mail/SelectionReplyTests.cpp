/*
 * Checks how MailProvider::interpret() reads the text of a selection reply and maps failures of
 * the whole request to a MailAccess. A reply is either "N" with a count, or "M1", a record
 * separator and eleven fields split by unit separators. The first letter of a field gives its
 * state: V for a value, E for an error number, S for one that was skipped. The helpers build such
 * replies as plain strings, so no mail client or process is involved.
 */
#include "Mail/MailProvider.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// The ASCII unit separator (31) stands between fields and the record separator (30) between the
// marker and the fields.
const QString replyUS(QChar(31));
const QString replyRS(QChar(30));

QString record(const QStringList& fields) {
    return QStringLiteral("M1") + replyRS + fields.join(replyUS);
}

// The order is that of the reply, and the tests replace fields by index: 1 is the subject, 3 the
// date received, 8 the recipient count and 10 the content length.
QStringList plainFields() {
    return {"Vid@example.com",
            "VHello",
            "VAna <ana@example.com>",
            "V0",
            "V60.5",
            "VINBOX",
            "Vacc-1",
            "VWork",
            "V2",
            "V4101",
            "S"};
}

MailAccess interpretOutput(const QString& text, bool content = false) {
    return MailProvider::interpret(RunnerOutcome::output(text), content);
}

// Without a message this gives an empty one, so a reply read wrongly shows up as a failed
// comparison and not as a null access. The reference may point into `access`, which must outlive
// its use.
const SelectedMessage& messageOf(const MailAccess& access) {
    static const SelectedMessage none;
    return access.selectedMessage() ? *access.selectedMessage() : none;
}

}  // namespace

TEST(SelectionReply, CountLines) {
    EXPECT_EQ(interpretOutput("N0"), MailAccess::noSelection());
    EXPECT_EQ(interpretOutput("N3"), MailAccess::multipleSelected(3));
    // A bare count of 1 is not a message, since the record is missing. The count must be digits
    // only: a space or a minus sign makes the reply unreadable.
    EXPECT_EQ(interpretOutput("N1"), MailAccess::multipleSelected(1));
    for (const char* unreadable : {"N", "Nabc", "N 3", "N-2", "", "X", "M1"})
        EXPECT_EQ(interpretOutput(unreadable), MailAccess::failed(-3)) << unreadable;
}

TEST(SelectionReply, MessageRecordFields) {
    const MailAccess access = interpretOutput(record(plainFields()));
    ASSERT_EQ(access.which(), MailAccess::Case::message);
    const SelectedMessage& m = messageOf(access);
    EXPECT_EQ(m.messageID, Field<QString>::value("id@example.com"));
    // Dates are seconds since the epoch and may have a fraction: "V0" is the epoch itself, not a
    // missing date, and "V60.5" becomes 60500 ms.
    EXPECT_EQ(m.dateReceived, Field<Clock::WallTime>::value(Clock::WallTime{}));
    EXPECT_EQ(m.dateSent, Field<Clock::WallTime>::value(Clock::WallTime(std::chrono::milliseconds(60500))));
    EXPECT_EQ(m.accountName, Field<QString>::value("Work"));
    EXPECT_EQ(m.recipientCount, Field<long long>::value(2));
    EXPECT_EQ(m.mailRowID, Field<QString>::value("4101"));
    // The content length was not asked for, so it is absent altogether, which is not the same as
    // an empty field.
    EXPECT_EQ(m.contentLength, std::nullopt);
}

TEST(SelectionReply, FieldDecoding) {
    const struct {
        const char* field;
        Field<QString> subject;
    } texts[] = {
        {"E-1728", Field<QString>::unavailable(-1728)},
        {"E", Field<QString>::unavailable(-1)},
        {"Eabc", Field<QString>::unavailable(-1)},
        {"V", Field<QString>::empty()},
        {"", Field<QString>::empty()},
        {"Xyz", Field<QString>::empty()},
        {"S", Field<QString>::empty()},
    };
    for (const auto& c : texts) {
        QStringList fields = plainFields();
        fields[1] = c.field;
        EXPECT_EQ(messageOf(interpretOutput(record(fields))).subject, c.subject) << c.field;
    }
    // All but the first parse as a double, yet none fits a point in time. They have to be sorted
    // out before the conversion, which would otherwise overflow.
    for (const char* badDate : {"Vletters", "Vnan", "Vinf", "V1e300"}) {
        QStringList fields = plainFields();
        fields[3] = badDate;
        EXPECT_EQ(messageOf(interpretOutput(record(fields))).dateReceived, Field<Clock::WallTime>::empty())
            << badDate;
    }
    QStringList fields = plainFields();
    // Twenty digits exceed the range of long long, so the field is empty rather than wrapped or
    // clamped.
    fields[8] = "V99999999999999999999";
    EXPECT_EQ(messageOf(interpretOutput(record(fields))).recipientCount, Field<long long>::empty());
}

TEST(SelectionReply, ContentLengthOnlyWhenAsked) {
    QStringList fields = plainFields();
    // Asked for but skipped gives an empty field; not asked for gives none, even when the reply
    // holds a number, as the last check shows.
    EXPECT_EQ(messageOf(interpretOutput(record(fields), true)).contentLength, Field<long long>::empty());
    fields[10] = "V42";
    EXPECT_EQ(messageOf(interpretOutput(record(fields), true)).contentLength, Field<long long>::value(42));
    EXPECT_EQ(messageOf(interpretOutput(record(fields), false)).contentLength, std::nullopt);
}

TEST(SelectionReply, WrongShapesAreUnreadable) {
    // The record needs exactly eleven fields. Ten, twelve, another marker or a trailing record
    // separator make the whole reply unreadable, so fields are never taken from shifted positions.
    QStringList ten = plainFields();
    ten.removeLast();
    QStringList twelve = plainFields();
    twelve << "S";
    EXPECT_EQ(interpretOutput(record(ten)), MailAccess::failed(-3));
    EXPECT_EQ(interpretOutput(record(twelve)), MailAccess::failed(-3));
    EXPECT_EQ(interpretOutput("M2" + replyRS + plainFields().join(replyUS)), MailAccess::failed(-3));
    EXPECT_EQ(interpretOutput(record(plainFields()) + replyRS), MailAccess::failed(-3));
}

TEST(SelectionReply, EscapingRoundTripsAndDecodesOnlyItsThreeEscapes) {
    EXPECT_EQ(MailProvider::escapeField("50% off" + replyUS + replyRS), "50%25 off%1F%1E");
    EXPECT_EQ(MailProvider::unescapeField("50%25 off%1F"), "50% off" + replyUS);
    EXPECT_EQ(MailProvider::unescapeField("%1E"), replyRS);
    EXPECT_EQ(MailProvider::unescapeField("ends in %"), "ends in %");
    EXPECT_EQ(MailProvider::unescapeField("ends in %2"), "ends in %2");
    EXPECT_EQ(MailProvider::unescapeField("lower %1e %1f"), "lower %1e %1f");
    // The first % starts no escape and stays, and the %25 after it becomes the second one.
    EXPECT_EQ(MailProvider::unescapeField("%%25"), "%%");
    // Decoding is a single pass: %25 gives %, and the 25 that follows is not joined with it to
    // form another escape.
    EXPECT_EQ(MailProvider::unescapeField("%2525"), "%25");
    // Holds the literal text %1F beside a real unit separator. They stay apart only because
    // escaping also turns % itself into %25.
    const QString tricky = QStringLiteral("a%1F%") + replyUS + replyRS + QStringLiteral("é😀");
    EXPECT_EQ(MailProvider::unescapeField(MailProvider::escapeField(tricky)), tricky);
}

TEST(SelectionReply, WholeRequestErrors) {
    // No connection and a refusal both end as denied permission. An unreadable client answer gets
    // -3, the same code as a reply text that cannot be parsed, while a plain failure gets -1.
    const struct {
        RunnerOutcome outcome;
        MailAccess access;
    } cases[] = {
        {RunnerOutcome::timedOut(), MailAccess::timedOut()},
        {RunnerOutcome::failed(), MailAccess::failed(-1)},
        {RunnerOutcome::clientFailed(MailClientFailure::notRunning), MailAccess::mailNotRunning()},
        {RunnerOutcome::clientFailed(MailClientFailure::notConnected), MailAccess::permissionDenied()},
        {RunnerOutcome::clientFailed(MailClientFailure::refused), MailAccess::permissionDenied()},
        {RunnerOutcome::clientFailed(MailClientFailure::timedOut), MailAccess::timedOut()},
        {RunnerOutcome::clientFailed(MailClientFailure::unreadable), MailAccess::failed(-3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailProvider::interpret(c.outcome, false), c.access)
            << static_cast<int>(c.outcome.which) << " / " << static_cast<int>(c.outcome.failure);
}
