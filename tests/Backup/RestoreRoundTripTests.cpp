// A whole database through a backup and back: the demo seeding plus a row of every
// family the demo lacks, snapshotted, written, read back and restored. A replace gives
// every backed-up table back row for row, ids included; a merge repeated changes nothing.
#include "App/Demo/DemoSeeding.h"
#include "Backup/BackupEnvelope.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupReader.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "RestoreFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTimeZone>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace restoretest;

const Clock::WallTime restoredNow = Clock::WallTime(std::chrono::seconds(1'800'000'000));

ResolvedIdentity restoredEmail(const QString& messageID) {
    return {MessageIdentity::rfc(DemoSeeding::account, messageID), std::nullopt};
}

// The demo's content and what it lacks: saved views, templates, snippets, attachments,
// versions, cards, summaries, checklists, fields and values, reminders, pins, statuses
// and an item made by hand.
void seedEverything(const QString& path) {
    {
        NoteStoreActor notes(std::make_unique<NoteStore>(path));
        const QFuture<void> seeding = DemoSeeding::start(path, notes, restoredNow);
        while (!seeding.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const ResolvedIdentity mine = restoredEmail(QStringLiteral("round-trip@x"));
    {
        NoteStore notes(path);
        notes.save(QStringLiteral("First draft"), mine);
        notes.keepVersion(mine);
        notes.save(QStringLiteral("Second draft"), mine);
        notes.addAttachment(QStringLiteral("cv.pdf"), QStringLiteral("com.adobe.pdf"), QByteArray("%PDF-1.4"),
                            mine);
    }
    OrganizerStore organizer(path);
    const TagRecord tag = organizer.createTag(QStringLiteral("Round trip"), QStringLiteral("#112233"));
    SavedViewDefinition definition;
    definition.tagIDs = {tag.id};
    organizer.createSavedView(QStringLiteral("Tagged"), definition);
    organizer.createTemplate(QStringLiteral("Thanks"), QStringLiteral("Thank you for your time."));
    organizer.createSnippet(QStringLiteral("Availability"), QStringLiteral("I am free on Tuesday."));
    organizer.setPersonCard(QString(64, QChar('c')), QStringLiteral("Met at the fair"));
    const auto threads = organizer.threads();
    ASSERT_FALSE(threads.empty());
    organizer.setCompanyNote(threads.front().id, QStringLiteral("Good people"));
    const QUuid handmade =
        organizer.newApplication(std::nullopt, QStringLiteral("handmade"), QStringLiteral("Handmade Co"),
                                 QStringLiteral("Designer"), {});
    organizer.addChecklistEntry(QStringLiteral("Send the portfolio"), handmade);
    const QUuid salary =
        organizer.addField(QStringLiteral("Salary"), ItemFieldKind::amount, TrackerInfo::internshipsID());
    organizer.setFieldValue(QStringLiteral("100"), salary, organizer.applications().front().id);
    organizer.newApplication(std::nullopt, QStringLiteral("emptyco"), QStringLiteral("Empty Co"),
                             QStringLiteral("Analyst"), {});
    const auto reference = organizer.findEmailReference(mine.primary);
    ASSERT_TRUE(reference);
    organizer.setPinned(true, *reference);
    organizer.setEmailReminder(FollowUpTime(std::chrono::milliseconds(1'900'000'000'000)), *reference);
    organizer.setEmailStatus(TrackerStatus::waiting, QStringLiteral("2030-01-02"), *reference);
    SQLiteDatabase raw(path);
    raw.run(QStringLiteral(
        "INSERT INTO follow_up_reminders (note_id, remind_at, updated_at) SELECT id, 1900000000, 5 "
        "FROM notes LIMIT 1"));
}

// The backed-up tables of a dump (the search and change logs only name rows this computer wrote).
Dump backedUp(Dump dump) {
    for (const char* table : {"sync_applying", "sync_outbox", "sync_tombstones", "sync_state", "sync_left",
                              "search_log", "change_log"})
        dump.erase(QString::fromLatin1(table));
    return dump;
}

// Each company's kept count and last date against a count of its rows.
void expectCompanyCountsAsRecounted(const QString& path) {
    SQLiteDatabase db(path);
    const auto rows = [&](const char* sql) {
        return db.query(QString::fromLatin1(sql), {}, [](const SQLiteDatabase::Row& row) {
            return row.text(0).value_or(QString()) + u'|' + QString::number(row.integer(1)) + u'|' +
                   row.text(2).value_or(QStringLiteral("-"));
        });
    };
    const auto kept = rows("SELECT thread_id, item_count, last_mail_date FROM thread_counts ORDER BY 1");
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(
        kept,
        rows("SELECT i.thread_id, COUNT(*), MAX(l.mail_date) FROM thread_items i LEFT JOIN email_labels l "
             "ON l.email_reference_id = i.email_reference_id GROUP BY i.thread_id ORDER BY 1"));
}

TEST(RestoreRoundTrip, ReplaceGivesEveryTableBackAndMergeTwiceChangesNothing) {
    Database source;
    seedEverything(source.path);
    const BackupSnapshot before = BackupDatabase::snapshot(source.path);
    ASSERT_FALSE(before.itemChecklist.empty());
    ASSERT_FALSE(before.itemFieldValues.empty());
    ASSERT_FALSE(before.emailPins.empty());
    ASSERT_FALSE(before.emailReminders.empty());
    ASSERT_FALSE(before.savedViews.empty());
    ASSERT_FALSE(before.noteVersions.empty());
    ASSERT_FALSE(before.companyNotes.empty());
    ASSERT_FALSE(before.followUpReminders.empty());
    const ValidatedBackup backup = backupOfDatabase(source.path);

    Database replaced;
    const RestoreResult result = replaced.restore(backup, RestoreMode::replaceAll);
    EXPECT_EQ(result.added, static_cast<std::int64_t>(before.notes.size()));
    EXPECT_EQ(result.notesAfter, result.added);
    EXPECT_EQ(BackupDatabase::snapshot(replaced.path), before);
    EXPECT_EQ(backedUp(replaced.dump()), backedUp(source.dump()));
    expectCompanyCountsAsRecounted(replaced.path);

    Database merged;
    const RestoreResult first = merged.restore(backup, RestoreMode::merge);
    EXPECT_EQ(first.added, static_cast<std::int64_t>(before.notes.size()));
    EXPECT_EQ(first.applicationsAdded, static_cast<std::int64_t>(before.applications.size()))
        << "items without emails stay";
    const Dump afterFirst = merged.dump();
    expectCompanyCountsAsRecounted(merged.path);
    const RestoreResult second = merged.restore(backup, RestoreMode::merge);
    // The change log names the rows the merge wrote again, each with the values it had.
    const auto unlogged = [](Dump dump) {
        dump.erase(QStringLiteral("change_log"));
        return dump;
    };
    EXPECT_EQ(unlogged(merged.dump()), unlogged(afterFirst));
    RestoreResult nothing;
    // The same notes again: none was kept back as newer, every one was the same.
    nothing.alreadySame = static_cast<std::int64_t>(before.notes.size());
    nothing.notesAfter = nothing.alreadySame;
    nothing.safetyCopyName = second.safetyCopyName;
    EXPECT_EQ(second, nothing);
}

// Read from the store a few records at a time, the backup is the one the whole snapshot
// makes, byte for byte: with every section, records past each batch's end, values mended
// on the way, and, when a record must be left out, the same file and report.
TEST(BatchedExport, WritesTheWholeSnapshotsBytesAcrossBatchesAndRecordsLeftOut) {
    Database source;
    seedEverything(source.path);
    // Mended as the file is written: a mail date no clock shows, and list order keys past
    // the bound, numbered afresh across their list.
    source.run(
        QStringLiteral("UPDATE email_labels SET mail_date = -5 WHERE rowid IN "
                       "(SELECT rowid FROM email_labels LIMIT 3)"));
    OrganizerStore(source.path).createChain(QStringLiteral("Shortlist"), std::nullopt);
    source.run(
        QStringLiteral("INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) "
                       "SELECT (SELECT id FROM chains LIMIT 1), id, 5, 2000000000000000 - rowid "
                       "FROM email_references WHERE identity_method = 'rfc_message_id'"));
    ASSERT_GT(source.scalar(QStringLiteral("SELECT count(*) FROM chain_items")), 2);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const auto whole = [&](const QString& path) {
        return BackupExporter::exportSnapshot(BackupDatabase::snapshot(source.path), path,
                                              QStringLiteral("1.0"), at, BackupLimits{}, std::nullopt);
    };
    const auto batched = [&](const QString& path, std::size_t batch,
                             const std::optional<BackupExporter::Encryption>& encryption = std::nullopt) {
        return BackupExporter::exportStore(source.path, path, QStringLiteral("1.0"), at, BackupLimits{},
                                           encryption, nullptr, batch);
    };

    const QString wholeFile = source.folder.file(QStringLiteral("whole.json"));
    const auto wholeResult = whole(wholeFile);
    ASSERT_TRUE(wholeResult.leftOut.isEmpty());
    for (const std::size_t batch :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, BackupExporter::batchRecords}) {
        const QString file = source.folder.file(QStringLiteral("batched-%1.json").arg(batch));
        const auto result = batched(file, batch);
        EXPECT_TRUE(result.batched) << batch;
        EXPECT_EQ(result.noteCount, wholeResult.noteCount) << batch;
        EXPECT_EQ(bytes(file), bytes(wholeFile)) << batch;
    }
    // Sealed chunk by chunk, it opens to the same text.
    SecretBytes passphrase(QStringLiteral("a long passphrase"));
    const QString sealedFile = source.folder.file(QStringLiteral("batched.tobrenzbackup"));
    EXPECT_TRUE(batched(sealedFile, 3, BackupExporter::Encryption{&passphrase, {1000, 12}, 1000}).batched);
    const auto sealed = BackupEnvelope::inspect(bytes(sealedFile), BackupLimits{}, 1000);
    EXPECT_EQ(QByteArray(BackupEnvelope::open(sealed, passphrase, 1000).view()), bytes(wholeFile));

    // An email whose stored Message-ID no backup holds (an older version kept the brackets).
    const std::string bad = id('e', 9);
    source.run(
        QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                       "created_at, updated_at) VALUES (?, 'acct', '<bad@x>', 'rfc_message_id', 5, 5)"),
        {QString::fromStdString(bad)});
    source.run(QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                              "VALUES (?, ?, 'Kept apart', 5, 5)"),
               {QString::fromStdString(id('f', 9)), QString::fromStdString(bad)});
    const QString leftWholeFile = source.folder.file(QStringLiteral("left-whole.json"));
    const QString leftFile = source.folder.file(QStringLiteral("left-batched.json"));
    const auto leftWhole = whole(leftWholeFile);
    const auto left = batched(leftFile, 2);
    EXPECT_FALSE(left.batched);
    EXPECT_FALSE(left.leftOut.isEmpty());
    EXPECT_EQ(left.leftOut, leftWhole.leftOut);
    EXPECT_EQ(left.noteCount, leftWhole.noteCount);
    EXPECT_EQ(bytes(leftFile), bytes(leftWholeFile));
    EXPECT_EQ(bytes(leftFile), bytes(wholeFile));  // the email went, and nothing else
}

// The app keeps committing while a backup reads the store: every pass of one reading sees
// the rows as they stood when it began, so the checks, the checksum and the text agree.
TEST(BatchedExport, CommitsMeanwhileNeitherWaitNorReachTheReading) {
    Database source;
    seedEverything(source.path);
    const auto change = [&](int round) {
        source.run(QStringLiteral("UPDATE notes SET content = substr(content, 1, 200) || ?, "
                                  "updated_at = updated_at + 1"),
                   {QStringLiteral(" (round %1)").arg(round)});
    };
    {
        BackupStoreReading reading(source.path);
        const auto notes = [&] {
            std::vector<std::string> seen;
            reading.read(&BackupSnapshot::notes, 2, [&](BackupSnapshot& batch) {
                for (const BackupNote& note : batch.notes) seen.push_back(note.id + '|' + note.content);
            });
            return seen;
        };
        const auto before = notes();
        ASSERT_GT(before.size(), 2u);
        change(0);
        source.run(
            QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                           "created_at, updated_at) VALUES (?, 'acct', 'late@x', 'rfc_message_id', 5, 5)"),
            {QString::fromStdString(id('e', 8))});
        source.run(
            QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) "
                           "VALUES (?, ?, 'Written meanwhile', 5, 5)"),
            {QString::fromStdString(id('f', 8)), QString::fromStdString(id('e', 8))});
        EXPECT_EQ(notes(), before);
        EXPECT_EQ(reading.count(&BackupSnapshot::notes), before.size());
        EXPECT_EQ(reading.whole().notes.size(), before.size());
    }

    // A whole export a record a time beside a writer: the file written opens and checks.
    const QString file = source.folder.file(QStringLiteral("meanwhile.json"));
    std::atomic<bool> done = false;
    std::atomic<int> rounds = 0;
    std::thread writer([&] {
        while (!done) change(++rounds);
    });
    const auto stop = qScopeGuard([&] {
        done = true;
        writer.join();
    });
    while (rounds == 0) std::this_thread::yield();
    const auto result =
        BackupExporter::exportStore(source.path, file, QStringLiteral("1.0"),
                                    QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()),
                                    BackupLimits{}, std::nullopt, nullptr, 1);
    EXPECT_TRUE(result.batched);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const ValidatedBackup back = BackupReader::parse(written.readAll(), BackupLimits{});
    EXPECT_TRUE(back.integrityVerified);
    EXPECT_EQ(static_cast<std::int64_t>(back.notes.size()), result.noteCount);
}

}  // namespace
}  // namespace vantel
