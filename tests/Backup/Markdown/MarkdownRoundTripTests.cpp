// Notes exported, given the message_id line a user adds, and imported into a fresh
// database whose organiser knows the emails but holds no notes come back as they were.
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

ResolvedIdentity roundTripRfcOf(const QString& account, const QString& id) {
    return {MessageIdentity::rfc(account, id), std::nullopt};
}

TEST(MarkdownRoundTrip, EveryNoteComesBackWithoutOuterWhiteSpace) {
    TemporaryFolder folder;
    const QString original = folder.file("original/vantel.sqlite");
    const std::map<QString, QString> texts = {
        {"plain@x", "Plain note"},
        {"crlf@x", "  Line one\r\nLine two\r\n\r\n"},
        {"front@x", "---\nlooks: like front matter\n---\nbody after it"},
        {"quote@x", "Tag \"quoted\" \\ and unicode caf\u00E9 \U0001F600\n"},
        {"<angle@x>", "\n\nAngle-bracketed id\n"},
    };
    std::map<QString, QString> idOfNote;  // note id -> Message-ID
    {
        NoteStore notes(original);
        for (const auto& [id, text] : texts)
            idOfNote
                [notes.save(text, roundTripRfcOf("acct", id)).id.toString(QUuid::WithoutBraces).toUpper()] =
                    id;
        OrganizerStore organiser(original);
        const TagRecord awkward = organiser.createTag("Re: \"offer\" \\ x", std::nullopt);
        const TagRecord plain = organiser.createTag("alpha", std::nullopt);
        for (const auto& [noteID, id] : idOfNote) {
            organiser.attachTag(awkward.id, QUuid::fromString(noteID));
            organiser.attachTag(plain.id, QUuid::fromString(noteID));
            organiser.setStatus(TrackerStatus::waiting, QStringLiteral("2024-05-03"),
                                QUuid::fromString(noteID));
        }
        SQLiteDatabase(original).run(
            "INSERT INTO follow_up_reminders (note_id, remind_at, snoozed_until, delivered_at, updated_at) "
            "SELECT id, 1714640400, NULL, NULL, 1 FROM notes");
        organiser.createTemplate("Thanks/Bye: \"x\"", "Thank you");
    }

    QDir().mkpath(folder.file("out"));
    const auto result =
        MarkdownNoteExport::exportNotes(original, folder.file("out"), QDateTime::currentDateTimeUtc());
    ASSERT_EQ(result.noteCount, static_cast<std::int64_t>(texts.size()));
    ASSERT_EQ(result.templateCount, 1);

    // What the user does: add the email's message_id line to each file's front matter.
    const QStringList exported = QDir(result.folder).entryList({"*.md"}, QDir::Files);
    ASSERT_EQ(exported.size(), static_cast<qsizetype>(texts.size()));
    for (const QString& name : exported) {
        const QString path = result.folder + "/" + name;
        QString text = QString::fromUtf8(readFile(path));
        ASSERT_TRUE(text.contains("tags: [\"alpha\", \"Re: \\\"offer\\\" \\\\ x\"]")) << text.toStdString();
        ASSERT_TRUE(text.contains("remind_at: \"2024-05-02T09:00:00Z\"")) << text.toStdString();
        const QString noteID = text.section('"', 1, 1);
        ASSERT_TRUE(idOfNote.count(noteID)) << noteID.toStdString();
        text.insert(4, "message_id: <" + QString(idOfNote[noteID]).remove('<').remove('>') + ">\n");
        writeFile(path, text.toUtf8());
    }

    // A fresh database that knows the emails and holds no notes.
    const QString fresh = folder.file("fresh/vantel.sqlite");
    NoteStoreActor notes(std::make_unique<NoteStore>(fresh));
    {
        SQLiteDatabase db(fresh);
        int n = 0;
        for (const auto& [id, text] : texts)
            db.run(
                "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                "identity_method, created_at, updated_at) VALUES (?, 'here', ?, NULL, 'rfc_message_id', 1, "
                "1)",
                {QString("REF-%1").arg(++n), QString(id).remove('<').remove('>')});
    }
    OrganizerStore organiser(fresh);
    const auto report = await(MarkdownImport::run(
        {result.folder}, notes, [&](QString id) -> QCoro::Task<std::optional<ResolvedIdentity>> {
            co_return organiser.knownIdentity(id);
        }));
    // The template file names no email.
    EXPECT_EQ(report.imported, static_cast<int>(texts.size()));
    EXPECT_EQ(report.appended, 0);
    ASSERT_EQ(report.noLink.size(), 1);
    EXPECT_TRUE(report.noLink[0].startsWith("template-"));
    EXPECT_TRUE(report.notSeen.isEmpty() && report.failed.isEmpty()) << report.summary().toStdString();
    for (const auto& [id, text] : texts) {
        const auto note = await(notes.note(roundTripRfcOf("here", QString(id).remove('<').remove('>'))));
        ASSERT_TRUE(note) << id.toStdString();
        QString expected = Text::trimmedWhitespaceAndNewlines(text);
        expected.replace("\r\n", "\n");  // split reads front matter files with LF line ends
        EXPECT_EQ(note->content, expected) << id.toStdString();
    }
}

TEST(MarkdownRoundTrip, TheOrganiserKnowsAnEmailOnlyUnderOneAccount) {
    TemporaryFolder folder;
    const QString path = folder.file("vantel.sqlite");
    {
        NoteStore create(path);
    }
    SQLiteDatabase db(path);
    const QString insert =
        "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, identity_method, "
        "created_at, updated_at) VALUES (?, ?, ?, NULL, 'rfc_message_id', 1, 1)";
    db.run(insert, {"R1", "acct", "one@x"});
    db.run(insert, {"R2", "a1", "two@x"});
    db.run(insert, {"R3", "a2", "two@x"});
    db.run(insert, {"R4", nullptr, "unscoped@x"});
    db.run(insert, {"R5", "", "empty@x"});
    OrganizerStore organiser(path);
    EXPECT_EQ(organiser.knownIdentity("one@x"), roundTripRfcOf("acct", "one@x"));
    EXPECT_EQ(organiser.knownIdentity("two@x"), std::nullopt);
    EXPECT_EQ(organiser.knownIdentity("nobody@x"), std::nullopt);
    EXPECT_EQ(organiser.knownIdentity("unscoped@x"),
              (ResolvedIdentity{MessageIdentity::unscopedRFC("unscoped@x"), std::nullopt}));
    EXPECT_EQ(organiser.knownIdentity("empty@x"), roundTripRfcOf("", "empty@x"));
}

}  // namespace
}  // namespace vantel::test
