// Every backup reads back: a database written through the stores, the demo seeding and
// the rows that once broke verification, snapshotted, encoded and parsed again.
#include "App/Demo/DemoSeeding.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupReader.h"
#include "Notes/Database/Migrations.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Notes/Stores/NoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace vantel {
namespace {

const Clock::WallTime now = Clock::WallTime(std::chrono::seconds(1'800'000'000));

// Equal arguments name the same email, which lets the test below add, tag and remove one email
// through three separate calls.
ResolvedIdentity readBackEmail(const QString& messageID) {
    return {MessageIdentity::rfc(QStringLiteral("ACCT-1"), messageID), std::nullopt};
}

class BackupReadBack : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    QString path = folder.file(QStringLiteral("vantel.sqlite"));

    // Polls the future instead of blocking on it, so events posted to this thread are still
    // delivered while the seeding runs. The actor outlives the loop and is gone on return, before
    // a test opens the same file itself.
    void seed() {
        NoteStoreActor notes(std::make_unique<NoteStore>(path));
        const QFuture<void> seeding = DemoSeeding::start(path, notes, now);
        while (!seeding.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

TEST_F(BackupReadBack, EverySectionReadsBackEqual) {
    seed();
    {
        OrganizerStore organizer(path);
        // A hand-made item, an imported one and one in a shared tracker: none holds an email.
        organizer.newApplication(std::nullopt, QStringLiteral("handmade"), QStringLiteral("Handmade Co"),
                                 QStringLiteral("Designer"), {});
        organizer.importItems(
            {TrackerImport::Row{QStringLiteral("Imported Co"), QStringLiteral("Analyst"), {}, {}}},
            TrackerInfo::internshipsID(), QStringLiteral("Role"), std::nullopt, std::nullopt);
        const QUuid team = organizer.addTracker(QStringLiteral("Team leads"));
        organizer.addStage(QStringLiteral("Open"), team);
        const QUuid shared = organizer.newApplication(
            team, QStringLiteral("sharedco"), QStringLiteral("Shared Co"), QStringLiteral("Lead"), {});
        organizer.shareTracker(team, QStringLiteral("team-1"));
        // An email known only by its label: listed, tagged, taken off the list, then the
        // tag deleted.
        const ChainRecord list = organizer.createChain(QStringLiteral("Short list"), std::nullopt);
        organizer.addItem(list.id, readBackEmail(QStringLiteral("label-only@x")),
                          MessageLabel{QStringLiteral("Only a label"), {}, now});
        // Tagging gives the email a second use besides the list. With the item removed and the tag
        // deleted, neither is left, yet the email_labels row stays, as the count further down
        // requires.
        const TagRecord passing = organizer.tagEmail(readBackEmail(QStringLiteral("label-only@x")),
                                                     std::nullopt, QStringLiteral("Passing"));
        organizer.removeItem(list.id, readBackEmail(QStringLiteral("label-only@x")));
        organizer.deleteTag(passing.id);
        // A company that only an item names (its emails moved away since).
        SQLiteDatabase raw(path);
        raw.run(QStringLiteral(
            "INSERT INTO threads (id, name, company_key, name_is_custom, created_at, updated_at) "
            "VALUES ('EEEEEEEE-0000-4000-8000-000000000001', 'Solo Co', 'soloco', 0, 1, 1)"));
        // QUuid prints lower-case hex, while the ids here are upper-case text. An UPDATE that
        // matches no row raises no error, so the wrong case would leave the item without this
        // company unnoticed.
        raw.run(
            QStringLiteral(
                "UPDATE applications SET thread_id = 'EEEEEEEE-0000-4000-8000-000000000001' WHERE id = ?"),
            {shared.toString(QUuid::WithoutBraces).toUpper()});
        // A saved view written by a newer version.
        raw.run(
            QStringLiteral(
                "INSERT INTO saved_views (id, name, name_key, definition, sort_key, created_at, "
                "updated_at) VALUES ('45678901-0000-4000-8000-000000000001', 'Later', 'later', ?, 0, 1, 2)"),
            {QStringLiteral(R"({"version":3,"future":{"a":[1]}})")});
    }
    {
        NoteStore notes(path);
        // One U+0000 character in front: code that treats the text as a C string would read an
        // empty note.
        notes.save(QString(QChar(0)) + QStringLiteral("starts with a null"),
                   readBackEmail(QStringLiteral("nul@x")));
        QByteArray big(10 * 1024 * 1024, '\0');
        // The bytes step by 7 modulo 256 (0, 7, 14 and so on to 252, then 3), and as 7 is odd
        // every byte value turns up before the pattern repeats.
        for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
        notes.addAttachment(QStringLiteral("big.bin"), QStringLiteral("public.data"), big,
                            readBackEmail(QStringLiteral("nul@x")));
    }

    // Without this the check that the snapshot leaves the label out could pass because the row was
    // never there.
    ASSERT_EQ(SQLiteDatabase(path).scalarInt(
                  QStringLiteral("SELECT COUNT(*) FROM email_labels WHERE title = 'Only a label'")),
              1);
    const BackupSnapshot snapshot = BackupDatabase::snapshot(path);
    ASSERT_TRUE(std::any_of(snapshot.notes.begin(), snapshot.notes.end(),
                            [](const BackupNote& n) { return !n.content.empty() && n.content[0] == '\0'; }));
    ASSERT_FALSE(snapshot.applications.empty());
    ASSERT_EQ(snapshot.savedViews.size(), 1u);
    EXPECT_EQ(std::count_if(snapshot.applications.begin(), snapshot.applications.end(),
                            [](const BackupApplication& a) { return a.threadId.has_value(); }) > 0,
              true);
    EXPECT_EQ(snapshot.noteAttachments.size(), 1u);
    EXPECT_TRUE(std::none_of(snapshot.emailLabels.begin(), snapshot.emailLabels.end(),
                             [&](const BackupEmailLabel& l) { return l.title == "Only a label"; }))
        << "a label whose email the backup does not carry is left out";

    const BackupDocument document =
        BackupDocument::make(snapshot, QDateTime::currentDateTimeUtc(), QStringLiteral("dev"));
    const QByteArray bytes = document.encoded();
    const ValidatedBackup backup = BackupReader::parse(bytes, {});
    EXPECT_TRUE(backup.integrityVerified);
    EXPECT_EQ(backup.references, snapshot.references);
    EXPECT_EQ(backup.notes, snapshot.notes);
// Expands to one comparison per optional section, of the members called key on both sides; #key
// prints the section's name when they differ.
#define VANTEL_X(key, Type, level) EXPECT_EQ(backup.key, snapshot.key) << #key;
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
    EXPECT_EQ(backup.savedViews.front().definition, R"({"version":3,"future":{"a":[1]}})");
    // Two sides that both lacked this tracker would compare equal, so its presence is checked by
    // itself.
    EXPECT_TRUE(std::any_of(backup.trackers.begin(), backup.trackers.end(), [](const BackupTracker& t) {
        return t.id == "11111111-1111-4111-8111-111111111111";
    }));
    // Base64 writes 4 characters for 3 bytes and pads the last group, so these 10,485,760 bytes
    // travel as 13,981,016 characters; the size is taken after decoding.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(backup.noteAttachments.front().data)).size(),
              10 * 1024 * 1024);
}

TEST_F(BackupReadBack, SnapshotRefusals) {
    // Both returns give a BackupError by value. A snapshot that succeeds yields restoreFailed, a
    // case no expectation here names, so an unexpected success shows as a mismatch.
    const auto errorOf = [](const QString& file) {
        try {
            BackupDatabase::snapshot(file);
        } catch (const BackupError& error) {
            return error;
        }
        return BackupError(BackupError::Case::restoreFailed);
    };
    EXPECT_EQ(errorOf(path), BackupError(BackupError::Case::noDatabase));
    // SQLite by default creates a missing file when it opens one, so the refusal must come without
    // leaving an empty database behind.
    EXPECT_FALSE(QFile::exists(path));
    seed();
    BackupDocument document =
        BackupDocument::make(BackupDatabase::snapshot(path), QDateTime::currentDateTimeUtc(), "dev");
    EXPECT_EQ(BackupDatabase::noteCount(path), static_cast<std::int64_t>(document.data.notes.size()));
    // One version below and one above the current one: an older database is refused just as a
    // newer one is.
    for (const int version : {Migrations::latestVersion() - 1, Migrations::latestVersion() + 1}) {
        SQLiteDatabase(path).exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        EXPECT_EQ(errorOf(path), BackupError::unsupportedDatabase(version));
    }
}

TEST_F(BackupReadBack, EmptyDatabaseWritesEveryKey) {
    {
        NoteStore created(path);
    }
    const BackupSnapshot snapshot = BackupDatabase::snapshot(path);
    EXPECT_TRUE(snapshot.references.empty());
    const QByteArray bytes =
        BackupDocument::make(snapshot, QDateTime::currentDateTimeUtc(), QStringLiteral("dev")).encoded();
    const auto data = nlohmann::json::parse(bytes.toStdString())["data"];
    // Sections without rows are still written, as reminders shows, so a new section changes this
    // count.
    EXPECT_EQ(data.size(), 35u);
    EXPECT_EQ(data["reminders"], nlohmann::json::array());
    EXPECT_EQ(BackupReader::parse(bytes, {}).references.size(), 0u);
}

TEST_F(BackupReadBack, ColumnFallbacks) {
    seed();
    {
        SQLiteDatabase raw(path);
        // Holds for this connection only, so both updates go through it; otherwise a CHECK on a
        // column could reject the odd value.
        raw.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        raw.run(QStringLiteral("UPDATE custom_stages SET ends = NULL"));
        raw.run(QStringLiteral("UPDATE threads SET name_is_custom = 2"));
    }
    const BackupSnapshot snapshot = BackupDatabase::snapshot(path);
    ASSERT_FALSE(snapshot.threads.empty());
    // The stored 2 must come out as 1 and, in the next loop, the stored NULL as 0.
    for (const auto& thread : snapshot.threads) EXPECT_EQ(thread.nameIsCustom, 1);
    for (const auto& stage : snapshot.customStages) EXPECT_EQ(stage.ends, 0);
    // Two notes of one millisecond come out ordered by id.
    for (std::size_t i = 1; i < snapshot.notes.size(); ++i) {
        const auto& a = snapshot.notes[i - 1];
        const auto& b = snapshot.notes[i];
        // Strictly rising pairs: times 5 and 5 with ids A and B pass, while B before A or a
        // repeated id fails.
        EXPECT_TRUE(a.createdAt < b.createdAt || (a.createdAt == b.createdAt && a.id < b.id));
    }
}

}  // namespace
}  // namespace vantel
