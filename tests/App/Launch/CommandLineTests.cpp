/*
 * Checks three pure decisions made at launch: the mode an argument list selects, whether that list
 * may start the application, and the Teams server that a stored setting leads to. Each test runs a
 * table of rows through the function, and a failing row prints its own input without stopping the
 * rows after it.
 */
#include "App/Launch/CommandLineMode.h"
#include "App/Launch/TeamsHost.h"
#include "Doubles/InMemoryDefaults.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(CommandLineMode, TheFirstModeInOrderWinsWhereverItStands) {
    using Mode = CommandLineMode;
    struct Row {
        QStringList arguments;
        Mode mode;
    };
    // --probe-loop gives way to --teams-status and to --probe-once even though it stands before
    // them, so the order of the modes decides and not the order of the arguments. Names match
    // exactly: "--probe-once=1", a single dash or other capitals select nothing and leave the
    // application mode.
    const Row rows[] = {
        {{"vantel"}, Mode::application},
        {{"vantel", "--probe-loop", "--teams-status"}, Mode::teamsStatus},
        {{"vantel", "--probe-loop", "--probe-once"}, Mode::probeOnce},
        {{"vantel", "--probe-loop"}, Mode::probeLoop},
        {{"vantel", "--content"}, Mode::application},
        {{"vantel", "--probe-once=1", "-probe-loop", "--Teams-Status"}, Mode::application},
        {{"vantel", "-VantelDemoData", "YES", "--probe-once"}, Mode::probeOnce},
        {{"vantel", "vantel://connect?app=outlook&token=x"}, Mode::application},
    };
    for (const Row& row : rows)
        EXPECT_EQ(commandLineMode(row.arguments), row.mode) << row.arguments.join(' ').toStdString();
}

TEST(LaunchArguments, OnlyLinksLaunchSettingsAndQtOptionsStartTheApplication) {
    using Kind = LaunchArguments::Kind;
    struct Row {
        QStringList arguments;
        Kind kind;
        QString mistake;
    };
    // Help wins even after an unknown word, as "nonsense --help" shows. Otherwise the first
    // argument that cannot be placed is the one reported: "add-notes x" names add-notes. An option
    // that takes a value uses up the next argument, so "-platform xcb" runs while "-platform"
    // alone is a mistake.
    const Row rows[] = {
        {{"vantel"}, Kind::run, {}},
        {{"vantel", "vantel://connect?app=outlook&token=x"}, Kind::run, {}},
        {{"vantel", "VANTEL://connect"}, Kind::run, {}},
        {{"vantel", "-VantelDemoData", "YES", "-VantelDemoScreen", "home"}, Kind::run, {}},
        {{"vantel", "-platform", "xcb", "--style=fusion", "-reverse", "-session", "1a2b"}, Kind::run, {}},
        {{"vantel", "--help"}, Kind::help, {}},
        {{"vantel", "-h"}, Kind::help, {}},
        {{"vantel", "nonsense", "--help"}, Kind::help, {}},
        {{"vantel", "--version"}, Kind::version, {}},
        {{"vantel", "add-notes", "x"}, Kind::mistake, "add-notes"},
        {{"vantel", "x"}, Kind::mistake, "x"},
        {{"vantel", "--frobnicate"}, Kind::mistake, "--frobnicate"},
        {{"vantel", "-VantelDemoData"}, Kind::mistake, "-VantelDemoData"},  // its value is missing
        {{"vantel", "-Vantel", "x"}, Kind::mistake, "-Vantel"},
        {{"vantel", "-platform"}, Kind::mistake, "-platform"},
        {{"vantel", "-reverse=1"}, Kind::mistake, "-reverse=1"},
        {{"vantel", "https://example.com"}, Kind::mistake, "https://example.com"},
        {{"vantel", "/home/me/notes.txt"}, Kind::mistake, "/home/me/notes.txt"},
        {{"vantel", "vantel://connect", "-v"}, Kind::mistake, "-v"},
    };
    for (const Row& row : rows) {
        const LaunchArguments launch = checkLaunchArguments(row.arguments);
        EXPECT_EQ(launch.kind, row.kind) << row.arguments.join(' ').toStdString();
        // For the kinds other than mistake the row holds a null QString, which compares equal to
        // an empty one.
        EXPECT_EQ(launch.mistake, row.mistake) << row.arguments.join(' ').toStdString();
    }
}

TEST(TeamsHost, ProductionUnlessTheSettingNamesAnotherServer) {
    EXPECT_TRUE(TeamsHost::production().isValid());
    EXPECT_EQ(TeamsHost::production().scheme(), "https");
    struct Row {
        std::optional<QVariant> setting;
        QUrl inUse;
        QString status;
    };
    // White space around an address is trimmed, and a blank or a value that is no address, such as
    // 42, counts as no setting. The status depends on the resulting address and not on whether a
    // setting exists: storing the production address still reads "production".
    const Row rows[] = {
        {std::nullopt, TeamsHost::production(), "production"},
        {QVariant(TeamsHost::production().toString()), TeamsHost::production(), "production"},
        {QVariant("https://staging.example"), QUrl("https://staging.example"), "staging"},
        {QVariant(" https://staging.example/api "), QUrl("https://staging.example/api"), "staging"},
        {QVariant("http://127.0.0.1:8123"), QUrl("http://127.0.0.1:8123"), "staging"},  // a local stand-in
        // Kept as chosen: the client refuses to send to it, rather than falling back.
        {QVariant("http://staging.example"), QUrl("http://staging.example"), "staging"},
        {QVariant("  "), TeamsHost::production(), "production"},
        {QVariant(42), TeamsHost::production(), "production"},
    };
    for (const Row& row : rows) {
        InMemoryDefaults defaults;
        // No value is stored for nullopt, which keeps the missing setting apart from the blank
        // one.
        if (row.setting) defaults.set(TeamsHost::settingKey, *row.setting);
        const QUrl inUse = TeamsHost::url(defaults);
        const std::string name = row.setting ? row.setting->toString().toStdString() : "no setting";
        EXPECT_EQ(inUse, row.inUse) << name;
        EXPECT_EQ(TeamsHost::status(inUse), row.status) << name;
    }
}

}  // namespace
}  // namespace vantel
