/*
 * Exercises a note store through its public calls on a temporary database, first its version
 * history and then its attachments. Saving over a note may turn the replaced text into a version,
 * depending on the time moved by advance(), so the order of saves and advances decides which texts
 * survive. Attachments hang on an email reference that exists with or without a note and goes when
 * nothing holds it. Where a case needs a state the store would not produce itself, raw() opens a
 * second connection to the same file.
 */
#include "Notes/Stores/NoteAttachmentLimits.h"
#include "StoreTestSupport.h"

namespace vantel::test {
namespace {

using NoteVersions = StoreTest;

// A save stores the text it replaces, not the new one. "first" becomes a version when "second"
// arrives, "second" is overwritten by "third" too soon and is lost, and six minutes later "fourth"
// pushes "third" into the history.
TEST_F(NoteVersions, WritesAtMostOneVersionPerFiveMinutes) {
    auto store = open();
    const auto email = rfc("A", "m");
    store->save("first", email);
    const auto firstSaved = clock.now();
    advance(60000);
    store->save("second", email);
    advance(60000);
    store->save("third", email);  // within five minutes of the version: none
    auto versions = store->versions(email);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].content, "first");
    // A version carries the time its text was saved, not the time it was replaced a minute later.
    EXPECT_EQ(versions[0].savedAt, firstSaved);
    advance(6 * 60000);
    store->save("fourth", email);
    versions = store->versions(email);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].content, "third");
    EXPECT_EQ(versions[1].content, "first");
}

// keepVersion() ignores the five-minute limit, so text typed since the last version survives a
// restore. It returns false when there is nothing to keep: no note, or a newest version that
// already has the text.
TEST_F(NoteVersions, KeepingBeforeARestoreSavesTheTextSinceTheLastVersion) {
    auto store = open();
    const auto email = rfc("A", "m");
    EXPECT_FALSE(store->keepVersion(email));  // no note yet
    store->save("original", email);
    advance(NoteStore::versionInterval);
    store->save("at t", email);  // "original" becomes a version at t
    advance(60000);
    store->save("at t+1", email);  // within five minutes: no version
    advance(60000);
    EXPECT_TRUE(store->keepVersion(email));
    EXPECT_FALSE(store->keepVersion(email)) << "the newest version already holds the text";
    store->save("original", email);  // the restore itself
    QStringList texts;
    for (const auto& version : store->versions(email)) texts << version.content;
    // "at t" is missing because it was replaced inside the interval before keepVersion() ran. The
    // restoring save adds no third entry.
    EXPECT_EQ(texts, (QStringList{"at t+1", "original"}));
    EXPECT_EQ(store->note(email)->content, "original");
}

TEST_F(NoteVersions, KeepsTheNewestFifty) {
    auto store = open();
    const auto email = rfc("A", "m");
    store->save("text 0", email);
    // The loop makes 51 replacements, so "text 0" to "text 50" each become a version while "text
    // 51" stays the current note. Fifty are kept, which drops "text 0" and leaves "text 1" as the
    // oldest. Advancing by the full interval each time is what lets every save make a version.
    for (int i = 1; i <= 51; ++i) {
        advance(NoteStore::versionInterval);
        store->save("text " + QString::number(i), email);
    }
    const auto versions = store->versions(email);
    ASSERT_EQ(versions.size(), 50u);
    EXPECT_EQ(versions.front().content, "text 50");
    EXPECT_EQ(versions.back().content, "text 1");
}

TEST_F(NoteVersions, AVersionOfAFutureDatedNoteIsDatedAtTheSave) {
    auto store = open();
    store->save("from the future", rfc("A", "m"));
    // Moves the note's time one day (86400000 ms) ahead, as if it came from a computer with a fast
    // clock. The version must then take the time of the replacing save, not the stored time in the
    // future.
    raw()->run("UPDATE notes SET updated_at = updated_at + 86400000");
    advance(1000);
    store->save("now", rfc("A", "m"));
    EXPECT_EQ(store->versions(rfc("A", "m")).at(0).savedAt, clock.now());
}

using NoteAttachments = StoreTest;

// An attachment can come first: the email gets a reference but still no note. The name loses its
// folder part, and unknown ids give an empty result or false instead of an error.
TEST_F(NoteAttachments, AttachingWithoutANoteCreatesTheReference) {
    auto store = open();
    const auto email = rfc("A", "m");
    const NoteAttachment added = store->addAttachment("docs/report.pdf", "com.adobe.pdf", "PDF", email);
    EXPECT_EQ(added.name, "report.pdf");
    EXPECT_EQ(added.byteCount, 3);
    EXPECT_EQ(added.addedAt, clock.now());
    EXPECT_EQ(store->note(email), std::nullopt);
    EXPECT_EQ(store->attachments(email), std::vector<NoteAttachment>{added});
    EXPECT_EQ(store->attachmentData(added.id), QByteArray("PDF"));
    EXPECT_EQ(store->attachmentData(QUuid::createUuid()), std::nullopt);
    EXPECT_FALSE(store->removeAttachment(QUuid::createUuid()));
}

TEST_F(NoteAttachments, EnforcesTheSizeLimitExactly) {
    auto store = open();
    const auto email = rfc("A", "m");
    EXPECT_EQ(errorOf([&] { store->addAttachment("a", "t", {}, email); }), NoteStoreError::emptyContent());
    // 10485760 is 10 * 1024 * 1024 bytes. That size is still accepted, one byte more throws, and
    // empty data has its own error.
    EXPECT_EQ(store->addAttachment("a", "t", QByteArray(10485760, 'z'), email).byteCount, 10485760);
    EXPECT_EQ(errorOf([&] { store->addAttachment("a", "t", QByteArray(10485761, 'z'), email); }),
              NoteStoreError::contentTooLong(10485760));
    // Only the accepted file is listed, so the two refused calls left no row behind.
    EXPECT_EQ(store->attachments(email).size(), 1u);
}

TEST_F(NoteAttachments, CleansNamesAndTypes) {
    struct Case {
        QString given;
        QString clean;
    };
    // The last non-empty path component is used, so a trailing slash does not empty the name.
    // Blanks at the ends and control characters go, and a name with nothing left becomes
    // "Attachment".
    for (const Case& row : std::vector<Case>{
             {"a/b/c.txt", "c.txt"},
             {"folder/name.txt/", "name.txt"},
             {"  spaced  ", "spaced"},
             {QString("\t\u200b\x01 "), "Attachment"},
             {"", "Attachment"},
             {"///", "Attachment"},
             {QString("na\u0007me"), "name"},
             {QString(300, 'n'), QString(255, 'n')},
         })
        EXPECT_EQ(NoteAttachmentLimits::cleanName(row.given), row.clean) << row.given.toStdString();
    EXPECT_EQ(NoteAttachmentLimits::cleanType(""), "public.data");
    EXPECT_EQ(NoteAttachmentLimits::cleanType(QString(256, 't')), QString(255, 't'));
}

// The schema counts scalars, so long names are cut within 255 of them at a character
// boundary and stored; a name copied from another computer is often decomposed.
TEST_F(NoteAttachments, LongNamesOfManyScalarsAreCutAndStored) {
    struct Case {
        const char* name;
        QString given;
        QString stored;
    };
    // Two scalars that read as one character. 127 of them make 254 scalars; a 128th would need
    // 256, so the cut falls one short of the limit instead of splitting a letter from its accent.
    const QString accent = QStringLiteral(u"e\u0301");
    // A flag is a pair of scalars too. After the single "x", 127 flags fill the limit exactly: 1 +
    // 2 * 127 = 255.
    const QString flag = QStringLiteral(u"\U0001F1EB\U0001F1F7");
    for (const Case& c : std::vector<Case>{
             {"decomposed accents", accent.repeated(200), accent.repeated(127)},
             {"emoji", QStringLiteral(u"\U0001F4C4").repeated(300),
              QStringLiteral(u"\U0001F4C4").repeated(255)},
             {"flags after one letter", "x" + flag.repeated(200), "x" + flag.repeated(127)},
         }) {
        auto store = open();
        // The type is cut by the same rule as the name. The case name serves as message ID, which
        // keeps the rows apart, since each pass opens the same database file.
        const NoteAttachment added =
            store->addAttachment(c.given, accent.repeated(300), "x", rfc("A", c.name));
        EXPECT_EQ(added.name, c.stored) << c.name;
        EXPECT_EQ(added.type, accent.repeated(127)) << c.name;
        EXPECT_EQ(store->attachments(rfc("A", c.name)).at(0).name, c.stored) << c.name;
    }
}

TEST_F(NoteAttachments, RemovingTheLastAttachmentReleasesTheReference) {
    auto store = open();
    const auto email = rfc("A", "m");
    const auto first = store->addAttachment("1", "t", "1", email);
    const auto second = store->addAttachment("2", "t", "2", email);
    EXPECT_TRUE(store->removeAttachment(first.id));
    EXPECT_EQ(store->attachments(email), std::vector<NoteAttachment>{second});
    // The second attachment still holds the reference; removing that one deletes it.
    EXPECT_EQ(count("email_references"), 1);
    EXPECT_TRUE(store->removeAttachment(second.id));
    EXPECT_EQ(count("email_references"), 0);

    const auto kept = store->addAttachment("3", "t", "3", email);
    store->save("note", email);
    // Here the note holds the reference, so losing the last attachment must not take the note with
    // it.
    EXPECT_TRUE(store->removeAttachment(kept.id));
    EXPECT_EQ(store->note(email)->content, "note");
}

}  // namespace
}  // namespace vantel::test
