// A child process migrates, restores, backs up or exports the notes database and is killed
// with SIGKILL at random moments, most of them just after its first file appears (while a
// safety copy or a backup is being written). After the next launch no file under a safety
// copy's name fails its check, and no temporary file of ours is left anywhere.
#include "Backup/BackupExporter.h"
#include "Backup/BackupLeftovers.h"
#include "Backup/MarkdownImport.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SafetyCopies.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/UnfinishedWrites.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace vantel::test {
namespace {

using Clock = std::chrono::steady_clock;

// Enough notes that a copy of them takes a while to write.
void fill(const QString& path, int count) {
    SQLiteDatabase db(path);
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    for (int n = 0; n < count; ++n) {
        const QString reference = newUUIDString();
        db.run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                              "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', ?, ?)"),
               {reference, QStringLiteral("kill-%1@test").arg(n), std::int64_t(1'700'000'000'000 + n),
                std::int64_t(1'700'000'000'000 + n)});
        db.run(
            QStringLiteral(
                "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
                "(?, ?, ?, ?, ?)"),
            {newUUIDString(), reference, QStringLiteral("Note %1 ").arg(n) + QString(900, QLatin1Char('n')),
             std::int64_t(1'700'000'000'000 + n), std::int64_t(1'700'000'000'000 + n)});
    }
    db.exec(QStringLiteral("COMMIT"));
    db.checkpointTruncate();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Runs the helper; answers its pid.
pid_t start(const QStringList& arguments) {
    QList<QByteArray> bytes{QByteArray(VANTEL_BACKUP_KILL_HELPER)};
    for (const QString& argument : arguments) bytes.append(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : bytes) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// Whether the child ended (reaped, its status in `status`).
bool ended(pid_t child, int& status) {
    return ::waitpid(child, &status, WNOHANG) == child;
}

struct Operation {
    const char* name;
    QStringList arguments;
    QString watched;              // where its first file appears
    std::function<void()> reset;  // before each round
};

class BackupKill : public ::testing::Test {
protected:
    void TearDown() override { UnfinishedWrites::setFolder({}); }

    // Kills the operation `rounds` times: mostly soon after a new entry appears in its
    // watched folder, sometimes at any moment of its whole run.
    void killRepeatedly(const Operation& operation, int rounds) {
        SCOPED_TRACE(operation.name);
        operation.reset();
        const auto began = Clock::now();
        int status = 0;
        const pid_t first = start(operation.arguments);
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the operation fails on its own";
        const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);

        std::uniform_int_distribution<int> soon(0, 3000), any(0, int(whole.count()));
        for (int round = 0; round < rounds; ++round) {
            operation.reset();
            const QStringList before = entries(operation.watched);
            const pid_t child = start(operation.arguments);
            const bool early = round % 3 != 2;
            bool gone = false;
            if (early) {
                const auto deadline = Clock::now() + std::chrono::seconds(20);
                while (!(gone = ended(child, status)) && entries(operation.watched) == before &&
                       Clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                std::this_thread::sleep_for(std::chrono::microseconds(soon(random)));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(any(random)));
            }
            ::kill(child, SIGKILL);
            if (!gone) ::waitpid(child, &status, 0);  // a zombie would still count as running
        }
    }

    // What the next launch must find, once it has started.
    void expectNothingLeftAfterTheNextLaunch(const QStringList& exportFolders) {
        BackupLeftovers::startLaunch(path);
        {
            NoteStore store(path);
        }
        const QString copies = SafetyCopies::folderFor(path);
        int checked = 0;
        for (const QString& name : entries(copies)) {
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "left in Backups: " << name.toStdString();
            const auto copy = SafetyCopy::recognise(name);
            if (!copy || copy->name != name) continue;
            std::vector<QString> check;
            try {
                SQLiteDatabase db(copies + QLatin1Char('/') + name, true);
                check = db.query(QStringLiteral("PRAGMA quick_check"), {},
                                 [](const SQLiteDatabase::Row& row) { return row.text(0).value_or("?"); });
            } catch (const SQLiteError& error) {
                check = {error.description()};
            }
            EXPECT_EQ(check, std::vector<QString>{QStringLiteral("ok")}) << name.toStdString();
            ++checked;
        }
        EXPECT_GT(checked, 0) << "no copy was ever made";
        for (const QString& folder : exportFolders)
            for (const QString& name : entries(folder))
                EXPECT_FALSE(name.startsWith(QLatin1Char('.')))
                    << "left beside an export: " << name.toStdString();
        EXPECT_EQ(entries(BackupLeftovers::notesFolder(path)), QStringList()) << "notes of unfinished writes";
    }

    TemporaryFolder folder;
    QString path = folder.file(QStringLiteral("Notes/vantel.sqlite"));
    const unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
};

TEST_F(BackupKill, KilledMigrationsRestoresAndBackupsLeaveNothingBroken) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    QDir().mkpath(QFileInfo(path).path());
    const QString older = folder.file(QStringLiteral("v13.sqlite"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("Database/notes-v13.sqlite")), older));
    QFile::setPermissions(older, QFile::ReadOwner | QFile::WriteOwner);
    fill(older, 2000);

    const auto resetTo = [&](const QString& source) {
        return [this, source] {
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(path + suffix);
            QFile::copy(source, path);
        };
    };
    const QString copies = SafetyCopies::folderFor(path);
    QDir().mkpath(copies);
    killRepeatedly({"migration", {QStringLiteral("migrate"), path}, copies, resetTo(older)}, 9);

    // A database of the current schema for the restore and the exports.
    const QString current = folder.file(QStringLiteral("v14.sqlite"));
    {
        SQLiteDatabase db(current);
        MigrationRunner().migrate(db);
    }
    fill(current, 2000);
    resetTo(current)();
    const QString exports = folder.file(QStringLiteral("Exports"));
    QDir().mkpath(exports);
    const QString backup = folder.file(QStringLiteral("backup.json"));
    BackupExporter::exportBackup(path, backup, QStringLiteral("1"), QDateTime::currentDateTimeUtc(),
                                 BackupLimits{});
    killRepeatedly({"restore", {QStringLiteral("restore"), path, backup}, copies, resetTo(current)}, 9);
    killRepeatedly({"Back Up Now",
                    {QStringLiteral("back-up"), path, exports + QStringLiteral("/Vantel.json")},
                    exports,
                    [] {}},
                   9);
    const QString markdown = folder.file(QStringLiteral("Markdown"));
    QDir().mkpath(markdown);
    killRepeatedly({"Markdown export", {QStringLiteral("markdown"), path, markdown}, markdown, [] {}}, 4);

    expectNothingLeftAfterTheNextLaunch({exports, markdown});
}

// A Markdown import of 2,000 files killed at a random moment: every note it reached is
// whole and its record says how far it got; the next run tells so, finishes the import and
// adds nothing twice.
TEST_F(BackupKill, AKilledMarkdownImportIsToldAndFinishedByTheNextRun) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const QString source = folder.file(QStringLiteral("Import"));
    QDir().mkpath(source);
    constexpr int files = 2000;
    for (int n = 0; n < files; ++n) {
        QFile file(source + QStringLiteral("/note-%1.md").arg(n, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("---\nmessage_id: <kill-%1@test>\n---\n\nNote %1\n").arg(n).toUtf8());
    }
    const QString journal = folder.file(QStringLiteral("Notes/markdown-import-unfinished"));
    const auto notes = [this](const char* where) {
        return SQLiteDatabase(path, true)
            .scalarInt(QStringLiteral("SELECT COUNT(*) FROM notes") + QLatin1String(where))
            .value_or(-1);
    };
    const auto fresh = [this] {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        QDir().mkpath(QFileInfo(path).path());
        NoteStore store(path);
    };
    const QStringList arguments{QStringLiteral("markdown-import"), path, source, journal};
    const auto runToTheEnd = [&] {
        int status = 0;
        const pid_t child = start(arguments);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the import fails on its own";
    };

    // A run takes tens of seconds here: a kill within its first seconds always cuts it.
    // VANTEL_IMPORT_KILLS asks for more rounds than CI's one.
    const int rounds = std::max(1, qEnvironmentVariableIntValue("VANTEL_IMPORT_KILLS"));
    std::uniform_int_distribution<int> any(0, 2'000'000);
    int cut = 0;
    for (int round = 0; round < rounds; ++round) {
        fresh();
        int status = 0;
        const pid_t child = start(arguments);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        bool gone = false;
        while (!(gone = ended(child, status)) && !QFileInfo::exists(journal) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::microseconds(any(random)));
        ::kill(child, SIGKILL);
        if (!gone) ::waitpid(child, &status, 0);
        if (WIFEXITED(status)) continue;  // it finished first: nothing was cut
        ++cut;

        const auto unfinished = MarkdownImportJournal::read(journal);
        ASSERT_TRUE(unfinished) << "a cut import leaves no record";
        EXPECT_EQ(unfinished->total, files);
        // Files are applied in order; the one in hand when the kill came may be stored.
        const auto stored = notes("");
        EXPECT_GE(stored, unfinished->done);
        EXPECT_LE(stored, unfinished->done + 1);
        EXPECT_EQ(notes(" WHERE content NOT LIKE 'Note %' OR content LIKE '%\n%'"), 0);

        runToTheEnd();
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(notes(""), files);
        EXPECT_EQ(notes(" WHERE content LIKE '%\n%'"), 0) << "a note got its text twice";
    }
    EXPECT_GT(cut, 0) << "every import finished before its kill";
}

}  // namespace
}  // namespace vantel::test
