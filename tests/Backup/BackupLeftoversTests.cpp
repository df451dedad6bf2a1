// What killed backups and exports left beside their destinations goes at the next launch,
// and only that: our own names, regular files and folders of the user, never through a
// link, never what a running process is still writing.
#include "Backup/BackupLeftovers.h"
#include "Backup/MarkdownNoteExport.h"
#include "Support/UnfinishedWrites.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vantel::test {
namespace {

// The gtest assertion returns from this helper alone: a failed open marks the test as failed, but
// the caller carries on. The parent folder must exist already, and an existing file is emptied
// first.
void write(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class Leftovers : public ::testing::Test {
protected:
    // Creates the parent folder only; these tests need the database path, not a database behind
    // it.
    void SetUp() override { QDir().mkpath(QFileInfo(database).path()); }
    // The notes folder is set process-wide, so it outlives the fixture. Clearing it stops later
    // tests in the same process from noting writes into a temporary folder that is gone.
    void TearDown() override { UnfinishedWrites::setFolder({}); }

    // A note as a process with id `pid` leaves it.
    void noteAs(qint64 pid, const QString& path) {
        const QString notes = BackupLeftovers::notesFolder(database);
        QDir().mkpath(notes);
        // A note is a file named by process id and a counter, holding the noted path as UTF-8. The
        // counter keeps notes of one process apart: for id 4711 the first two are 4711-1 and
        // 4711-2.
        write(notes + QStringLiteral("/%1-%2").arg(pid).arg(++notesWritten), path.toUtf8());
    }

    // Must stay the first member, because the paths below are built from it during initialisation.
    TemporaryFolder folder;
    QString database = folder.file(QStringLiteral("Notes/vantel.sqlite"));
    QString exports = folder.file(QStringLiteral("Exports"));
    int notesWritten = 0;
};

TEST_F(Leftovers, TheNextLaunchRemovesWhatKilledWritesLeftAndNothingElse) {
    // Gives a process id that has really ended. The child leaves through _exit, which skips the
    // exit handlers inherited from the test runner, and waitpid reaps it; unreaped, its id would
    // still exist.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    QDir().mkpath(exports);
    write(folder.file(QStringLiteral("outside")), "keep");
    const QString staging =
        MarkdownNoteExport::stagingPrefix + QStringLiteral("0A1B2C3D") + MarkdownNoteExport::stagingSuffix;
    struct Case {
        QString name;
        std::function<void(const QString& path)> make;
        qint64 writer;
        bool removed;
    };
    const auto file = [](const QString& path) { write(path); };
    const auto link = [&](const QString& path) {
        ::symlink(QFile::encodeName(folder.file(QStringLiteral("outside"))).constData(),
                  QFile::encodeName(path).constData());
    };
    // A complete staging folder: its marker holds the same eight characters as the folder's name.
    const auto marked = [&](const QString& path) {
        QDir().mkpath(path + QStringLiteral("/Templates"));
        write(path + QStringLiteral("/") + MarkdownNoteExport::markerName, "0A1B2C3D");
        write(path + QStringLiteral("/Note.md"), "every note");
    };
    // Each refused case breaks one condition: a live writer, a link, a folder under a file's name,
    // nine characters instead of eight, a missing marker, capital hex digits, or a name of another
    // form.
    const std::vector<Case> cases{
        {".tobrenz-write-ABCDEFGH.tmp", file, ended, true},
        {".tobrenz-write-ABCDEFGI.tmp", file, ::getpid(), false},  // still being written
        {".tobrenz-write-ABCDEFGJ.tmp", link, ended, false},
        {".tobrenz-write-ABCDEFGK.tmp", [](const QString& p) { QDir().mkpath(p); }, ended, false},
        {".tobrenz-write-LONGER123.tmp", file, ended, false},
        {staging, marked, ended, true},
        {MarkdownNoteExport::stagingPrefix + QStringLiteral("0A1B2C3E") + MarkdownNoteExport::stagingSuffix,
         [](const QString& p) { QDir().mkpath(p); }, ended, true},  // killed before its marker: empty
        {MarkdownNoteExport::stagingPrefix + QStringLiteral("0A1B2C3F") + MarkdownNoteExport::stagingSuffix,
         [](const QString& p) {
             // Holds a file but no marker, so unlike the empty folder above it may be the user's
             // own and has to stay.
             QDir().mkpath(p);
             write(p + QStringLiteral("/Mine.md"));
         },
         ended, false},
        {".Tracker.csv.0123456789abcdef0123456789abcdef.tmp", file, ended, true},
        {".Tracker.csv.0123456789ABCDEF0123456789ABCDEF.tmp", file, ended, false},
        {"Vantel Backup.json", file, ended, false},
    };
    for (const Case& c : cases) {
        const QString path = exports + QLatin1Char('/') + c.name;
        c.make(path);
        noteAs(c.writer, path);
    }
    // A note without a usable path must not stop the cleanup, and is itself removed.
    noteAs(ended, QStringLiteral("not a path"));

    BackupLeftovers::startLaunch(database);
    for (const Case& c : cases) {
        const QFileInfo info(exports + QLatin1Char('/') + c.name);
        // exists() follows links, so a link whose target was deleted would look absent without the
        // second check.
        EXPECT_EQ(info.exists() || info.isSymLink(), !c.removed) << c.name.toStdString();
    }
    // Four bytes is the length of "keep": the file behind the link is untouched.
    EXPECT_EQ(QFileInfo(folder.file(QStringLiteral("outside"))).size(), 4);
    // Only the notes of the running process stay.
    const QStringList notes = QDir(BackupLeftovers::notesFolder(database)).entryList(QDir::Files);
    ASSERT_EQ(notes.size(), 1);
    // The dash matters: without it, id 123 would also match a note of process 1234.
    EXPECT_TRUE(notes.front().startsWith(QString::number(::getpid()) + QLatin1Char('-')));

    // This launch's own writes are noted while they last.
    for (const QString& note : notes)
        QFile::remove(BackupLeftovers::notesFolder(database) + QLatin1Char('/') + note);
    {
        // No folder is passed here: the one set by startLaunch is used. The note lasts as long as
        // this object, and the named file need not exist.
        const UnfinishedWrites::Noted noted(exports + QStringLiteral("/.tobrenz-write-00000000.tmp"));
        EXPECT_EQ(QDir(BackupLeftovers::notesFolder(database)).entryList(QDir::Files).size(), 1);
    }
    EXPECT_TRUE(QDir(BackupLeftovers::notesFolder(database)).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vantel::test
