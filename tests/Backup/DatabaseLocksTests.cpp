// The application's readers of the notes database (searches, backups, exports, restores,
// safety copies, files the user picks) keep SQLite's POSIX locks on the database and its
// -shm: they never open and close those files behind SQLite's back, which would drop every
// lock the process holds on them. Another process (the sqlite3 program) reads and writes
// between them, as database browsers and backup tools do, and the file stays whole.
#include "Backup/AutomaticBackupService.h"
#include "Backup/BackupDatabase.h"
#include "Backup/BackupExporter.h"
#include "Backup/BackupReader.h"
#include "Backup/MarkdownNoteExport.h"
#include "Backup/SafeFileWriter.h"
#include "Notes/Database/SafetyCopies.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/BoundedRead.h"
#include "Support/PrivateFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

namespace vantel::test {
namespace {

// Each n has its own Message-ID (n = 3 gives m3@test), so a save made later in the rounds reaches
// the note that SetUp wrote, and the number of notes stays at 40.
ResolvedIdentity email(int n) {
    return {MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("m%1@test").arg(n)), std::nullopt};
}

// This process's POSIX locks on the file at `path`, as the kernel lists them.
int locksOn(const QString& path) {
    struct stat info{};
    // A file that can't be examined answers -1, as does an unreadable lock list below. Callers ask
    // for more than 0, so neither case can pass for a kept lock.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    // The kernel names a file by its major and minor device numbers, in hexadecimal with at least
    // two digits, and its inode in decimal: device 8:1 with inode 5678 is 08:01:5678. The text is
    // compared whole, so the padding matters.
    const QString device = QStringLiteral("%1:%2:%3")
                               .arg(::major(info.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(::minor(info.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(info.st_ino);
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return -1;
    int count = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // The kernel pads its columns, so runs of spaces are reduced to one before splitting; the
        // process is then field 4 and the file field 5. The size check below also drops the empty
        // piece after the last newline.
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; waiters start with "->".
        if (fields.size() < 8 || fields[0] == QStringLiteral("->") || fields[1] != QStringLiteral("POSIX"))
            continue;
        if (fields[4].toLongLong() == ::getpid() && fields[5] == device) ++count;
    }
    return count;
}

// The sqlite3 program on the same file, fed statements one round at a time.
class Neighbour {
public:
    explicit Neighbour(const QString& path) {
        process_.setProgram(QStandardPaths::findExecutable(QStringLiteral("sqlite3")));
        process_.setArguments({QStringLiteral("-batch"), path});
        process_.start();
        process_.waitForStarted();
        // sqlite3 waits up to 10 seconds for a lock instead of failing at once, and one such wait
        // ends before the 20 seconds that ask allows. Going through ask also means the constructor
        // returns only after the program has answered or the wait has failed.
        ask(QStringLiteral(".timeout 10000"));
    }
    ~Neighbour() {
        // End of input makes sqlite3 leave by itself. Waiting for that matters because QProcess
        // kills a program that still runs when it is destroyed.
        process_.closeWriteChannel();
        process_.waitForFinished();
    }
    bool started() const { return process_.state() == QProcess::Running; }

    // Runs the statements and answers what they printed.
    QStringList ask(const QString& statements) {
        // The program prints nothing to show that a round is over, so a last SELECT prints a
        // marker and the lines before it are the answer. The number keeps a late marker of one
        // round from ending another.
        const QString end = QStringLiteral("end-%1").arg(++asked_);
        process_.write((statements + QStringLiteral("\nSELECT '") + end + QStringLiteral("';\n")).toUtf8());
        QStringList lines;
        while (true) {
            // New output can stop in the middle of a line, so the wait repeats until a whole line
            // is there.
            while (!process_.canReadLine())
                if (!process_.waitForReadyRead(20000)) return lines << QStringLiteral("(no answer)");
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line == end) return lines;
            lines << line;
        }
    }

private:
    QProcess process_;
    int asked_ = 0;
};

// Holds two stores open on one database for the whole test. Their locks are the ones that a
// reader's careless close would drop.
class DatabaseLocks : public ::testing::Test {
protected:
    void SetUp() override {
        notes = std::make_unique<NoteStore>(path);
        organizer = std::make_unique<OrganizerStore>(path);
        for (int n = 0; n < 40; ++n) {
            organizer->ensureEmail(email(n), QStringLiteral("Interview %1").arg(n));
            notes->save(QStringLiteral("Offer from company %1").arg(n), email(n));
        }
        // In WAL mode a connection opens the -shm with its first transaction and keeps locks on
        // both files from then on, so a read here makes sure that there are locks to watch.
        search(QStringLiteral("offer"));
    }

    std::size_t search(const QString& word) {
        SearchQuery query;
        query.words << word;
        // The limit of 200 is far above the 40 emails, so a smaller count means a lost match and
        // not a cut list.
        return organizer->searchEmails(query, 200).size();
    }

    // Both files still carry this process's locks after `read`.
    void expectLocksKept(const char* what, const std::function<void()>& read) {
        // The trace names the reader in a failure, and the checks below don't stop the test, so
        // one run shows each reader that loses the locks.
        SCOPED_TRACE(what);
        read();
        EXPECT_GT(locksOn(path + QStringLiteral("-shm")), 0) << "the -shm lost its locks";
        EXPECT_GT(locksOn(path), 0) << "the database lost its locks";
    }

    // Members are destroyed in reverse order, so the stores close their files before the folder
    // goes. path also needs folder to exist first.
    TemporaryFolder folder;
    QString path = folder.file(QStringLiteral("vantel.sqlite"));
    std::unique_ptr<NoteStore> notes;
    std::unique_ptr<OrganizerStore> organizer;
};

TEST_F(DatabaseLocks, EveryReaderKeepsSQLitesLocksWhileAnotherProcessWrites) {
    ASSERT_GT(locksOn(path + QStringLiteral("-shm")), 0) << "SQLite holds no lock to lose";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString exports = folder.file(QStringLiteral("Exports"));
    QDir().mkpath(exports);

    expectLocksKept("a search", [&] { EXPECT_EQ(search(QStringLiteral("offer")), 40u); });
    expectLocksKept("a backup's snapshot",
                    [&] { EXPECT_EQ(BackupDatabase::snapshot(path).notes.size(), 40u); });
    // The file written here is the one that the restore below loads, so this step has to come
    // before it.
    expectLocksKept("Back Up Now", [&] {
        BackupExporter::exportBackup(path, exports + QStringLiteral("/backup.json"), QStringLiteral("1"), now,
                                     BackupLimits{});
    });
    expectLocksKept("the automatic backup's check",
                    [&] { AutomaticBackupService::isUnchangedSinceNewestBackup(path, exports, now); });
    expectLocksKept("a Markdown export", [&] { MarkdownNoteExport::exportNotes(path, exports, now); });
    expectLocksKept("a restore and its safety copy", [&] {
        const auto backup = BackupReader::load(exports + QStringLiteral("/backup.json"), BackupLimits{});
        BackupDatabase::restore(backup.plaintext, RestoreMode::merge, path);
    });
    expectLocksKept("the safety-copies window", [&] {
        // The one copy is the one made by the restore above; run earlier, this would find none.
        EXPECT_EQ(SafetyCopies::inventory(SafetyCopies::folderFor(path)).copies.size(), 1u);
    });
    // The database's own files, picked where the user chooses a file to read or to replace.
    const QByteArray before = BackupDatabase::snapshot(path).notes.front().content.c_str();
    // The empty suffix stands for the database itself.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString file = path + suffix;
        expectLocksKept("a chosen file", [&] {
            // The limit of 1 GiB is far above the size of these files, so the refusal comes from
            // which file it is and not from its length.
            EXPECT_FALSE(readRegularFile(file, 1 << 30).has_value());
            EXPECT_FALSE(readUtf8File(file, 1 << 30).has_value());
            EXPECT_THROW(BackupReader::load(file, BackupLimits{}), BackupError);
            EXPECT_THROW(writeFileAtomically(file, "export"), FileError);
            EXPECT_THROW(exportFileAtomically(file, "export"), FileError);
            // The callback does nothing, so the error can't come from it.
            EXPECT_THROW(SafeFileWriter::replace(file, "export", [](const QByteArray&) {}), BackupError);
        });
    }
    // A writer that threw only after replacing the file would pass the checks above; reading the
    // note again shows that the content is still there.
    EXPECT_EQ(BackupDatabase::snapshot(path).notes.front().content.c_str(), before);

    Neighbour neighbour(path);
    ASSERT_TRUE(neighbour.started()) << "the sqlite3 program is needed";
    // Over 1000 rounds each email comes up 25 times. The application saves a note every 10th round
    // and a tag every 25th, while the other program writes in every round. The saved text keeps
    // the word Offer, so the search must still find all 40.
    for (int round = 0; round < 1000; ++round) {
        const int n = round % 40;
        if (round % 10 == 0)
            notes->save(QStringLiteral("Offer %1 again, round %2").arg(n).arg(round), email(n));
        if (round % 25 == 0)
            organizer->tagEmail(email(n), std::nullopt, QStringLiteral("Round %1").arg(round));
        ASSERT_EQ(search(QStringLiteral("offer")), 40u) << "round " << round;
        // Both numbers go into the text in order: round 57 sets the title Interview 57 on row 18.
        // WHERE true is needed because SQLite would otherwise read ON CONFLICT after a SELECT as a
        // join condition. The conflict clause turns later inserts for the same email into updates.
        const QStringList answer = neighbour.ask(
            QStringLiteral("SELECT COUNT(*) FROM notes;\n"
                           "UPDATE email_labels SET title = 'Interview ' || %1 WHERE rowid = %2;\n"
                           "INSERT INTO email_views (email_reference_id, viewed_at) SELECT id, %1 FROM "
                           "email_references WHERE true ORDER BY id LIMIT 1 ON CONFLICT (email_reference_id) "
                           "DO UPDATE SET viewed_at = %1;")
                .arg(round)
                .arg(1 + round % 40));
        ASSERT_EQ(answer, QStringList{QStringLiteral("40")}) << "round " << round;
        if (round % 100 == 99) {
            ASSERT_GT(locksOn(path + QStringLiteral("-shm")), 0) << "round " << round;
            ASSERT_GT(locksOn(path), 0) << "round " << round;
        }
    }
    // integrity_check prints the one row ok when it finds nothing wrong. It runs in both processes
    // because each reads through its own connection and cache.
    EXPECT_EQ(neighbour.ask(QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(organizer->database().query(QStringLiteral("PRAGMA integrity_check"), {},
                                          [](const SQLiteDatabase::Row& row) { return *row.text(0); }),
              std::vector<QString>{QStringLiteral("ok")});
    EXPECT_GT(locksOn(path + QStringLiteral("-shm")), 0);
}

}  // namespace
}  // namespace vantel::test
