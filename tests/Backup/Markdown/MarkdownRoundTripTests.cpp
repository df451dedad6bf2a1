// Notes exported and imported back: into the same database nothing changes, and into a
// fresh one whose organiser knows the emails but holds no notes each note comes back on
// its own email, as it was.
#include "Backup/MarkdownImport.h"
#include "Backup/MarkdownNoteExport.h"
#include "MarkdownTestSupport.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <map>

namespace vantel::test {
namespace {

// Saving and looking up both build their identity here, so a note is found again just when account
// and Message-ID are the same.
ResolvedIdentity roundTripRfcOf(const QString& account, const QString& id) {
    return {MessageIdentity::rfc(account, id), std::nullopt};
}

// Imports one folder and waits for the end of it. The lookup holds the organiser by reference,
// which is sound because the wait is over before this function returns.
MarkdownImport::Report importInto(const QString& folder, NoteStoring& notes, OrganizerStore& organiser) {
    return await(MarkdownImport::run(
        {folder}, notes, [&](MarkdownImport::EmailName name) -> QCoro::Task<std::optional<ResolvedIdentity>> {
            // A name without a Message-ID is looked up by its digest, which needs the account to
            // match; a Message-ID can also be found under another account.
            if (name.messageID.isEmpty())
                co_return organiser.knownFingerprint(name.account, name.fingerprint);
            co_return organiser.knownIdentity(name.messageID, name.account);
        }));
}

TEST(MarkdownRoundTrip, AnExportImportsBackWholeOnEveryNotesOwnEmail) {
    TemporaryFolder folder;
    const QString original = folder.file("original/vantel.sqlite");
    // Each text tries one thing that could be lost on the way: CRLF line ends, a body that starts
    // like front matter, quotes and backslashes, blank lines at the edges, a link to another
    // email. The keys are the Message-IDs.
    const std::map<QString, QString> texts = {
        {"plain@x", "Plain note"},
        {"crlf@x", "  Line one\r\nLine two\r\n\r\n"},
        {"front@x", "---\nlooks: like front matter\n---\nbody after it"},
        {"quote@x", "Tag \"quoted\" \\ and unicode caf\u00E9 \U0001F600\n"},
        {"blank@x", "\n\nBlank lines around\n"},
        {"link@x", "Follows up message:<plain@x> from last week"},  // its body names another email
        {"two@x", "Known under two accounts"},
    };
    const QString digest(64, 'd');
    {
        // The block ends before the export starts, so both stores are closed by the time the file
        // is read again.
        NoteStore notes(original);
        for (const auto& [id, text] : texts) notes.save(text, roundTripRfcOf("acct", id));
        notes.save("Mail without a Message-ID", {MessageIdentity::fingerprint("acct", digest), std::nullopt});
        OrganizerStore organiser(original);
        // The colon, the quotes and the backslash all mean something in front matter, so this name
        // comes back whole only if it is escaped.
        const TagRecord awkward = organiser.createTag("Re: \"offer\" \\ x", std::nullopt);
        const TagRecord plain = organiser.createTag("alpha", std::nullopt);
        // The organiser files only emails with a Message-ID.
        for (const QUuid& note : SQLiteDatabase(original).query(
                 "SELECT n.id FROM notes n JOIN email_references r ON r.id = n.email_reference_id WHERE "
                 "r.message_id IS NOT NULL",
                 {}, [](const auto& row) { return QUuid::fromString(*row.text(0)); })) {
            organiser.attachTag(awkward.id, note);
            organiser.attachTag(plain.id, note);
            organiser.setStatus(TrackerStatus::waiting, QStringLiteral("2024-05-03"), note);
        }
        // Written straight into the table, in seconds: 1714640400 is the 2024-05-02T09:00:00Z
        // looked for in the files below.
        SQLiteDatabase(original).run(
            "INSERT INTO follow_up_reminders (note_id, remind_at, snoozed_until, delivered_at, updated_at) "
            "SELECT n.id, 1714640400, NULL, NULL, 1 FROM notes n JOIN email_references r ON r.id = "
            "n.email_reference_id WHERE r.message_id IS NOT NULL");
        // The slash could not stand in a file name, and the quotes need escaping in the front
        // matter.
        organiser.createTemplate("Thanks/Bye: \"x\"", "Thank you");
    }
    // The seven texts and the note saved under a digest make eight.
    const std::size_t noteCount = texts.size() + 1;

    QDir().mkpath(folder.file("out"));
    const auto result =
        MarkdownNoteExport::exportNotes(original, folder.file("out"), QDateTime::currentDateTimeUtc());
    ASSERT_EQ(result.noteCount, static_cast<std::int64_t>(noteCount));
    ASSERT_EQ(result.templateCount, 1);
    // Lists the top folder without going into Templates, so just notes are checked here.
    for (const QString& name : QDir(result.folder).entryList({"*.md"}, QDir::Files)) {
        const QString text = QString::fromUtf8(readFile(result.folder + "/" + name));
        // The digest note was given no tags, status or reminder, so the lines expected below are
        // not in its file.
        if (text.contains("fingerprint: ")) continue;
        // The order shows that case is ignored in sorting: by character code the R of "Re" would
        // come before the a of "alpha".
        EXPECT_TRUE(text.contains("tags: [\"alpha\", \"Re: \\\"offer\\\" \\\\ x\"]")) << text.toStdString();
        EXPECT_TRUE(text.contains("remind_at: \"2024-05-02T09:00:00Z\"")) << text.toStdString();
    }

    // Back into the database it came from: every note is already there.
    {
        NoteStoreActor notes(std::make_unique<NoteStore>(original));
        OrganizerStore organiser(original);
        const auto same = importInto(result.folder, notes, organiser);
        // Neither a new note nor text added to an old one: a second import of the same files must
        // not make notes grow.
        EXPECT_EQ(same.imported + same.appended, 0);
        EXPECT_EQ(same.noLink.size(), 1);  // the template
        EXPECT_TRUE(same.notSeen.isEmpty() && same.failed.isEmpty()) << same.summary().toStdString();
    }

    // A fresh database that knows the emails (the one of two accounts too) and holds no notes.
    const QString fresh = folder.file("fresh/vantel.sqlite");
    // Opened before the raw inserts below, which need the tables to be there.
    NoteStoreActor notes(std::make_unique<NoteStore>(fresh));
    {
        SQLiteDatabase db(fresh);
        const QString insert =
            "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
            "identity_method, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 1)";
        int n = 0;
        // Most emails are known here under "here" although the files say "acct", so they can be
        // found just because their Message-ID has a single account. The email two@x keeps "acct",
        // since it gets a second account next.
        for (const auto& [id, text] : texts)
            db.run(insert, {QString("REF-%1").arg(++n), id == "two@x" ? "acct" : "here", id, nullptr,
                            "rfc_message_id"});
        // With two accounts for two@x the Message-ID alone no longer decides, and the account line
        // in the file has to.
        db.run(insert, {"REF-other", "other", "two@x", nullptr, "rfc_message_id"});
        // The account has to be "acct" as in the original, because a digest is not looked for
        // under other accounts.
        db.run(insert, {"REF-digest", "acct", nullptr, digest, "composite_fingerprint"});
    }
    OrganizerStore organiser(fresh);
    const auto report = importInto(result.folder, notes, organiser);
    EXPECT_EQ(report.imported, static_cast<int>(noteCount));
    EXPECT_EQ(report.appended, 0);
    ASSERT_EQ(report.noLink.size(), 1);
    // The template is the one file that names no email, so it is reported and not imported.
    EXPECT_TRUE(report.noLink[0].startsWith("template-"));
    EXPECT_TRUE(report.notSeen.isEmpty() && report.failed.isEmpty()) << report.summary().toStdString();
    for (const auto& [id, text] : texts) {
        // The lookup uses the accounts of this database, not the ones in the files. For link@x it
        // also shows that the note did not land on plain@x, the email its body mentions.
        const auto note = await(notes.note(roundTripRfcOf(id == "two@x" ? "acct" : "here", id)));
        ASSERT_TRUE(note) << id.toStdString();
        // Outer blanks do not survive the trip: "  Line one\r\nLine two\r\n\r\n" is expected back
        // as "Line one\nLine two".
        QString expected = Text::trimmedWhitespaceAndNewlines(text);
        expected.replace("\r\n", "\n");  // split reads front matter files with LF line ends
        EXPECT_EQ(note->content, expected) << id.toStdString();
    }
    const auto byDigest = await(notes.note({MessageIdentity::fingerprint("acct", digest), std::nullopt}));
    ASSERT_TRUE(byDigest);
    EXPECT_EQ(byDigest->content, "Mail without a Message-ID");
    // Rules out extra notes, which the lookups above would not notice.
    EXPECT_EQ(SQLiteDatabase(fresh).scalarInt("SELECT COUNT(*) FROM notes"), static_cast<int>(noteCount));
}

// The front matter's name of the email comes before a link in the body; the account and
// digest lines are read with the export's escapes undone; an old export without them
// still finds its email by a link alone.
TEST(MarkdownRoundTrip, TheFrontMatterNamesTheEmailBeforeAnyLink) {
    using Name = MarkdownImport::EmailName;
    // A name holds the Message-ID, the digest and the account, in that order. An account without
    // either of the others names no email, and a digest with a space in it is not accepted, so
    // both of those cases give nothing.
    const std::vector<std::pair<QString, std::optional<Name>>> cases = {
        {"---\nmessage_id: \"own@x\"\naccount: \"a \\\"b\\\" \\u00E9\"\n---\nsee message:<other@x>",
         Name{"own@x", {}, QString("a \"b\" \u00E9")}},
        {"---\nfingerprint: \"f00d\"\n---\nsee message:<other@x>", Name{{}, "f00d", std::nullopt}},
        {"---\ntobrenz_note_id: \"N\"\n---\nsee message:<other@x>", Name{"other@x", {}, std::nullopt}},
        {"---\ntobrenz_note_id: \"N\"\naccount: \"a\"\n---\nno link", std::nullopt},
        {"---\nfingerprint: \"has space\"\n---\nbody", std::nullopt},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(MarkdownImport::emailName(text), name) << text.toStdString();
}

TEST(MarkdownRoundTrip, TheOrganiserKnowsAnEmailOnlyUnderOneAccount) {
    TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    {
        // Opening the store and closing it again leaves a database with its tables, ready for the
        // raw inserts.
        NoteStore create(path);
    }
    SQLiteDatabase db(path);
    const QString insert =
        "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, identity_method, "
        "created_at, updated_at) VALUES (?, ?, ?, NULL, 'rfc_message_id', 1, 1)";
    db.run(insert, {"R1", "acct", "one@x"});
    db.run(insert, {"R2", "a1", "two@x"});
    db.run(insert, {"R3", "a2", "two@x"});
    // A null account and an empty one are kept apart: the first gives an identity without account,
    // the second an identity whose account is the empty string.
    db.run(insert, {"R4", nullptr, "unscoped@x"});
    db.run(insert, {"R5", "", "empty@x"});
    OrganizerStore organiser(path);
    EXPECT_EQ(organiser.knownIdentity("one@x"), roundTripRfcOf("acct", "one@x"));
    // Two accounts and no hint leave the choice open, so nothing is returned rather than one of
    // them at random.
    EXPECT_EQ(organiser.knownIdentity("two@x"), std::nullopt);
    EXPECT_EQ(organiser.knownIdentity("two@x", "a2"), roundTripRfcOf("a2", "two@x"));
    // A hint that matches neither a1 nor a2 does not help either.
    EXPECT_EQ(organiser.knownIdentity("two@x", "a3"), std::nullopt);
    // With one account on record the hint is overruled: the answer carries "acct", not
    // "elsewhere".
    EXPECT_EQ(organiser.knownIdentity("one@x", "elsewhere"), roundTripRfcOf("acct", "one@x"));
    EXPECT_EQ(organiser.knownIdentity("nobody@x"), std::nullopt);
    EXPECT_EQ(organiser.knownIdentity("unscoped@x"),
              (ResolvedIdentity{MessageIdentity::unscopedRFC("unscoped@x"), std::nullopt}));
    EXPECT_EQ(organiser.knownIdentity("empty@x"), roundTripRfcOf("", "empty@x"));
    db.run(
        "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, identity_method, "
        "created_at, updated_at) VALUES ('R6', 'acct', NULL, 'f00d', 'composite_fingerprint', 1, 1)");
    EXPECT_EQ(organiser.knownFingerprint("acct", "f00d"),
              (ResolvedIdentity{MessageIdentity::fingerprint("acct", "f00d"), std::nullopt}));
    // A digest gets no such leeway: another account, or none given, finds nothing even though the
    // digest is on record once.
    EXPECT_EQ(organiser.knownFingerprint("other", "f00d"), std::nullopt);
    EXPECT_EQ(organiser.knownFingerprint(std::nullopt, "f00d"), std::nullopt);
}

}  // namespace
}  // namespace vantel::test
