// The checksum worked out by hand from the byte rules: a test-side byte builder writes
// the expected stream section by section, independent of the records' own field lists.
#include "Backup/BackupChecksum.h"
#include "Support/Sha256.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Collects the expected stream in a QByteArray and hashes it at the end. The append methods return
// the builder itself, so a record is written as one chain in the order of its fields. It knows
// nothing of the payload types, so a field that changes place there does not move here with it.
class Bytes {
public:
    // The most significant byte goes first, whatever the byte order of the machine: the shift runs
    // from 56 bits down to 0, so 1 becomes seven 0x00 bytes and then 0x01.
    Bytes& u64(std::uint64_t v) {
        for (int i = 7; i >= 0; --i) bytes_.append(static_cast<char>((v >> (i * 8)) & 0xFF));
        return *this;
    }
    // The cast to unsigned keeps the two's complement bits, so -8 becomes seven 0xFF bytes and
    // 0xF8.
    Bytes& i(std::int64_t v) { return u64(static_cast<std::uint64_t>(v)); }
    // The length goes ahead of the text and counts bytes, so "ab" then "c" cannot give the same
    // stream as "a" then "bc".
    Bytes& s(const std::string& text) {
        u64(text.size());
        bytes_.append(text.data(), static_cast<qsizetype>(text.size()));
        return *this;
    }
    // An absent value is the flag byte alone; a present one adds its length and text, so "K" takes
    // 1 + 8 + 1 = 10 bytes.
    Bytes& os(const std::optional<std::string>& text) {
        bytes_.append(text ? '\1' : '\0');
        return text ? s(*text) : *this;
    }
    // A present 0 takes nine bytes, 0x01 and eight zeros, and so stays apart from an absent value.
    Bytes& oi(const std::optional<std::int64_t>& v) {
        bytes_.append(v ? '\1' : '\0');
        return v ? i(*v) : *this;
    }
    // A section without records is just its count, so one call stands for that many empty sections
    // in a row.
    Bytes& zeros(int counts) {
        for (int k = 0; k < counts; ++k) u64(0);
        return *this;
    }
    const QByteArray& data() const { return bytes_; }
    std::string hex() const { return Sha256::hexDigest(bytes_).toStdString(); }

private:
    QByteArray bytes_;
};

// The literal digests hold the format still: a change made alike in the builder and the checksum
// would pass the comparison between the two but fail against the literals.
TEST(BackupChecksum, GoldenDigestsOfEmptyPayloads) {
    BackupDocument::Payload level1;
    Bytes expected;
    expected.s("tobrenz.backup.data/1").zeros(2);
    // 8 bytes of length, 21 of tag and two counts of 8 bytes make 45.
    EXPECT_EQ(expected.data().size(), 45);
    EXPECT_EQ(BackupChecksum::hex(level1),
              "34af0172ecfa48310667a4c8c045ab5ca6e0e432581eae91eb7fb4f17a87613c");
    EXPECT_EQ(expected.hex(), BackupChecksum::hex(level1));

    BackupDocument::Payload withChains;
    withChains.chains.emplace();
    EXPECT_EQ(BackupChecksum::hex(withChains),
              "0c75f6946bf87dfb8b98f2e312ee883ad53f4911e3f1a004b66b04a9d9da390b");
    // An empty chains list is enough to move the tag from 1 to 2 and the section count from 2 to
    // 8.
    EXPECT_EQ(Bytes().s("tobrenz.backup.data/2").zeros(8).hex(), BackupChecksum::hex(withChains));

    // Level 11 writes all 37 sections, absent arrays as counts of 0, and a 22-byte tag.
    BackupDocument::Payload withEvents;
    withEvents.itemEvents.emplace();
    EXPECT_EQ(BackupChecksum::hex(withEvents),
              "0e26fe8e3981d649fa41d8b1916c0aefe19277d398d249c44ecdfbdcfb006341");
    EXPECT_EQ(Bytes().s("tobrenz.backup.data/11").zeros(37).hex(), BackupChecksum::hex(withEvents));

    // reminders never enters the stream; presence of a higher key alone sets the level.
    BackupDocument::Payload withReminders = level1;
    withReminders.reminders.emplace(3);
    EXPECT_EQ(BackupChecksum::hex(withReminders), BackupChecksum::hex(level1));
    BackupDocument::Payload trackersOnly;
    trackersOnly.trackers.emplace();
    EXPECT_EQ(Bytes().s("tobrenz.backup.data/9").zeros(31).hex(), BackupChecksum::hex(trackersOnly));
}

TEST(BackupChecksum, ValueForms) {
    // A present empty optional string is 0x01 and eight zeros, an absent one 0x00; a
    // four-byte character counts 4; -1 is eight 0xFF bytes.
    BackupDocument::Payload p;
    p.emailReferences.push_back({"A", std::string(), std::nullopt, std::nullopt, "m", -1, 0});
    p.notes.push_back({"N", "A", "\xF0\x9F\x98\x80", 1, 2});
    Bytes expected;
    expected.s("tobrenz.backup.data/1").u64(1);
    expected.s("A").os(std::string()).os(std::nullopt).os(std::nullopt).s("m").i(-1).i(0);
    expected.u64(1).s("N").s("A").u64(4);
    // The character's four bytes are added by hand after a written count of 4, so this check does
    // not lean on s() for counting bytes rather than characters.
    QByteArray raw = expected.data();
    raw.append("\xF0\x9F\x98\x80");
    raw.append(Bytes().i(1).i(2).data());
    EXPECT_TRUE(raw.contains(QByteArray(8, '\xFF')));
    EXPECT_EQ(Sha256::hexDigest(raw).toStdString(), BackupChecksum::hex(p));

    BackupDocument::Payload absent = p;
    // Resetting turns the key's nine bytes into one, so an empty account key and a missing one
    // must hash apart.
    absent.emailReferences[0].accountKey.reset();
    EXPECT_NE(BackupChecksum::hex(absent), BackupChecksum::hex(p));
}

// Puts one record in each of the 34 lists and compares a single digest, so a failure says that
// some byte differs but not in which section. The integers mostly climb from 1 to 59, which makes
// swapped fields show.
TEST(BackupChecksum, EveryRecordTypeInTableOrder) {
    BackupDocument::Payload p;
    p.emailReferences = {{"R", "acc", "mid", std::nullopt, "rfc_message_id", 1, 2}};
    p.notes = {{"N", "R", "body", 3, 4}};
    p.chains = {{"C", "List", "#112233", 5, 6}};
    p.chainItems = {{"C", "R", 7, -8}};
    p.emailLabels = {{"R", "Title", std::nullopt, 9, 10}};
    p.tags = {{"T", "Tag", std::nullopt, 11, 12}};
    p.noteTags = {{BackupNoteTag{"N", "T"}}};
    p.noteStatus = {{"N", "open", "2024-05-01", 13}};
    p.followUpReminders = {{"N", 14, 15, std::nullopt, 16}};
    p.savedViews = {{"V", "View", "{}", 17, 18, 19}};
    p.noteTemplates = {{"P", "Tpl", "text", 20, 21, 22}};
    p.threads = {{"H", "Co", "co", std::nullopt, 1, 23, 24}};
    p.threadItems = {{"R", "H", "auto", 25}};
    p.threadAliases = {{BackupThreadAlias{"alias", "H"}}};
    // The last two values, trackerId "K" and archivedAt 29, are not written with the rest of the
    // record but in the second and third passes near the end of the stream.
    p.applications = {{"A", "co", "Co", "Dev", "applied", 0, 26, "[]", "H", std::nullopt, 27, 28, "K", 29}};
    p.applicationEmails = {{"R", "A", "offer", 30, "manual", 31}};
    p.applicationAliases = {{"co", "dev", "A"}};
    p.applicationIgnored = {{"R", 32}};
    p.customStages = {{"S", "Stage", std::nullopt, 33, 34, "K", 0}};
    p.emailTags = {{"R", "T", 35}};
    p.emailStatus = {{"R", "done", std::nullopt, 36, 37}};
    p.emailReminders = {{"R", 38, std::nullopt, 39, 40}};
    p.emailPins = {{"R", 41}};
    p.noteVersions = {{"W", "R", "old", 42, 43}};
    p.noteAttachments = {{"F", "R", "a.txt", "public.data", "AA==", 44}};
    p.emailViews = {{"R", 45}};
    p.personCards = {{"sk", "card", 46}};
    p.companyNotes = {{"H", "sum", 47}};
    p.trackers = {{"K", "Jobs", "custom", 48, 49}};
    p.replySnippets = {{"Q", "Snip", "hi", 50, 51, 52}};
    p.itemChecklist = {{"E", "A", "do", 1, 53, 54, 55}};
    p.trackerFields = {{"D", "K", "Pay", "amount", 56, 57}};
    p.itemFieldValues = {{"A", "D", "1.00", 58}};
    p.itemEvents = {{"X", "A", "stage", "saved", std::nullopt, 59}};

    Bytes b;
    b.s("tobrenz.backup.data/11");
    b.u64(1).s("R").os("acc").os("mid").os(std::nullopt).s("rfc_message_id").i(1).i(2);
    b.u64(1).s("N").s("R").s("body").i(3).i(4);
    b.u64(1).s("C").s("List").os("#112233").i(5).i(6);
    b.u64(1).s("C").s("R").i(7).i(-8);
    b.u64(1).s("R").s("Title").os(std::nullopt).oi(9).i(10);
    b.u64(1).s("T").s("Tag").os(std::nullopt).i(11).i(12);
    b.u64(1).s("N").s("T");
    b.u64(1).s("N").s("open").os("2024-05-01").i(13);
    b.u64(1).s("N").i(14).oi(15).oi(std::nullopt).i(16);
    b.u64(1).s("V").s("View").s("{}").i(17).i(18).i(19);
    b.u64(1).s("P").s("Tpl").s("text").i(20).i(21).i(22);
    b.u64(1).s("H").s("Co").os("co").os(std::nullopt).i(1).i(23).i(24);
    b.u64(1).s("R").s("H").s("auto").i(25);
    b.u64(1).s("alias").s("H");
    b.u64(1)
        .s("A")
        .s("co")
        .s("Co")
        .s("Dev")
        .s("applied")
        .i(0)
        .oi(26)
        .s("[]")
        .os("H")
        .oi(std::nullopt)
        .i(27)
        .i(28);
    b.u64(1).s("R").s("A").os("offer").oi(30).s("manual").i(31);
    b.u64(1).s("co").s("dev").s("A");
    b.u64(1).s("R").i(32);
    b.u64(1).s("S").s("Stage").os(std::nullopt).i(33).i(34);
    b.u64(1).s("R").s("T").i(35);
    b.u64(1).s("R").s("done").os(std::nullopt).i(36).i(37);
    b.u64(1).s("R").i(38).oi(std::nullopt).oi(39).i(40);
    b.u64(1).s("R").i(41);
    b.u64(1).s("W").s("R").s("old").i(42).i(43);
    b.u64(1).s("F").s("R").s("a.txt").s("public.data").s("AA==").i(44);
    b.u64(1).s("R").i(45);
    b.u64(1).s("sk").s("card").i(46);
    b.u64(1).s("H").s("sum").i(47);
    b.u64(1).s("K").s("Jobs").s("custom").i(48).i(49);
    // A later pass repeats the count but no record id, so a value belongs to its record by
    // position alone. The three extra passes and the 34 lists make the 37 sections of level 11.
    b.u64(1).os("K");        // applications, second pass
    b.u64(1).os("K").oi(0);  // custom stages, second pass
    b.u64(1).s("Q").s("Snip").s("hi").i(50).i(51).i(52);
    b.u64(1).s("E").s("A").s("do").i(1).i(53).i(54).i(55);
    b.u64(1).s("D").s("K").s("Pay").s("amount").i(56).i(57);
    b.u64(1).s("A").s("D").s("1.00").i(58);
    b.u64(1).s("X").s("A").s("stage").os("saved").os(std::nullopt).i(59);
    b.u64(1).oi(29);  // applications, third pass
    EXPECT_EQ(b.hex(), BackupChecksum::hex(p));

    // Below level 9 the later fields are not covered at all.
    BackupDocument::Payload level5;
    level5.applications = p.applications;
    // The copy has its own applications, so level5 keeps both fields while plain loses them. Equal
    // digests then show that neither value reached the stream.
    BackupDocument::Payload plain = level5;
    plain.applications->front().trackerId.reset();
    plain.applications->front().archivedAt.reset();
    EXPECT_EQ(BackupChecksum::hex(level5), BackupChecksum::hex(plain));
}

}  // namespace
}  // namespace vantel
