// A whole database through a backup and back: the demo seeding plus a row of every
// family the demo lacks, snapshotted, written, read back and restored. A replace gives
// every backed-up table back row for row, ids included; a merge repeated changes nothing.
#include "App/Demo/DemoSeeding.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Organizer/TrackerInfo.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "RestoreFixture.h"

#include <QCoreApplication>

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

}  // namespace
}  // namespace vantel
