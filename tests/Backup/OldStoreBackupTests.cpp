// Stores that an older version wrote, or that a teammate's change reached, still back up.
#include "Backup/BackupError.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupReader.h"
#include "Notes/Database/StoredValueMend.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

#include "QuotedText.h"

namespace vantel {
namespace {

const QDateTime oldStoreExportedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

std::optional<QString> backUp(const QString& database, const QString& destination) {
    try {
        const auto result = BackupExporter::exportBackup(database, destination, QStringLiteral("1.0"),
                                                         oldStoreExportedAt, BackupLimits{});
        if (!result.leftOut.isEmpty()) return result.leftOut;
        return std::nullopt;
    } catch (const BackupError& error) {
        return error.message();
    }
}

ValidatedBackup readBack(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return BackupReader::parse(file.readAll(), BackupLimits{});
}

// The version-13 fixture holds ids that are no UUIDs, a tag coloured "red", an item of a
// custom tracker at a built-in stage and a saved view whose filter no version can read.
TEST(OldStoreBackup, TheVersion13FixtureBacksUpOnceMigrated) {
    test::TemporaryFolder folder;
    const QString database = folder.file(QStringLiteral("vantel.sqlite"));
    const QString destination = folder.file(QStringLiteral("backup.json"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTEL_DATABASE_FIXTURES "/notes-v13.sqlite"), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    {
        NoteStore opened(database);
    }  // migrates to 14

    // The one value no mend can make readable is left out and named, with what to do.
    EXPECT_EQ(
        backUp(database, destination),
        QStringLiteral("Left out of this backup: The saved view \u201CWaiting\u201D has a filter this "
                       "version of Vantel cannot read. Delete the saved view to back up. Everything else "
                       "was backed up."));
    {
        OrganizerStore organizer(database);
        const auto views = organizer.savedViews();
        ASSERT_EQ(views.size(), 1u);
        organizer.deleteSavedView(views.front().id);
    }
    ASSERT_EQ(backUp(database, destination), std::nullopt);

    const ValidatedBackup backup = readBack(destination);
    const auto mended = [](const char* table, const char* id) {
        return StoredValueMend::mendedID(QString::fromLatin1(table), QString::fromLatin1(id)).toStdString();
    };
    ASSERT_EQ(backup.chains.size(), 1u);
    EXPECT_EQ(backup.chains[0].id, mended("chains", "L1"));
    ASSERT_EQ(backup.chainItems.size(), 1u);
    EXPECT_EQ(backup.chainItems[0].chainId, mended("chains", "L1"));
    ASSERT_EQ(backup.tags.size(), 1u);
    EXPECT_EQ(backup.tags[0].color, std::optional<std::string>("#FF3B30"));
    // The note's tag joined its email's, which had the same one: one set, one row.
    EXPECT_EQ(backup.noteTags.size(), 0u);
    EXPECT_EQ(backup.emailTags.size(), 1u);
    EXPECT_EQ(backup.itemChecklist.size(), 2u);
    EXPECT_EQ(backup.noteVersions.size(), 1u);
    EXPECT_EQ(backup.noteAttachments.size(), 1u);
    EXPECT_EQ(backup.noteTemplates.size(), 1u);
    EXPECT_EQ(backup.replySnippets.size(), 1u);
    std::optional<std::string> grantStage;
    for (const auto& item : backup.applications)
        if (item.id == "D0000000-0000-4000-8000-000000000002") grantStage = item.stage;
    EXPECT_EQ(grantStage, "custom:" + mended("custom_stages", "B3"))
        << "the shared tracker's first own stage";
    std::optional<std::string> builtInName;
    for (const auto& tracker : backup.trackers)
        if (tracker.kind == "internships") builtInName = tracker.name;
    EXPECT_EQ(builtInName, std::optional<std::string>("Applications"));
}

// A teammate's change that puts an item at a stage this computer never received is refused,
// so the store stays one that backs up.
TEST(OldStoreBackup, ATeammatesItemAtAStageThisComputerDoesNotHoldIsRefused) {
    test::TemporaryFolder folder;
    const QString database = folder.file(QStringLiteral("vantel.sqlite"));
    {
        NoteStore created(database);
    }
    OrganizerStore organizer(database);
    const QString tracker = newUUIDString(), stage = newUUIDString(), item = newUUIDString();
    auto& db = organizer.database();
    db.run(QStringLiteral(
               "INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) VALUES (?, 'Grants', "
               "'custom', 1, 0, 'team-1')"),
           {tracker});
    db.run(
        QStringLiteral("INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) VALUES (?, ?, "
                       "'Drafting', 0, 0)"),
        {stage, tracker});
    db.run(QStringLiteral(
               "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
               "stage, created_at, updated_at) VALUES (?, ?, 'name:fund', 'Fund', 'Grant', 'grant', ?, 0, "
               "0)"),
           {item, tracker, QStringLiteral("custom:") + stage});
    db.run(QStringLiteral("DELETE FROM sync_outbox"));  // what was made here has gone to the team
    const QString unknown = QStringLiteral("custom:") + newUUIDString();
    const std::vector<AppliedChange> changes{
        {1, SyncOp{tracker, "item", item, tracker, {{"stage", unknown}}, false, QStringLiteral("mate")}},
        {2, SyncOp{tracker,
                   "item",
                   newUUIDString(),
                   tracker,
                   {{"company_name", "Beta"}, {"role", "Dev"}, {"stage", unknown}},
                   false,
                   QStringLiteral("mate")}},
    };
    EXPECT_EQ(organizer.applyRemote(changes, "team-1", std::nullopt), 2);
    EXPECT_EQ(organizer.lastSeq("team-1"), 2) << "sync moves on past the refused changes";
    EXPECT_EQ(organizer.firstText(QStringLiteral("SELECT stage FROM applications WHERE id = ?"), {item}),
              QStringLiteral("custom:") + stage);
    EXPECT_EQ(backUp(database, folder.file(QStringLiteral("backup.json"))), std::nullopt);
}

}  // namespace
}  // namespace vantel
