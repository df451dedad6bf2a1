/*
 * Exports a small SQLite database to plain and sealed backup files, reads them back, and forces
 * failures to see that earlier files survive. The fixture gives each test a new folder with two
 * notes, and exportTo sends them through BackupExporter with a fixed time. Failures come from the
 * destination, from a verify function that throws, or from SafeFileWriter's name source and
 * permission call. That name source is state outside the fixture, so it has to be cleared after
 * use. The last tests check link resolution and day stamps without a database.
 */
#include "Backup/BackupExporter.h"

#include "Backup/BackupDatabase.h"
#include "Backup/BackupError.h"
#include "Backup/BackupReader.h"
#include "Backup/SafeFileWriter.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Stores/NoteStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vantel {
namespace {

using C = BackupError::Case;

ResolvedIdentity email(const QString& messageID) {
    return {MessageIdentity::rfc(QStringLiteral("ACCT-1"), messageID), std::nullopt};
}

QByteArray contents(const QString& path) {
    QFile file(path);
    // The marker keeps an absent file from passing for an empty one when contents are compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
// ASSERT_TRUE returns from put alone; the calling test runs on. chmod comes after the write
// because the umask limits the mode of a new file and an existing file keeps its old one.
void put(const QString& path, const QByteArray& bytes, int mode = 0600) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}
int modeOf(const QString& path) {
    struct stat info{};
    // lstat reports on a link itself instead of following it. A missing file gives -1, which can't
    // equal a real mode.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777)
                                                                    : -1;
}

class BackupExport : public ::testing::Test {
protected:
    void SetUp() override {
        NoteStore store(database);
        store.save(QStringLiteral("First note"), email(QStringLiteral("one@x")));
        store.save(QStringLiteral("Second note"), email(QStringLiteral("two@x")));
    }
    // A test may leave a function here that refers to its own local variables. It is cleared even
    // after a failed assertion, so the next test can't call it once those are gone.
    void TearDown() override { SafeFileWriter::temporaryNameSource() = {}; }

    QStringList hiddenItems() const {
        return QDir(folder.path())
            .entryList({QStringLiteral(".tobrenz-write-*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    C failureOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const BackupError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no error";
        return C::invalid;
    }
    BackupExporter::Result exportTo(
        const QString& destination,
        const std::optional<BackupExporter::Encryption>& encryption = std::nullopt,
        const BackupExporter::Verify& verify = {}) {
        return BackupExporter::exportBackup(database, destination, QStringLiteral("1.0"), at, BackupLimits{},
                                            encryption, verify);
    }

    test::TemporaryFolder folder;
    // Initialised from folder, so folder must stay declared above it.
    QString database = folder.file(QStringLiteral("vantel.sqlite"));
    QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
};

TEST_F(BackupExport, ThePlainBackupReadsBackAndIsOwnerOnly) {
    const QString destination = folder.file(QStringLiteral("backup.json"));
    // The old file is readable by everyone, so 0600 afterwards shows that its mode isn't carried
    // over.
    put(destination, "an older backup", 0644);
    const auto result = exportTo(destination);
    EXPECT_EQ(result, (BackupExporter::Result{destination, 2, at}));
    EXPECT_EQ(modeOf(destination), 0600);
    EXPECT_EQ(BackupReader::load(destination, BackupLimits{}).plaintext.notes.size(), 2u);
    EXPECT_TRUE(hiddenItems().isEmpty());  // neither the temporary file nor the kept old one
}

TEST_F(BackupExport, TheSealedBackupOpensWithItsPassphrase) {
    SecretBytes passphrase(QStringLiteral("a long passphrase"));
    const QString destination = folder.file(QStringLiteral("backup.tobrenzbackup"));
    // The encryption holds a pointer to the passphrase, which must therefore outlive the export.
    // Reading back needs 1000 as the least round count too, or the header would be refused.
    const auto result = exportTo(destination, BackupExporter::Encryption{&passphrase, {1000, 12}, 1000});
    EXPECT_EQ(result.noteCount, 2);
    const auto sealed = BackupEnvelope::inspect(contents(destination), BackupLimits{}, 1000);
    const SecureBytes plaintext = BackupEnvelope::open(sealed, passphrase, 1000);
    EXPECT_EQ(BackupReader::parse(plaintext.view(), BackupLimits{}).notes.size(), 2u);
    EXPECT_EQ(modeOf(destination), 0600);
}

TEST_F(BackupExport, TheDatabaseItselfIsRefused) {
    const QString symbolic = folder.file(QStringLiteral("link.json"));
    const QString hard = folder.file(QStringLiteral("hard.json"));
    ASSERT_EQ(::symlink(QFile::encodeName(database).constData(), QFile::encodeName(symbolic).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(database).constData(), QFile::encodeName(hard).constData()), 0);
    const QByteArray before = contents(database);
    // Comparing path text alone would miss some of these: the hard link has an unrelated name, and
    // the symbolic link must be followed. In the last path sub doesn't exist, so the dots have to
    // be resolved as text. The -wal and -shm names are SQLite's side files; overwriting them can
    // damage the database although its main file isn't touched.
    for (const QString& destination : {database, database + "-wal", database + "-shm", symbolic, hard,
                                       folder.path() + "/./sub/../vantel.sqlite"}) {
        EXPECT_EQ(failureOf([&] { exportTo(destination); }), C::destinationIsTheDatabase)
            << destination.toStdString();
    }
    EXPECT_EQ(contents(database), before);
    EXPECT_TRUE(hiddenItems().isEmpty());
    EXPECT_FALSE(BackupExporter::isLiveDatabase(folder.file(QStringLiteral("other.json")), database));
}

TEST_F(BackupExport, FailuresLeaveTheOldFileByteForByte) {
    const QString destination = folder.file(QStringLiteral("backup.json"));
    const QString target = folder.file(QStringLiteral("target.json"));
    const QString link = folder.file(QStringLiteral("link-to-target.json"));
    put(target, "the user's own file");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

    const struct {
        const char* name;
        QString destination;
        std::function<void()> before;
        BackupExporter::Verify verify;
        C expected;
    } rows[] = {
        {"verification refuses", destination, [] {},
         [](const QByteArray&) { throw BackupError(C::verificationFailed); }, C::verificationFailed},
        {"a link to a file of the user", link, [] {}, {}, C::cannotWrite},
        {"the temporary name is taken",
         destination,
         [&] {
             // The source gives the same name at each call, so drawing again can't help: the
             // export has to give up without touching the file that holds the name.
             SafeFileWriter::temporaryNameSource() = [] { return QStringLiteral("TAKEN000"); };
             put(folder.file(QStringLiteral(".tobrenz-write-TAKEN000.tmp")), "someone's");
         },
         {},
         C::cannotWrite},
        {"the folder is missing",
         folder.file(QStringLiteral("missing/backup.json")),
         [] {},
         {},
         C::cannotWrite},
        {"the destination is a folder", folder.path(), [] {}, {}, C::cannotWrite},
    };
    for (const auto& row : rows) {
        put(destination, "the previous backup", 0644);
        row.before();
        EXPECT_EQ(failureOf([&] { exportTo(row.destination, std::nullopt, row.verify); }), row.expected)
            << row.name;
        EXPECT_EQ(contents(destination), QByteArray("the previous backup")) << row.name;
        EXPECT_EQ(contents(target), QByteArray("the user's own file")) << row.name;
        QStringList left = hiddenItems();
        // This file was put there by the test and stays from the third row on. Any other hidden
        // file was left behind by a failed export.
        left.removeAll(QStringLiteral(".tobrenz-write-TAKEN000.tmp"));
        EXPECT_TRUE(left.isEmpty()) << row.name << " left " << left.join(' ').toStdString();
        // Otherwise the rows that follow would draw TAKEN000 too and could fail for that reason
        // instead of their own.
        SafeFileWriter::temporaryNameSource() = {};
    }
    EXPECT_EQ(contents(folder.file(QStringLiteral(".tobrenz-write-TAKEN000.tmp"))), QByteArray("someone's"));
    QFileInfo linkInfo(link);
    // The target's contents alone don't prove this: replacing the link with a plain file would
    // leave them unchanged too.
    EXPECT_TRUE(linkInfo.isSymLink());
}

TEST_F(BackupExport, KeptNamesAreRedrawnAndAFailedFinalCheckRollsBack) {
    const QString destination = folder.file(QStringLiteral("backup.json"));
    put(destination, "the previous backup");
    put(folder.file(QStringLiteral(".tobrenz-write-USED0000.tmp")), "unrelated");
    // The temporary file, then a kept name equal to it, then one that exists, then a free one.
    QStringList names{"TEMP0000", "TEMP0000", "USED0000", "FREE0000"};
    // Each draw uses up one name, so the list being empty later shows that all four were drawn:
    // one for the new file, two refused, and FREE0000 for the old one.
    SafeFileWriter::temporaryNameSource() = [&] { return names.takeFirst(); };
    int calls = 0;
    // The third permission call is the one on the new file in place: it fails.
    const auto failThird = [&](const QString& path) {
        // Two calls succeed first, so the failure comes after the old file was set aside, and the
        // writer has to bring it back.
        if (++calls == 3) throw BackupError(C::cannotWrite);
        ::chmod(QFile::encodeName(path).constData(), 0600);
    };
    EXPECT_EQ(failureOf([&] {
                  SafeFileWriter::replace(destination, "new bytes", [](const QByteArray&) {}, failThird);
              }),
              C::cannotWrite);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(contents(destination), QByteArray("the previous backup"));
    EXPECT_EQ(contents(folder.file(QStringLiteral(".tobrenz-write-USED0000.tmp"))), QByteArray("unrelated"));
    // TEMP0000 and FREE0000 must both be gone, while the unrelated file stays.
    EXPECT_EQ(hiddenItems(), QStringList{QStringLiteral(".tobrenz-write-USED0000.tmp")});
}

// Far more records than any one of them a backup can't hold, of emails and of the
// organiser, several in one section: all are left out at once and named, the rest written.
TEST_F(BackupExport, EveryRecordABackupCantHoldIsLeftOutAndNamed) {
    {
        NoteStore store(database);
        for (int i = 0; i < 100; ++i)
            store.save(QStringLiteral("Good note %1").arg(i), email(QStringLiteral("good%1@x").arg(i)));
    }
    {
        SQLiteDatabase db(database);
        // One transaction covers all 453 inserts; otherwise SQLite would commit each by itself,
        // which is slow. Plain SQL puts the records in without going through NoteStore.
        db.run(QStringLiteral("BEGIN"));
        // An older version stored these Message-IDs with their angle brackets.
        for (int i = 0; i < 150; ++i) {
            // Random ids give no order, and sorting by text would put Bracketed 10 before
            // Bracketed 2. Insertion order and created_at do rise with i, and the message checked
            // below has to name 0, 1 and 2.
            const QString reference = QUuid::createUuid().toString(QUuid::WithoutBraces);
            db.run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, "
                                  "fallback_fingerprint, identity_method, created_at, updated_at) VALUES (?, "
                                  "'acct', ?, NULL, 'rfc_message_id', ?, ?)"),
                   {reference, QStringLiteral("<bad%1@x>").arg(i), 1000 + i, 1000 + i});
            db.run(QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, "
                                  "updated_at) VALUES (?, ?, 'Kept apart', 1000, 1000)"),
                   {QUuid::createUuid().toString(QUuid::WithoutBraces), reference});
            db.run(QStringLiteral("INSERT INTO email_labels (email_reference_id, title, sender_key, "
                                  "mail_date, updated_at) VALUES (?, ?, NULL, NULL, 1000)"),
                   {reference, QStringLiteral("Bracketed %1").arg(i)});
        }
        for (const QChar letter : {u'a', u'b', u'c'})
            db.run(QStringLiteral("INSERT INTO tags (id, name, name_key, color, created_at, updated_at) "
                                  "VALUES (?, ?, ?, NULL, 1000, 1000)"),
                   {QUuid::createUuid().toString(QUuid::WithoutBraces), QString(81, letter),
                    QString(81, letter)});
        db.run(QStringLiteral("COMMIT"));
    }
    const QString destination = folder.file(QStringLiteral("backup.json"));
    const auto result = exportTo(destination);
    EXPECT_EQ(result.noteCount, 102);  // the two of SetUp and the hundred
    const auto loaded = BackupReader::load(destination, BackupLimits{}).plaintext;
    EXPECT_EQ(loaded.notes.size(), 102u);
    // As many as the notes: the 150 refused emails leave no reference behind without its note.
    EXPECT_EQ(loaded.references.size(), 102u);
    EXPECT_TRUE(loaded.tags.empty());
    // The message counts all 150 but names only three. The expected start ends with a space, so
    // more text has to follow.
    EXPECT_TRUE(result.leftOut.startsWith(QStringLiteral(
        "150 emails and their notes were left out of this backup: a backup can't hold their stored "
        "identities. Among them: \u201CBracketed 0\u201D, \u201CBracketed 1\u201D and "
        "\u201CBracketed 2\u201D. ")))
        << result.leftOut.left(300).toStdString();
    // Names of 81 characters, one over the limit, are quoted by their first 40 and an ellipsis.
    // The order of the three sentences isn't fixed.
    for (const QChar letter : {u'a', u'b', u'c'})
        EXPECT_TRUE(
            result.leftOut.contains(QStringLiteral("The tag \u201C") + QString(40, letter) +
                                    QStringLiteral("\u2026\u201D has a name longer than 80 characters.")))
            << letter.toLatin1();
    EXPECT_TRUE(result.leftOut.endsWith(QStringLiteral(" Everything else was backed up.")));
}

TEST(SafeFileWriter, ResolvedPathFollowsAtMost32Links) {
    test::TemporaryFolder folder;
    // link0 -> link1 -> ... -> link40, the last one dangling.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(::symlink(QFile::encodeName(QStringLiteral("link%1").arg(i + 1)).constData(),
                            QFile::encodeName(folder.file(QStringLiteral("link%1").arg(i))).constData()),
                  0);
    // The folder's own path may contain links, so the expected paths are built on its resolved
    // form.
    const QString root = SafeFileWriter::resolvedPath(folder.path() + "/x/..");
    EXPECT_EQ(SafeFileWriter::resolvedPath(folder.file(QStringLiteral("link38"))),
              root + QStringLiteral("/link40"));  // a dangling link is followed too
    // 32 steps from link0 end at link32, which is itself a link: at the limit the path reached so
    // far is returned, not an error. The limit also ends a circle of links.
    EXPECT_EQ(SafeFileWriter::resolvedPath(folder.file(QStringLiteral("link0"))),
              root + QStringLiteral("/link32"));
}

TEST(BackupExporter, DayStampIsTheLocalDayInAsciiDigits) {
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(newYork.isValid());
    // 23:30 on 31 December in New York is already 1 January in UTC.
    const QDateTime lateEvening(QDate(2025, 12, 31), QTime(23, 30), newYork);
    // The zone passed in decides the day, not the one the time carries: 23:30 at UTC-5 is 04:30 on
    // the next day in UTC.
    EXPECT_EQ(BackupExporter::dayStamp(lateEvening, newYork), QStringLiteral("2025-12-31"));
    EXPECT_EQ(BackupExporter::dayStamp(lateEvening, QTimeZone::utc()), QStringLiteral("2026-01-01"));
    // This locale writes Arabic-Indic digits, so a stamp formatted with the default locale would
    // come out different. The year 987 also checks the padding to four digits.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(BackupExporter::dayStamp(QDateTime(QDate(987, 3, 4), QTime(12, 0), QTimeZone::utc()),
                                       QTimeZone::utc()),
              QStringLiteral("0987-03-04"));
    // The default locale belongs to the whole process, so later tests would otherwise run with the
    // Arabic one.
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace vantel
