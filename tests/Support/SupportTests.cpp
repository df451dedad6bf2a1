/*
 * Checks the support code piece by piece: digests against known values, a clock moved by hand, id
 * parsing, files only their owner may read, and the way a day is shown. The tests share no state,
 * and those that write files do so in a temporary folder of their own. Permissions are read back
 * with stat, not asked of the code under test, so the file tests need a POSIX system.
 */
#include "Support/Clock.h"
#include "Support/PrivateFiles.h"
#include "Support/Sha256.h"
#include "Support/SkeletonDate.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <sys/stat.h>

using namespace vantel;

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256::hexDigest(QByteArray()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hexDigest(QByteArray("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The raw digest is 256 bits, so 32 bytes, half the length of its hex form.
    EXPECT_EQ(Sha256::digest("abc").size(), 32);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock clock;
    // Both clocks are read before the advance, so the differences below hold whatever values they
    // start from.
    const auto wall = clock.now();
    const auto mono = clock.monotonicNow();
    clock.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(clock.now() - wall, std::chrono::milliseconds(1500));
    EXPECT_EQ(clock.monotonicNow() - mono, std::chrono::milliseconds(1500));
    // This one is absolute: it also pins the wall clock's start at 1,700,000,000,000 ms, since
    // 1500 ms have been added.
    EXPECT_EQ(clock.nowMilliseconds(), 1'700'000'001'500);
    clock.advance(std::chrono::microseconds(500));
    EXPECT_EQ(clock.nowMilliseconds(), 1'700'000'001'501);  // halves round away from zero
    // The clock now stands 0.999 ms past the reading of 1500, still nearest to 1501. The reading
    // stepped up at the half, not at the whole millisecond.
    clock.advance(std::chrono::microseconds(499));
    EXPECT_EQ(clock.nowMilliseconds(), 1'700'000'001'501);
}

TEST(Clock, SecondsToMillisecondsRoundsHalvesAwayFromZero) {
    EXPECT_EQ(millisecondsFromSeconds(1.0005), 1001);
    // Minus half a millisecond goes to -1; rounding halves upwards would give 0.
    EXPECT_EQ(millisecondsFromSeconds(-0.0005), -1);
    EXPECT_EQ(millisecondsFromSeconds(2.5), 2500);
    EXPECT_EQ(millisecondsFromSeconds(0.0004), 0);
}

TEST(Uuid, UpperCaseTextAndStrictParsing) {
    const QString id = newUUIDString();
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id.size(), 36);
    EXPECT_TRUE(parseUUID(id).has_value());
    // Ids are written in upper case but read in either.
    EXPECT_TRUE(parseUUID(id.toLower()).has_value());
    // QUuid::fromString alone accepts braces, so the parser has to be stricter than Qt here.
    EXPECT_FALSE(parseUUID("{" + id + "}").has_value());
    EXPECT_FALSE(parseUUID("not-a-uuid").has_value());
    EXPECT_FALSE(parseUUID(id + "\n").has_value());
    // Right length, wrong form: a moved hyphen, a letter beyond F, a full-width digit.
    for (const QString& bad : {QString(id).replace(8, 2, id.mid(9, 1) + "-"), QString(id).replace(0, 1, "G"),
                               QString(id).replace(0, 1, QChar(0xFF10))})
        EXPECT_FALSE(parseUUID(bad).has_value()) << bad.toStdString();
}

// The byte parser gives what the text parser gives, for good ids and bad.
TEST(Uuid, BytesParseLikeText) {
    const QString id = newUUIDString();
    for (const QString& text :
         {id, id.toLower(), QString(id).replace(0, 1, "a").replace(35, 1, "F"), "{" + id + "}",
          QString(id).replace(8, 2, id.mid(9, 1) + "-"), QString(id).replace(35, 1, "G"),
          QString(id).replace(0, 1, QChar(0xFF10)), id.left(35), QString()}) {
        // The full-width digit takes three bytes in UTF-8, so that text has 36 characters but 38
        // bytes.
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(parseUUIDUtf8(utf8), parseUUID(text)) << text.toStdString();
    }
    // Two parsers that refused everything would also agree, so a good id is checked against Qt's
    // own reading.
    EXPECT_EQ(parseUUIDUtf8(id.toUtf8()), QUuid::fromString(id));
}

TEST(PrivateFiles, FoldersAreOwnerOnlyAndLinksAreRefused) {
    test::TemporaryFolder root;
    // Neither "a" nor "b" exists yet, so the call has to make the parent as well.
    const QString nested = root.file("a/b");
    ensurePrivateFolder(nested);
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(nested).constData(), &info), 0);
    // st_mode also holds the file type; the mask leaves only the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0700);

    ::chmod(QFile::encodeName(nested).constData(), 0755);
    // A folder that exists already with wider permissions is narrowed again, not just accepted.
    ensurePrivateFolder(nested);
    ::stat(QFile::encodeName(nested).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700);

    // The link leads to a folder that passes by itself, so being a link is the only ground for the
    // refusal.
    ASSERT_TRUE(QFile::link(nested, root.file("link")));
    EXPECT_THROW(ensurePrivateFolder(root.file("link")), FileError);
}

TEST(PrivateFiles, AtomicWriteReplacesWholeFilesWithMode0600) {
    test::TemporaryFolder root;
    const QString path = root.file("defaults.json");
    writeFileAtomically(path, "first");
    writeFileAtomically(path, "second, longer");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second, longer");
    struct stat info{};
    ::stat(QFile::encodeName(path).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
    // A missing parent folder is an error; the write does not create it.
    EXPECT_THROW(writeFileAtomically(root.file("missing/x"), "x"), FileError);
}

// What a write killed between its temporary file and the rename left: an old one of ours
// goes; a fresh one (another process may be writing it), a name not ours, a link and,
// in a shared folder, another target's temporary stay.
TEST(PrivateFiles, ALaunchSweepsOnlyOldTemporariesOfItsOwn) {
    test::TemporaryFolder root;
    const QString hex(32, u'a');
    const auto make = [&](const QString& name, bool old) {
        QFile file(root.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        // Flushed before the time is set: bytes still buffered would be written on closing and
        // make the file look new again.
        file.flush();
        if (old)
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    };
    make(".defaults.json." + hex + ".tmp", true);
    make(".suite.json." + QString(32, u'0') + ".tmp", true);
    make(".defaults.json." + QString(32, u'b') + ".tmp", false);
    make(".defaults.json.short.tmp", true);
    make("defaults.json", true);
    make(".other.desktop." + hex + ".tmp", true);
    const QByteArray link = QFile::encodeName(root.file(".vantel.desktop." + hex + ".tmp"));
    ASSERT_EQ(::symlink("/etc/hostname", link.constData()), 0);
    // Given a target, the sweep considers that target's temporaries alone. The only name that fits
    // is the link, so nothing goes.
    EXPECT_EQ(sweepAtomicWriteLeftovers(root.path(), "vantel.desktop"), 0)
        << "only the target's, never a link";
    // Without a target the old temporaries of defaults.json, suite.json and other.desktop go,
    // which makes three. The "b" file is too new, and "short" is not the 32 hex digits a
    // temporary's name carries.
    EXPECT_EQ(sweepAtomicWriteLeftovers(root.path()), 3);
    // QDir::System keeps the link in the list even on a machine where its target does not exist.
    QStringList left =
        QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorted by character code, the names with a leading dot come first, whatever order QDir
    // chose.
    left.sort();
    EXPECT_EQ(left, (QStringList{".defaults.json." + QString(32, u'b') + ".tmp", ".defaults.json.short.tmp",
                                 ".vantel.desktop." + hex + ".tmp", "defaults.json"}));
}

TEST(PrivateFiles, ExclusiveCreateRefusesAnExistingFile) {
    test::TemporaryFolder root;
    createFileExclusively(root.file("copy.sqlite"));
    EXPECT_THROW(createFileExclusively(root.file("copy.sqlite")), FileError);
}

TEST(TestSupport, TestsKnowTheSourceAndBuildTrees) {
    EXPECT_TRUE(QFile::exists(test::sourceDir() + "/CMakeLists.txt"));
    EXPECT_TRUE(QFile::exists(test::binaryDir() + "/CMakeCache.txt"));
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
}

// One way of writing a day in every window, whichever locale the session has: QLocale's own
// short format writes the C locale's "22 Aug 2002" and American English's "8/22/02".
TEST(ShownDate, OneDayStyleWhateverTheLocalesShortFormat) {
    const std::int64_t noon = QDateTime(QDate(2002, 8, 22), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(shownDay(noon, "UTC", locale), "Aug 22, 2002");
        // Only the day is pinned; how the time after it is written is left open.
        EXPECT_TRUE(shownDayAndTime(noon, "UTC", locale).startsWith("Aug 22, 2002"))
            << shownDayAndTime(noon, "UTC", locale).toStdString();
    }
}
