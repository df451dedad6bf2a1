/*
 * Exercises the note store on a real database file. The first group is about opening: permissions,
 * the lock between processes, schema versions, damaged files and failing migrations, with an eye
 * on files that must stay unchanged when an open is refused. The second group covers notes:
 * saving, versions, ticking tasks and deleting. In between it follows emails first known by a
 * fingerprint and later by a Message-ID, where a plain lookup may upgrade or merge references.
 * Tests look past the store's answers by reading the tables through a second, raw connection.
 */
#include "Notes/Database/Migrations.h"
#include "Notes/Database/OpenLock.h"
#include "StoreTestSupport.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantel::test {
namespace {

// Answers -1 for a file that can't be examined, such as a missing one, which no real permission
// value can equal.
int mode(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return info.st_mode & 0777;
}

// Reads the whole file, so that comparing two results shows whether an open wrote anything to it.
QByteArray bytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

using NoteStoreOpen = StoreTest;

TEST_F(NoteStoreOpen, CreatesAPrivateFolderAndFileAndTightensCompanions) {
    ::umask(0022);
    // The folder is made beforehand and left open to others, as are the companion files below, so
    // the open has to tighten what already exists and not just create new files with the right
    // mode.
    QDir().mkpath(QFileInfo(path).path());
    ::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0755);
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        QFile companion(path + suffix);  // empty: SQLite takes them as nothing to replay
        ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
        ::chmod(QFile::encodeName(path + suffix).constData(), 0644);
    }
    // The store has to stay open during the checks: SQLite removes the -wal and -shm files when
    // the last connection closes.
    auto store = open();
    EXPECT_EQ(mode(QFileInfo(path).path()), 0700);
    EXPECT_EQ(mode(path), 0600);
    EXPECT_THAT(mode(path + "-journal"), ::testing::AnyOf(-1, 0600));  // SQLite drops an empty journal
    EXPECT_EQ(mode(path + "-wal"), 0600);
    EXPECT_EQ(mode(path + "-shm"), 0600);
    EXPECT_EQ(mode(OpenLock::lockPath(path)), 0600);
    EXPECT_EQ(raw()->scalarInt("PRAGMA user_version"), Migrations::latestVersion());
}

TEST_F(NoteStoreOpen, AnotherProcessHoldingTheLockTimesOut) {
    // Creates the database and its lock file first, since the child opens the lock without
    // O_CREAT.
    open().reset();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const QByteArray lockPath = QFile::encodeName(OpenLock::lockPath(path));
    // The lock is taken in another process and on a descriptor of its own, as a second running
    // program would hold it.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(lockPath.constData(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        // The byte tells the parent that the lock is held. Without it the parent could open the
        // store first and never have to wait.
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Taken while the child holds the lock, to show that an open that gives up has not written to
    // the database.
    const QByteArray before = bytes(path);
    NoteStore::Options shortWait = options();
    shortWait.openLockTimeout = std::chrono::milliseconds(150);
    EXPECT_EQ(errorOf([&] { NoteStore store(path, shortWait); }), NoteStoreError::openLockTimedOut());
    EXPECT_EQ(bytes(path), before);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The kernel drops the lock when the killed child's descriptor closes, so a dead holder
    // doesn't keep the store shut.
    EXPECT_NO_THROW(open());
}

TEST_F(NoteStoreOpen, RefusesANewerSchemaUntouched) {
    QDir().mkpath(QFileInfo(path).path());
    {
        SQLiteDatabase db(path);
        // The version must lie above the latest known migration, so this number has to grow if the
        // migrations ever reach 21.
        db.exec("CREATE TABLE future (x INTEGER); PRAGMA user_version = 21");
        db.close();
    }
    const QByteArray before = bytes(path);
    EXPECT_EQ(errorOf([&] { open(); }),
              NoteStoreError::unsupportedFutureSchema(21, Migrations::latestVersion()));
    EXPECT_EQ(bytes(path), before);
}

// The file is filled with one letter and so lacks SQLite's header. The open must report it and
// leave its contents alone, not replace it with a new database.
TEST_F(NoteStoreOpen, ReportsAFileThatIsNotADatabaseAsCorrupt) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'n'));
    file.close();
    EXPECT_EQ(errorOf([&] { open(); }), NoteStoreError::corrupt());
    EXPECT_EQ(bytes(path), QByteArray(8192, 'n'));
}

TEST_F(NoteStoreOpen, ReportsADamagedDatabaseAsCorrupt) {
    {
        auto store = open();
        // Two hundred texts of over 500 characters make more than 100000 bytes, so the range
        // overwritten below, bytes 12288 to 28671, lies well inside the file.
        for (int i = 0; i < 200; ++i)
            store->save(QString(500, 'a') + QString::number(i), rfc("A", QString::number(i)));
    }
    // The store above is closed by now, so its pages have moved from the write-ahead log into the
    // main file and the damage hits the data that the next open reads.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4096 * 3);
    file.write(QByteArray(4096 * 4, '\xff'));
    file.close();
    EXPECT_EQ(errorOf([&] { open(); }), NoteStoreError::corrupt());
}

TEST_F(NoteStoreOpen, MapsAFailedMigrationAndAnInvalidList) {
    NoteStore::Options broken = options();
    // The added step takes the next free number, so the list itself is in order and the failure
    // comes from running its SQL.
    broken.migrations.push_back({static_cast<int>(broken.migrations.size()) + 1, "broken", {"NOT SQL"}});
    EXPECT_EQ(errorOf([&] { NoteStore store(path, broken); }).which(), NoteStoreError::Case::migrationFailed);
    NoteStore::Options gap = options();
    // Without its first step the list no longer starts where it should, and it is refused with a
    // different error than a step that fails.
    gap.migrations.erase(gap.migrations.begin());
    EXPECT_EQ(errorOf([&] { NoteStore store(path, gap); }), NoteStoreError::cannotPrepareStorage());
}

TEST_F(NoteStoreOpen, DefaultLocationFollowsXdgDataHome) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.file("data")));
    EXPECT_EQ(NoteStore::defaultURL(), folder.file("data") + "/Vantel/Notes/vantel.sqlite");
    // The environment belongs to the whole process, so the variable is removed again before other
    // tests run.
    qunsetenv("XDG_DATA_HOME");
}

using NoteStoreNotes = StoreTest;

TEST_F(NoteStoreNotes, SavesLoadsAndKeepsTextUntrimmed) {
    auto store = open();
    EXPECT_EQ(store->note(rfc("A", "m@x")), std::nullopt);
    const Note saved = store->save("  hello\n", rfc("A", "m@x"));
    EXPECT_EQ(saved.content, "  hello\n");
    EXPECT_EQ(saved.identity, MessageIdentity::rfc("A", "m@x"));
    EXPECT_EQ(saved.createdAt, clock.now());
    EXPECT_EQ(store->note(rfc("A", "m@x")), saved);
    // The Message-ID alone doesn't find a note: another account misses it, and so does a lookup
    // without an account.
    EXPECT_EQ(store->note(rfc("B", "m@x")), std::nullopt);
    EXPECT_EQ(store->note({MessageIdentity::unscopedRFC("m@x"), std::nullopt}), std::nullopt);
    const auto record = store->noteRecord(saved.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->content, "  hello\n");
    EXPECT_GT(record->rowID, 0);
    EXPECT_EQ(store->noteRecord(QUuid::createUuid()), std::nullopt);
}

TEST_F(NoteStoreNotes, RefusesEmptyAndOverlongTexts) {
    auto store = open();
    // The line separator U+2028 counts as white space, so this text is as empty as one of plain
    // blanks.
    EXPECT_EQ(errorOf([&] { store->save(" \n\t\u2028", rfc("A", "m")); }), NoteStoreError::emptyContent());
    const QString emoji = QString::fromUtf8("😀");
    EXPECT_NO_THROW(store->save(QString(99999, 'a') + emoji, rfc("A", "m")));  // 100000 scalars, 100001 units
    // The trailing space counts: 100000 letters and one space make 100001, one over the limit.
    // Nothing is trimmed to make it fit.
    EXPECT_EQ(errorOf([&] { store->save(QString(100000, 'a') + " ", rfc("A", "m")); }),
              NoteStoreError::contentTooLong(100000));
}

// A text handled as a C string would end at its first character here. The returned notes and the
// version read back must keep everything after the NUL.
TEST_F(NoteStoreNotes, StoresATextStartingWithNul) {
    auto store = open();
    const QString text = QString(QChar(0)) + "after nul";
    EXPECT_EQ(store->save(text, rfc("A", "m")).content, text);
    EXPECT_EQ(store->save(text + "!", rfc("A", "m")).content, text + "!");
    // The second save already turned the first text into a version. The pause lets the third save
    // keep the second text as well, which gives the two versions expected below.
    advance(400000);
    store->save("plain", rfc("A", "m"));
    const auto versions = store->versions(rfc("A", "m"));
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].content, text + "!");
}

TEST_F(NoteStoreNotes, RefusesControlCharactersInIdentitiesBeforeTouchingAnything) {
    auto store = open();
    const NoteStoreError expected =
        NoteStoreError::database(19, "message identity contains a control character");
    // The cases put a tab in the account, a newline and a DEL in the Message-ID, and a control
    // character in the fallback alone, so the fallback is checked even when the primary identity
    // is sound.
    for (const ResolvedIdentity& bad :
         {rfc("A\t", "m"), rfc("A", "m\n"), rfc("A", QString("m") + QChar(127)),
          ResolvedIdentity{MessageIdentity::rfc("A", "m"), MessageIdentity::fingerprint("A", "d\x01")}}) {
        EXPECT_EQ(errorOf([&] { store->save("x", bad); }), expected);
        EXPECT_EQ(errorOf([&] { store->note(bad); }), expected);
        EXPECT_EQ(errorOf([&] { store->deleteNote(bad); }), expected);
    }
    // The refused saves have not left an empty reference behind.
    EXPECT_EQ(count("email_references"), 0);
}

TEST_F(NoteStoreNotes, SameTextTwiceMovesTimesWithoutAVersion) {
    auto store = open();
    store->save("text", rfc("A", "m"));
    advance(1000);
    // A change of normal form alone is no change.
    const Note again = store->save(Text::nfd(QString::fromUtf8("text")), rfc("A", "m"));
    EXPECT_EQ(again.updatedAt, clock.now());
    EXPECT_EQ(count("note_versions"), 0);
    // The reference's own time moves along with the note's, even though the text is unchanged.
    EXPECT_EQ(raw()->scalarInt("SELECT updated_at FROM email_references"), clock.nowMilliseconds());
}

// The email is first known by its fingerprint only. Once a lookup brings a Message-ID as well, the
// existing reference takes it over, so the note keeps its id.
TEST_F(NoteStoreNotes, UpgradesAFingerprintReferenceToTheMessageID) {
    auto store = open();
    const auto fingerprint = MessageIdentity::fingerprint("A", "digest");
    const Note saved = store->save("old", {fingerprint, std::nullopt});
    const ResolvedIdentity upgraded{MessageIdentity::rfc("A", "id@x"), fingerprint};
    const auto found = store->note(upgraded);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, saved.id);
    EXPECT_EQ(found->identity, MessageIdentity::rfc("A", "id@x"));
    auto db = raw();
    // Joining NULL with || gives NULL, so the cleared fingerprint needs IFNULL; otherwise the
    // whole row would read as NULL.
    EXPECT_EQ(db->query("SELECT identity_method || '|' || account_key || '|' || message_id || '|' || "
                        "IFNULL(fallback_fingerprint, 'NULL') FROM email_references",
                        {}, [](const SQLiteDatabase::Row& row) { return *row.text(0); }),
              std::vector<QString>{"rfc_message_id|A|id@x|NULL"});
}

TEST_F(NoteStoreNotes, MergesAFallbackReferenceThatHoldsTheNote) {
    auto store = open();
    const auto fingerprint = MessageIdentity::fingerprint("A", "digest");
    const auto primary = MessageIdentity::rfc("A", "id@x");
    const Note saved = store->save("from the fallback", {fingerprint, std::nullopt});
    store->addAttachment("a", "t", "x", rfc("A", "id@x"));  // the primary exists without a note
    // The lookup itself does the merge: the primary reference has no note, so the note moves over
    // from the fallback, whose reference then goes.
    const auto found = store->note({primary, fingerprint});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->content, "from the fallback");
    EXPECT_EQ(found->identity, primary);
    EXPECT_EQ(count("email_references"), 1);
    EXPECT_EQ(QFileInfo(path + "-wal").size(), 0);  // checkpointed after the merge
}

TEST_F(NoteStoreNotes, AFallbackMergeTakesTheVersionsAlong) {
    auto store = open();
    const auto fingerprint = MessageIdentity::fingerprint("A", "digest");
    const ResolvedIdentity both{MessageIdentity::rfc("A", "id@x"), fingerprint};
    store->save("first", {fingerprint, std::nullopt});
    advance(NoteStore::versionInterval);
    store->save("second", {fingerprint, std::nullopt});
    ASSERT_EQ(store->versions({fingerprint, std::nullopt}).size(), 1u);
    store->addAttachment("a", "t", "x", rfc("A", "id@x"));  // the primary exists without a note
    // The first pass merges; the second finds only the primary reference and must neither lose nor
    // double the version.
    for (int merge = 1; merge <= 2; ++merge) {
        EXPECT_EQ(store->note(both)->content, "second") << merge;
        const auto versions = store->versions(rfc("A", "id@x"));
        ASSERT_EQ(versions.size(), 1u) << merge;
        EXPECT_EQ(versions[0].content, "first") << merge;
        EXPECT_EQ(count("email_references"), 1) << merge;
        EXPECT_EQ(count("note_versions"), 1) << merge;
    }
}

// A note already on the primary is never replaced by the fallback's. Nothing is merged, and both
// references stay with their own notes.
TEST_F(NoteStoreNotes, KeepsThePrimaryNoteWhenBothHaveNotes) {
    auto store = open();
    const auto fingerprint = MessageIdentity::fingerprint("A", "digest");
    store->save("fallback", {fingerprint, std::nullopt});
    store->save("primary", rfc("A", "id@x"));
    EXPECT_EQ(store->note({MessageIdentity::rfc("A", "id@x"), fingerprint})->content, "primary");
    EXPECT_EQ(count("email_references"), 2);
}

// Here the primary has an attachment but no note, which calls for a merge, while the fallback
// holds an attachment that stands in its way. Both lookups report the failure instead of answering
// with half the data.
TEST_F(NoteStoreNotes, AFallbackMergeHeldByAttachmentsFailsAndChangesNothing) {
    auto store = open();
    const auto fingerprint = MessageIdentity::fingerprint("A", "digest");
    store->save("fallback", {fingerprint, std::nullopt});
    store->addAttachment("a", "t", "x", {fingerprint, std::nullopt});
    store->addAttachment("b", "t", "y", rfc("A", "id@x"));
    const ResolvedIdentity both{MessageIdentity::rfc("A", "id@x"), fingerprint};
    EXPECT_EQ(errorOf([&] { store->note(both); }), NoteStoreError::cannotPrepareStorage());
    EXPECT_EQ(errorOf([&] { store->versions(both); }), NoteStoreError::cannotPrepareStorage());
    EXPECT_EQ(count("email_references"), 2);
    // The reference without a Message-ID is the fingerprint one, so this shows that the note is
    // still where it was saved.
    EXPECT_EQ(
        count("notes WHERE email_reference_id = (SELECT id FROM email_references WHERE message_id IS NULL)"),
        1);
}

TEST_F(NoteStoreNotes, TicksAnOpenTaskWithAVersion) {
    auto store = open();
    const Note saved = store->save("- [ ] call\n- [ ] call\n", rfc("A", "m"));
    // Tasks are addressed by the id of the email's reference, not by the note's, so the test
    // fetches it from the table.
    const QUuid email =
        *parseUUID(*raw()->query("SELECT id FROM email_references", {},
                                 [](const SQLiteDatabase::Row& row) { return row.text(0); })[0]);
    advance(1000);
    // The last argument counts equal tasks from 0, so 1 ticks the second of the two lines and
    // leaves the first open.
    const auto ticked = store->tickTask(email, "call", 1);
    ASSERT_TRUE(ticked);
    EXPECT_EQ(ticked->content, "- [ ] call\n- [x] call\n");
    EXPECT_EQ(ticked->updatedAt, clock.now());
    EXPECT_EQ(store->versions(rfc("A", "m")).at(0).content, saved.content);
    // A task text that isn't in the note and an email that isn't known both give an empty result,
    // not an error.
    EXPECT_EQ(store->tickTask(email, "missing", 0), std::nullopt);
    EXPECT_EQ(store->tickTask(QUuid::createUuid(), "call", 0), std::nullopt);
}

TEST_F(NoteStoreNotes, DeleteGoesThroughTheReference) {
    auto store = open();
    EXPECT_FALSE(store->deleteNote(rfc("A", "none")));
    store->save("alone", rfc("A", "alone"));
    // The note was all that hung on this reference, so the reference goes with it.
    EXPECT_TRUE(store->deleteNote(rfc("A", "alone")));
    EXPECT_EQ(count("email_references"), 0);

    store->save("v1", rfc("A", "kept"));
    advance(1000);
    store->save("v2", rfc("A", "kept"));
    // The attachment keeps the reference alive after the note and its versions are deleted.
    store->addAttachment("file.txt", "public.text", "data", rfc("A", "kept"));
    EXPECT_TRUE(store->deleteNote(rfc("A", "kept")));
    EXPECT_EQ(store->note(rfc("A", "kept")), std::nullopt);
    EXPECT_EQ(count("email_references"), 1);
    EXPECT_EQ(count("note_versions"), 0);
    EXPECT_EQ(store->attachments(rfc("A", "kept")).size(), 1u);
    // The answer tells whether a note was there: the reference still exists, but a second delete
    // finds nothing to remove.
    EXPECT_FALSE(store->deleteNote(rfc("A", "kept")));
}

}  // namespace
}  // namespace vantel::test
