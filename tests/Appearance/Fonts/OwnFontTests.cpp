/*
 * Exercises installing, registering, looking up and resolving the user's own font, with real font
 * files copied into a temporary folder. Installing copies a chosen file into the fonts folder and
 * registers it, while registerInstalled does the launch-time pass over that folder. Registered
 * fonts belong to the process and not to a test object, so the fixture unregisters them after each
 * test. The tests need the two DejaVu files at the fixed paths below.
 */
#include "Appearance/Fonts/OwnFont.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace vantel;

namespace {

// Fonts of the fonts-dejavu-core package.
const QString serifFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
const QString sansFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Gives an empty array when the file cannot be opened.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct OwnFontTest : ::testing::Test {
    test::TemporaryFolder temp;
    QString fonts = temp.file("Vantel/Fonts");

    // The font database lives as long as the process: each case starts from no fonts of
    // its own, whatever ran before it.
    void TearDown() override { OwnFont::unregisterAll(); }

    // A failed assertion here leaves only this helper; the calling test is marked as failed but
    // runs on.
    void copy(const QString& from, const QString& to) {
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }
    // Hidden entries are listed too, so a leftover temporary file with a dot name would show up.
    QStringList folderEntries() const {
        return QDir(fonts).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Returns the reason an install was refused. An install that succeeds is recorded as a test
    // failure, and the value returned after it only satisfies the return type.
    OwnFont::Failure::Case failureOf(const QString& source) {
        try {
            OwnFont::install(source, fonts);
        } catch (const OwnFont::Failure& failure) {
            return failure.which();
        }
        ADD_FAILURE() << "installed " << source.toStdString();
        return OwnFont::Failure::Case::unreadable;
    }
};

}  // namespace

TEST_F(OwnFontTest, DefaultFolderIsUnderTheDataHome) {
    EXPECT_TRUE(OwnFont::defaultFolder().endsWith("/Vantel/Fonts"));
}

TEST_F(OwnFontTest, LaunchRegistersOnlyTheFiveFontExtensionsInAnyCase) {
    QDir().mkpath(fonts);
    // Every file holds the same valid font, so the name alone decides what is registered. The
    // upper-case A.TTF must be taken, while e.otc and notes.txt must not.
    const QStringList names{"A.TTF", "b.otf", "c.woff2", "d.ttc", "e.otc", "notes.txt"};
    for (const QString& name : names) copy(serifFile, fonts + "/" + name);
    // No preferred family was given, so there is none to return even though fonts were registered.
    EXPECT_EQ(OwnFont::registerInstalled(fonts), std::nullopt);
    const QStringList registered = OwnFont::registeredFiles();
    for (const QString& name : names) {
        const bool expected = name != "e.otc" && name != "notes.txt";
        // Registered files are compared by canonical path, because the temporary folder may be
        // reached through a symbolic link.
        EXPECT_EQ(registered.contains(QFileInfo(fonts + "/" + name).canonicalFilePath()), expected)
            << name.toStdString();
    }
}

TEST_F(OwnFontTest, LaunchGivesThePreferredFamilyOnlyWhenItLoads) {
    // A missing folder is an ordinary case at launch: it gives no family and does not throw.
    EXPECT_EQ(OwnFont::registerInstalled(temp.file("missing"), QString("DejaVu Serif")), std::nullopt);
    QDir().mkpath(fonts);
    copy(serifFile, fonts + "/Serif.ttf");
    EXPECT_EQ(OwnFont::registerInstalled(fonts, QString("DejaVu Serif")), QString("DejaVu Serif"));
    EXPECT_EQ(OwnFont::registerInstalled(fonts, QString("Fancy Script")), std::nullopt);
    // The count is taken after earlier passes over the same folder, so a file registered twice
    // would raise it.
    const int count = OwnFont::registeredFiles().size();
    OwnFont::registerInstalled(fonts);  // a second launch pass adds nothing
    EXPECT_EQ(OwnFont::registeredFiles().size(), count);
}

TEST_F(OwnFontTest, UnregisteringTakesTheFontsOutAndTheNextLaunchBringsThemBack) {
    QDir().mkpath(fonts);
    copy(serifFile, fonts + "/Serif.ttf");
    ASSERT_EQ(OwnFont::registerInstalled(fonts, QString("DejaVu Serif")), QString("DejaVu Serif"));
    OwnFont::unregisterAll();
    EXPECT_TRUE(OwnFont::registeredFiles().isEmpty());
    // The file is still in the folder, but without registration its family can no longer be used.
    EXPECT_EQ(OwnFont::font("DejaVu Serif", 12), std::nullopt);
    EXPECT_EQ(OwnFont::registerInstalled(fonts, QString("DejaVu Serif")), QString("DejaVu Serif"));
}

TEST_F(OwnFontTest, InstallCopiesRegistersAndGivesTheFamily) {
    copy(sansFile, temp.file("Chosen.ttf"));
    EXPECT_EQ(OwnFont::install(temp.file("Chosen.ttf"), fonts), "DejaVu Sans");
    // The copy keeps the name of the chosen file and is the only entry in the folder.
    EXPECT_EQ(folderEntries(), QStringList{"Chosen.ttf"});
    ASSERT_TRUE(OwnFont::font("DejaVu Sans", 14));
    EXPECT_EQ(OwnFont::font("DejaVu Sans", 14)->pointSizeF(), 14);
}

TEST_F(OwnFontTest, InstallRefusesWhatIsNotAReadableFont) {
    QFile text(temp.file("fake.ttf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a font\n");
    // Closing flushes the text to disk before the install reads it.
    text.close();
    EXPECT_EQ(failureOf(temp.file("fake.ttf")), OwnFont::Failure::Case::notAFont);
    // The refused file must not stay in the fonts folder, where the next launch would pick it up
    // by its extension.
    EXPECT_TRUE(folderEntries().isEmpty());
    EXPECT_EQ(failureOf(temp.file("absent.ttf")), OwnFont::Failure::Case::unreadable);
    EXPECT_EQ(failureOf(temp.path()), OwnFont::Failure::Case::unreadable);  // a folder
}

TEST_F(OwnFontTest, InstallingTheInstalledCopyMakesNoCopy) {
    copy(serifFile, temp.file("Mine.ttf"));
    OwnFont::install(temp.file("Mine.ttf"), fonts);
    // Source and target are the same file here, so a plain replace could delete the font before
    // copying it.
    EXPECT_EQ(OwnFont::install(fonts + "/Mine.ttf", fonts), "DejaVu Serif");
    EXPECT_EQ(folderEntries(), QStringList{"Mine.ttf"});
}

TEST_F(OwnFontTest, ASecondFileOfTheSameNameReplacesTheFirst) {
    QDir().mkpath(temp.file("a"));
    QDir().mkpath(temp.file("b"));
    copy(sansFile, temp.file("a/Mine.ttf"));
    copy(serifFile, temp.file("b/Mine.ttf"));
    EXPECT_EQ(OwnFont::install(temp.file("a/Mine.ttf"), fonts), "DejaVu Sans");
    // Both files are called Mine.ttf but hold different families, so the returned family shows
    // which content was registered.
    EXPECT_EQ(OwnFont::install(temp.file("b/Mine.ttf"), fonts), "DejaVu Serif");
    EXPECT_EQ(folderEntries(), QStringList{"Mine.ttf"});
    // Comparing the bytes proves that the file itself was replaced and not just its registration.
    EXPECT_EQ(bytesOf(fonts + "/Mine.ttf"), bytesOf(serifFile));
    EXPECT_TRUE(OwnFont::font("DejaVu Serif", 12));
}

TEST_F(OwnFontTest, AFailedCopyLeavesNoTemporaryFileBehind) {
    // The folder has the very name the copy needs, so the final step of the install cannot
    // succeed.
    QDir().mkpath(fonts + "/Blocked.ttf");  // a folder where the font would go
    copy(serifFile, temp.file("Blocked.ttf"));
    // A failure to write the copy is reported with the same case as a source that cannot be read.
    EXPECT_EQ(failureOf(temp.file("Blocked.ttf")), OwnFont::Failure::Case::unreadable);
    EXPECT_EQ(folderEntries(), QStringList{"Blocked.ttf"});
}

TEST_F(OwnFontTest, AFamilyTheDatabaseWouldSubstituteDoesNotLoad) {
    QDir().mkpath(fonts);
    copy(serifFile, fonts + "/Serif.ttf");
    OwnFont::registerInstalled(fonts);
    // Qt's font matching answers an unknown family with some other font, so a lookup has to check
    // what it really got.
    EXPECT_EQ(OwnFont::font("Fancy Script", 12), std::nullopt);
    EXPECT_EQ(OwnFont::font("", 12), std::nullopt);
}

TEST_F(OwnFontTest, ResolveFallsBackToSerifWithANoticeOnlyForAMissingOwnFont) {
    QDir().mkpath(fonts);
    copy(serifFile, fonts + "/Serif.ttf");
    OwnFont::registerInstalled(fonts);
    using R = OwnFont::Resolved;
    const std::optional<QString> missing = QStringLiteral("Your font file is missing");
    struct Case {
        FontStyle style;
        std::optional<QString> name;
        R expected;
    };
    // Only the own style looks at the name: serif with an unknown family stays serif without a
    // notice. The own style with no name, or with one that does not load, becomes serif and
    // carries the notice.
    const Case cases[] = {
        {FontStyle::serif, QString("Fancy Script"), R{FontStyle::serif, std::nullopt}},
        {FontStyle::system, std::nullopt, R{FontStyle::system, std::nullopt}},
        {FontStyle::monospaced, QString("DejaVu Serif"), R{FontStyle::monospaced, std::nullopt}},
        {FontStyle::own, QString("DejaVu Serif"), R{FontStyle::own, std::nullopt}},
        {FontStyle::own, std::nullopt, R{FontStyle::serif, missing}},
        {FontStyle::own, QString("Fancy Script"), R{FontStyle::serif, missing}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(OwnFont::resolve(row.style, row.name), row.expected)
            << row.name.value_or("<none>").toStdString();
}
