/*
 * Checks the defaults store against real files in temporary folders: kept types, file modes,
 * paths, killed writers, damage, failed writes, managed values and change signals. Where
 * persistence matters, one SystemDefaults writes and a second opens the same path, since the
 * second shows what reached the disk. The constructor takes two paths, the store's own file and a
 * managed file whose values override it. ChangeLog records valueChanged keys for the tests about
 * signals, and InMemoryDefaults is tested alongside the file store.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Platform/SystemDefaults.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <stdexcept>

using namespace vantel;

namespace {

// Gives the permission bits, or -1 when stat fails, which equals no expected mode.
int modeOf(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// A void function because ASSERT_TRUE returns from it; a failed open ends this helper, not the
// calling test.
void writeText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Lists keys in the order they were signalled. The lambda holds this and the connection has no
// context object, so the log must stay in place and outlive the last change made to defaults.
struct ChangeLog {
    explicit ChangeLog(Defaults& defaults) {
        QObject::connect(&defaults, &Defaults::valueChanged,
                         [this](const QString& key) { keys.append(key); });
    }
    QStringList keys;
};

// Ends in 456 milliseconds, so a format that kept whole seconds would fail the round trip.
const QDateTime someDate = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, Qt::UTC);

}  // namespace

// Every stored type comes back as itself after the file is read again, and typed
// readers never convert between types.
TEST(DefaultsFile, KeepsEachValueTypeAcrossReopening) {
    test::TemporaryFolder folder;
    const QString path = folder.file("config/Vantel/defaults.json");
    QVariantMap nested{{"inner", QVariant(true)}, {"count", QVariant::fromValue<qlonglong>(3)}};
    // Values that tempt a wrong conversion: the integer is -(2^53 + 1), which a double would round
    // to -9007199254740992; 12.0 could come back as an integer and "14" as a number; the bytes
    // hold a zero and 0xff, which is not valid UTF-8.
    const std::vector<std::pair<QString, QVariant>> values{
        {"bool", QVariant(true)},
        {"integer", QVariant::fromValue<qlonglong>(-9'007'199'254'740'993LL)},
        {"double", QVariant(12.0)},
        {"string", QVariant(QStringLiteral("14"))},
        {"strings", QVariant(QStringList{"b", "a", QString::fromUtf8("é")})},
        {"data", QVariant(QByteArray("\x00\xff{}", 4))},
        {"date", QVariant(someDate)},
        {"dictionary", QVariant(nested)},
    };
    {
        SystemDefaults defaults(path, folder.file("absent-managed.json"));
        for (const auto& [key, value] : values) defaults.set(key, value);
        EXPECT_FALSE(defaults.lastWriteError());
    }
    SystemDefaults reopened(path, folder.file("absent-managed.json"));
    for (const auto& [key, value] : values) {
        const QVariant read = reopened.object(key);
        // Checked apart from equality because QVariant compares numbers across types: a double
        // 12.0 equals an integer 12.
        EXPECT_EQ(read.typeId(), value.typeId()) << key.toStdString();
        EXPECT_EQ(read, value) << key.toStdString();
    }
    EXPECT_EQ(reopened.storedBoolean("bool"), true);
    EXPECT_EQ(reopened.storedBoolean("integer"), std::nullopt);
    EXPECT_EQ(reopened.storedBoolean("string"), std::nullopt);
    EXPECT_EQ(reopened.number("string"), std::nullopt);
    EXPECT_EQ(reopened.number("double"), 12.0);
    EXPECT_EQ(reopened.integer("double"), std::nullopt);
    EXPECT_EQ(reopened.string("data"), std::nullopt);
    EXPECT_EQ(reopened.date("date"), someDate);
    EXPECT_EQ(reopened.dictionary("dictionary"), nested);
    EXPECT_FALSE(reopened.boolean("absent"));
}

TEST(DefaultsFile, IsOwnerOnlyInAnOwnerOnlyFolder) {
    test::TemporaryFolder folder;
    const QString path = folder.file("config/Vantel/defaults.json");
    SystemDefaults defaults(path, folder.file("managed.json"));
    defaults.set("tobrenz.pref.app.offline", true);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder.file("config/Vantel")), 0700);
}

TEST(DefaultsFile, StandardLocationFollowsXdgConfigHome) {
    // A null result means unset, which is restored with qunsetenv further down. The variable
    // belongs to the whole process, so later tests would see a leftover value.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/vantel-config");
    EXPECT_EQ(SystemDefaults::standardPath(), "/tmp/vantel-config/Vantel/defaults.json");
    EXPECT_EQ(SystemDefaults::suitePath("tobrenz.demo"),
              "/tmp/vantel-config/Vantel/suites/tobrenz.demo.json");
    // A relative path is ignored in favour of .config in the home folder, as the XDG base
    // directory rules ask.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_TRUE(SystemDefaults::standardPath().endsWith("/.config/Vantel/defaults.json"));
    EXPECT_TRUE(QFileInfo(SystemDefaults::standardPath()).isAbsolute());
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    // A suite name becomes a file name, so an empty name, a leading dot, a slash or a space is
    // refused with an exception.
    for (const char* bad : {"", ".hidden", "../escape", "a/b", "with space"})
        EXPECT_THROW(SystemDefaults::suitePath(QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

// A writer killed at any moment leaves a file that reads completely: the old values or
// the new ones, never a mixture or a torn document.
TEST(DefaultsFile, SurvivesAKillDuringWrites) {
    test::TemporaryFolder folder;
    const QString path = folder.file("Vantel/defaults.json");
    const QString managed = folder.file("managed.json");
    {
        SystemDefaults defaults(path, managed);
        defaults.set("generation", QVariant::fromValue<qlonglong>(0));
    }
    // Makes each write larger, so that the kill has a better chance to land inside one.
    const QString padding(20000, QLatin1Char('x'));
    qlonglong newest = 0;
    // The kill comes about 0, 7, 14 and 21 ms after the child reports its first write, to catch it
    // at different points.
    for (int round = 0; round < 4; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The child opens the store itself and loops until SIGKILL, so it never returns into
            // the test code.
            SystemDefaults defaults(path, managed);
            for (qlonglong generation = 1;; ++generation) {
                defaults.set("padding", padding + QString::number(generation));
                defaults.set("generation", QVariant::fromValue(generation));
                if (generation == 1) {
                    // Tell the parent that writes are under way, then keep writing.
                    [[maybe_unused]] const ssize_t sent = ::write(ready[1], "w", 1);
                    ::close(ready[1]);
                }
            }
        }
        ::close(ready[1]);
        // Blocks until the child has been through generation 1. Our write end is closed first: if
        // the child died early, read would then return 0 instead of hanging.
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(round * 7'000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        SystemDefaults reread(path, managed);
        const auto generation = reread.integer("generation");
        ASSERT_TRUE(generation.has_value()) << "round " << round;
        // Each child starts again at 1, so a later round may read a lower number than an earlier
        // one; the highest is kept.
        newest = std::max(newest, *generation);
        EXPECT_FALSE(QFileInfo::exists(path + ".damaged")) << "round " << round;
    }
    EXPECT_GT(newest, 0) << "the writer never got to write";
}

TEST(DefaultsFile, DamagedFileIsKeptAsideAndReadsEmpty) {
    test::TemporaryFolder folder;
    const QString path = folder.file("defaults.json");
    // Valid JSON in which one entry claims bool but holds a string: good is still read, bad is
    // dropped, and the copy keeps the original bytes whole.
    const QByteArray damaged = R"({"format":1,"values":{"good":{"type":"bool","value":true},)"
                               R"("bad":{"type":"bool","value":"yes"}}})";
    writeText(path, damaged);
    SystemDefaults defaults(path, folder.file("managed.json"));
    EXPECT_EQ(defaults.storedBoolean("good"), true);
    EXPECT_FALSE(defaults.object("bad").isValid());
    QFile copy(path + ".damaged");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);

    writeText(path, "{not json");
    SystemDefaults torn(path, folder.file("managed.json"));
    EXPECT_TRUE(torn.dictionaryRepresentation().isEmpty());
}

TEST(DefaultsFile, WriteFailureKeepsTheValueAndIsReported) {
    test::TemporaryFolder folder;
    // A plain file where the folder should be makes the write fail even for root, which a
    // read-only folder would not.
    writeText(folder.file("not-a-folder"), "x");
    SystemDefaults defaults(folder.file("not-a-folder/defaults.json"), folder.file("managed.json"));
    QStringList failures;
    QObject::connect(&defaults, &SystemDefaults::writeFailed, [&](const QString& m) { failures.append(m); });
    defaults.set("key", QStringLiteral("value"));
    EXPECT_EQ(defaults.string("key"), "value");
    ASSERT_TRUE(defaults.lastWriteError().has_value());
    EXPECT_EQ(failures.size(), 1);
}

TEST(DefaultsManaged, ForcedValuesWinAndCannotBeChanged) {
    test::TemporaryFolder folder;
    const QString managed = folder.file("managed.json");
    // Covers a forced key that the user also sets, two keys found here alone, and a null, which
    // forces nothing.
    writeText(managed, R"({"tobrenz.managed.teams.disabled": true,
                           "tobrenz.managed.teams.email": "Boss@Example.com",
                           "tobrenz.pref.tracker.useAppleModel": false,
                           "tobrenz.managed.bad": null})");
    const QString path = folder.file("defaults.json");
    {
        // Stores the user's true while no managed file applies, so the false read below must come
        // from the managed file.
        SystemDefaults user(path, folder.file("no-managed.json"));
        user.set("tobrenz.pref.tracker.useAppleModel", true);
    }
    SystemDefaults defaults(path, managed);
    ChangeLog log(defaults);
    EXPECT_TRUE(defaults.objectIsForced("tobrenz.pref.tracker.useAppleModel"));
    EXPECT_EQ(defaults.storedBoolean("tobrenz.pref.tracker.useAppleModel"), false);
    EXPECT_EQ(defaults.storedBoolean("tobrenz.managed.teams.disabled"), true);
    EXPECT_EQ(defaults.string("tobrenz.managed.teams.email"), "Boss@Example.com");
    EXPECT_FALSE(defaults.objectIsForced("tobrenz.managed.bad"));
    EXPECT_FALSE(defaults.objectIsForced("tobrenz.pref.app.offline"));

    // Neither call throws or signals, since what a reader sees under a forced key stays the same.
    defaults.set("tobrenz.managed.teams.disabled", false);
    defaults.removeObject("tobrenz.pref.tracker.useAppleModel");
    EXPECT_EQ(defaults.storedBoolean("tobrenz.managed.teams.disabled"), true);
    EXPECT_EQ(defaults.storedBoolean("tobrenz.pref.tracker.useAppleModel"), false);
    EXPECT_EQ(defaults.dictionaryRepresentation().value("tobrenz.managed.teams.disabled"), QVariant(true));
    EXPECT_TRUE(log.keys.isEmpty());
}

TEST(DefaultsSuite, RemovingThePersistentDomainEmptiesIt) {
    test::TemporaryFolder folder;
    const QString path = folder.file("suites/tobrenz.demo.json");
    SystemDefaults demo(path, folder.file("managed.json"));
    demo.set("a", 1);
    demo.set("b", QStringLiteral("x"));
    // Attached after the two sets, so it holds just the signals of the removal, one for each
    // stored key.
    ChangeLog log(demo);
    demo.removePersistentDomain();
    EXPECT_TRUE(demo.dictionaryRepresentation().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(log.keys, (QStringList{"a", "b"}));
    EXPECT_TRUE(SystemDefaults(path, folder.file("managed.json")).dictionaryRepresentation().isEmpty());
}

// Observers hear of a key only when what a reader sees under it changes: the same
// value again, or a Boolean true against the integer 1, is not the same change.
TEST(DefaultsChanges, SignalOnlyOnARealChange) {
    test::TemporaryFolder folder;
    InMemoryDefaults memory;
    SystemDefaults file(folder.file("defaults.json"), folder.file("managed.json"));
    for (Defaults* defaults : std::initializer_list<Defaults*>{&memory, &file}) {
        ChangeLog log(*defaults);
        // Step by step: true is new, true again is silent, integer 1 differs from true, the same 1
        // as qlonglong is silent, and an invalid QVariant removes the key, which leaves
        // removeObject nothing to report. That makes three signals for k.
        defaults->set("k", true);
        defaults->set("k", true);
        defaults->set("k", 1);
        defaults->set("k", QVariant::fromValue<qlonglong>(1));
        defaults->set("k", QVariant());
        defaults->removeObject("k");
        // A QVariantList of strings counts as the equal QStringList, so the second set is silent.
        defaults->set("list", QVariantList{QStringLiteral("a")});
        defaults->set("list", QStringList{"a"});
        EXPECT_EQ(log.keys, (QStringList{"k", "k", "k", "list"}));
    }
}

TEST(DefaultsInMemory, HoldsCopiesAndReportsNothingForced) {
    InMemoryDefaults defaults;
    EXPECT_TRUE(defaults.suiteName().startsWith("tobrenz.ephemeral."));
    EXPECT_NE(defaults.suiteName(), InMemoryDefaults().suiteName());
    QStringList list{"a", "b"};
    defaults.set("list", list);
    // Changing the caller's list afterwards must not reach the stored one.
    list.append("c");
    EXPECT_EQ(defaults.stringArray("list"), (QStringList{"a", "b"}));
    defaults.set("list", QVariant());
    EXPECT_FALSE(defaults.object("list").isValid());
    EXPECT_FALSE(defaults.objectIsForced("tobrenz.pref.tracker.useAppleModel"));
    defaults.setForced("tobrenz.pref.tracker.useAppleModel", true);
    EXPECT_TRUE(defaults.objectIsForced("tobrenz.pref.tracker.useAppleModel"));
}

TEST(DefaultsValues, RefusesWhatTheFileCannotHold) {
    InMemoryDefaults defaults;
    // JSON has no number for NaN or infinity, and a mixed list, a URL and an invalid date are
    // refused in the same way.
    EXPECT_THROW(defaults.set("nan", std::nan("")), std::invalid_argument);
    EXPECT_THROW(defaults.set("inf", HUGE_VAL), std::invalid_argument);
    EXPECT_THROW(defaults.set("mixed", QVariantList{1, QStringLiteral("a")}), std::invalid_argument);
    EXPECT_THROW(defaults.set("url", QVariant(QUrl("https://example.com"))), std::invalid_argument);
    EXPECT_THROW(defaults.set("date", QVariant(QDateTime())), std::invalid_argument);
    // A refused value leaves no trace under its key.
    EXPECT_FALSE(defaults.object("nan").isValid());
}
