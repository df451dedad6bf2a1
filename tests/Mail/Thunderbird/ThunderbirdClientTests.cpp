// Thunderbird as the chosen client: what texts call it, the links that open messages in
// it, and putting our add-on where Thunderbird finds it.
#include "Mail/ChosenMailClient.h"
#include "Mail/Thunderbird/ThunderbirdAddOnSetup.h"
#include "Mail/Thunderbird/ThunderbirdClient.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vantel;

namespace {

// Chooses a client for one test and the stand-in again after it.
struct Chosen {
    explicit Chosen(ChosenMailClient::Client client) { ChosenMailClient::choose(std::move(client)); }
    ~Chosen() { ChosenMailClient::choose({}); }
};

// The names are read twice, before and after a choice. The first three expectations count on no
// client being chosen yet, so they have to stay above `chosen`, and they also depend on earlier
// tests having undone their own choice.
TEST(ChosenMailClientTest, TextsNameTheClientThatIsFollowed) {
    EXPECT_EQ(ChosenMailClient::name(), QStringLiteral("Mail Stand-in")) << "the stand-in, by its name";
    EXPECT_EQ(ChosenMailClient::fullName(), QStringLiteral("Mail Stand-in"));
    EXPECT_EQ(ChosenMailClient::readerName(), QStringLiteral("Mail Stand-in (vantel-mailsim)"));
    ThunderbirdClient thunderbird;
    // Declared after `thunderbird`, so it is destroyed first: the choice is undone while the
    // client object it came from still exists.
    Chosen chosen(thunderbird.client());
    EXPECT_TRUE(ChosenMailClient::isThunderbird());
    EXPECT_EQ(ChosenMailClient::name(), QStringLiteral("Thunderbird"));
    EXPECT_EQ(ChosenMailClient::fullName(), QStringLiteral("Thunderbird"));
    EXPECT_EQ(ChosenMailClient::readerName(), QStringLiteral("Thunderbird (add-on)"));
}

// A link is taken apart in three steps that the cases pin down: the scheme is matched, the rest is
// percent-decoded as UTF-8, and the angle brackets around the ID are dropped. Whatever fails one
// of these gives no ID at all rather than a partial one.
TEST(ChosenMailClientTest, MessageLinksNameTheirMessageID) {
    struct Case {
        const char* link;
        std::optional<QString> messageID;
    };
    // %3C and %3E are the brackets, so "%3Ca%2Fb%3F@x%3E" decodes to "<a/b?@x>" and yields
    // "a/b?@x". %CC%81 is U+0301 in UTF-8; the expected ID keeps the letter and its combining
    // accent apart, since a composed character would be a different ID. The scheme may be in
    // capitals and lack the slashes. Empty brackets, the bytes FF FE (which never occur in UTF-8),
    // another scheme and a bare "message:" give nullopt.
    const std::vector<Case> cases{
        {"message://%3C20261201093015.4F2A@mail.northwind.example%3E",
         QStringLiteral("20261201093015.4F2A@mail.northwind.example")},
        {"message://%3Cre%CC%81sume%CC%81-4102@contoso.example%3E",
         QStringLiteral("re\u0301sume\u0301-4102@contoso.example")},
        {"MESSAGE:%3Ca%2Fb%3F@x%3E", QStringLiteral("a/b?@x")},
        {"message://%3C%3E", std::nullopt},
        {"message://%3C%FF%FE%3E", std::nullopt},
        {"https://example.org/%3Ca@x%3E", std::nullopt},
        {"message:", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChosenMailClient::messageIDOfLink(QString::fromUtf8(c.link)), c.messageID) << c.link;

    // Only a client that shows messages takes the link; it is handed the Message-ID.
    EXPECT_FALSE(ChosenMailClient::openMessageLink(QString::fromUtf8(cases[0].link)));
    QStringList opened;
    // Only `open` is filled in. That is enough for the link to be accepted below, where the same
    // link was refused a moment ago.
    ChosenMailClient::Client client;
    // Captures `opened` by reference, so the list must outlive the choice. It does, being declared
    // before `chosen`.
    client.open = [&](const QString& id) { opened << id; };
    Chosen chosen(client);
    EXPECT_TRUE(ChosenMailClient::openMessageLink(QString::fromUtf8(cases[0].link)));
    EXPECT_FALSE(ChosenMailClient::openMessageLink(QStringLiteral("https://example.org")));
    // Exactly one entry: the https link was turned down without `open` being called, and the ID
    // arrives decoded and without its brackets.
    EXPECT_EQ(opened, QStringList{*cases[0].messageID});
}

// Makes the parent folders first, so a test can name a deep path in an empty home. Opening for
// writing truncates, so a second write to the same path replaces the file. ASSERT_TRUE needs a
// void function and leaves only this helper: the calling test goes on after a failure. The bytes
// are flushed when `file` goes out of scope, before the code under test reads them.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, just like an empty one. Where the result is parsed
// as JSON, a missing file still fails the test, because parsing empty text throws.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ThunderbirdAddOnSetupTest, FindsTheProfilesThunderbirdUses) {
    test::TemporaryFolder home;
    const QString folder = home.path() + QStringLiteral("/.thunderbird");
    EXPECT_TRUE(ThunderbirdAddOnSetup::profiles(folder).isEmpty()) << "no profiles.ini";
    // Neither the order in the file nor the section number decides: Profile1 comes first, yet
    // Default=1 picks xyz.default. With IsRelative=1 the path is joined to the folder of
    // profiles.ini, giving folder/xyz.default.
    write(folder + QStringLiteral("/profiles.ini"),
          "[Profile1]\nName=old\nIsRelative=1\nPath=abc.old\n\n"
          "[Profile0]\nName=default\nIsRelative=1\nPath=xyz.default\nDefault=1\n\n"
          "[Profile2]\nName=elsewhere\nIsRelative=0\nPath=/srv/mail/profile\n");
    EXPECT_EQ(ThunderbirdAddOnSetup::profiles(folder), QStringList{folder + QStringLiteral("/xyz.default")})
        << "the profile marked default";
    // Replaces the whole file. The Install section's Default beats the Default=1 of Profile0, and
    // its value is joined to the folder in the same way, although no Profile section here lists
    // abc.release.
    write(folder + QStringLiteral("/profiles.ini"),
          "[Install4F96D1932A9F858E]\nDefault=abc.release\nLocked=1\n\n"
          "[Profile0]\nName=default\nIsRelative=1\nPath=xyz.default\nDefault=1\n");
    EXPECT_EQ(ThunderbirdAddOnSetup::profiles(folder), QStringList{folder + QStringLiteral("/abc.release")})
        << "the profile the installation opens wins";
}

// Places under `home` alone: the computer's own folders for every user play no part.
ThunderbirdAddOnSetup::Places placesIn(const QString& home, const QString& program) {
    // No add-on file is given here, so add() stops at noAddOnFile until a test sets `addOn`
    // itself.
    ThunderbirdAddOnSetup::Places places{home, {}, program};
    // One folder in each system list, below `home`; tests reach them as systemAddOns[0] and
    // systemHosts[0] to play a package installed for everyone.
    places.systemAddOns = {home + QStringLiteral("/usr/lib/thunderbird/extensions")};
    places.systemHosts = {home + QStringLiteral("/usr/lib/mozilla/native-messaging-hosts")};
    return places;
}

// Both paths are appended to a home folder, hence the leading slash. This one fits only a
// profiles.ini that says Path=p.default, as the tests using it write. The file is named after the
// add-on's ID, and the manifest below after the host's name; both also appear inside the manifest.
const char* const profileCopy = "/.thunderbird/p.default/extensions/mail@vantel.app.xpi";
const char* const userHost = "/.mozilla/native-messaging-hosts/app.vantel.mail.json";

TEST(ThunderbirdAddOnSetupTest, PutsTheAddOnInTheProfileAndRegistersTheHost) {
    test::TemporaryFolder home;
    ThunderbirdAddOnSetup::Places places = placesIn(home.path(), QStringLiteral("/opt/vantel/bin/vantel"));
    // There is no profile yet either, but the missing add-on file is what gets reported: it is
    // looked for first.
    EXPECT_EQ(ThunderbirdAddOnSetup::add(places).outcome, ThunderbirdAddOnSetup::Outcome::noAddOnFile);
    places.addOn = home.path() + QStringLiteral("/build/mail@vantel.app.xpi");
    write(places.addOn, "PK\x03\x04 the add-on");
    EXPECT_EQ(ThunderbirdAddOnSetup::add(places).outcome, ThunderbirdAddOnSetup::Outcome::noProfile)
        << "Thunderbird never ran";

    // Only profiles.ini is written. The folder p.default doesn't exist yet, so add() has to create
    // it along with its extensions folder.
    write(home.path() + QStringLiteral("/.thunderbird/profiles.ini"),
          "[Profile0]\nIsRelative=1\nPath=p.default\nDefault=1\n");
    // The result is kept because outcome and sentence must come from one call: a second add()
    // finds everything in place and answers differently, as checked further down.
    const ThunderbirdAddOnSetup::Result added = ThunderbirdAddOnSetup::add(places);
    EXPECT_EQ(added.outcome, ThunderbirdAddOnSetup::Outcome::added);
    EXPECT_TRUE(added.sentence.contains(QStringLiteral("choose Enable")));
    EXPECT_EQ(read(home.path() + QStringLiteral("/.thunderbird/p.default/extensions/mail@vantel.app.xpi")),
              "PK\x03\x04 the add-on");
    const QByteArray manifest =
        read(home.path() + QStringLiteral("/.mozilla/native-messaging-hosts/app.vantel.mail.json"));
    // Thunderbird reads this manifest to start the program: `path` is the program from `places`
    // unchanged, and only the IDs in `allowed_extensions` may talk to it.
    const nlohmann::json parsed = nlohmann::json::parse(manifest.toStdString());
    EXPECT_EQ(parsed["name"], "app.vantel.mail");
    EXPECT_EQ(parsed["path"], "/opt/vantel/bin/vantel");
    EXPECT_EQ(parsed["type"], "stdio");
    EXPECT_EQ(parsed["allowed_extensions"], nlohmann::json::array({"mail@vantel.app"}));

    EXPECT_EQ(ThunderbirdAddOnSetup::add(places).outcome, ThunderbirdAddOnSetup::Outcome::alreadyThere);
    // Same name and place, other bytes. A copy being present isn't enough for alreadyThere: one
    // that differs from `addOn` is replaced, which is how an update reaches the profile.
    write(places.addOn, "PK\x03\x04 a newer add-on");
    EXPECT_EQ(ThunderbirdAddOnSetup::add(places).outcome, ThunderbirdAddOnSetup::Outcome::added);
}

TEST(ThunderbirdAddOnSetupTest, NeverAddsASecondCopyWhereThePackageInstalledItForEveryone) {
    test::TemporaryFolder home;
    ThunderbirdAddOnSetup::Places places = placesIn(home.path(), QStringLiteral("/usr/bin/vantel"));
    places.addOn = home.path() + QStringLiteral("/usr/share/vantel/thunderbird/mail@vantel.app.xpi");
    write(places.addOn, "PK the add-on");
    // With an add-on and a host manifest in the system folders, add() must leave the home folder
    // alone, even though a profile is there to be filled.
    write(places.systemAddOns[0] + QStringLiteral("/mail@vantel.app.xpi"), "PK the add-on");
    write(places.systemHosts[0] + QStringLiteral("/app.vantel.mail.json"), "{}");
    write(home.path() + QStringLiteral("/.thunderbird/profiles.ini"),
          "[Profile0]\nIsRelative=1\nPath=p.default\nDefault=1\n");
    const ThunderbirdAddOnSetup::Result result = ThunderbirdAddOnSetup::add(places);
    EXPECT_EQ(result.outcome, ThunderbirdAddOnSetup::Outcome::alreadyThere);
    EXPECT_FALSE(QFileInfo::exists(home.path() + QString::fromLatin1(profileCopy)));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QString::fromLatin1(userHost)));
    EXPECT_TRUE(result.sentence.contains(QStringLiteral("installed for every user")))
        << result.sentence.toStdString();

    // A copy an earlier Vantel put in the profile switched both off: it goes.
    write(home.path() + QString::fromLatin1(profileCopy), "PK the add-on");
    const ThunderbirdAddOnSetup::Result mended = ThunderbirdAddOnSetup::add(places);
    // `added` here means that something was changed, not that a file was put in: the change is the
    // removal of the profile's copy, leaving the one for every user.
    EXPECT_EQ(mended.outcome, ThunderbirdAddOnSetup::Outcome::added);
    EXPECT_FALSE(QFileInfo::exists(home.path() + QString::fromLatin1(profileCopy)));
    EXPECT_TRUE(mended.sentence.contains(QStringLiteral("Quit and reopen Thunderbird")))
        << mended.sentence.toStdString();
}

TEST(ThunderbirdAddOnSetupTest, SaysWhereToSwitchTheAddOnOnAsThunderbirdShowsIt) {
    test::TemporaryFolder home;
    ThunderbirdAddOnSetup::Places places = placesIn(home.path(), QStringLiteral("/opt/vantel/bin/vantel"));
    places.addOn = home.path() + QStringLiteral("/build/mail@vantel.app.xpi");
    write(places.addOn, "PK the add-on");
    const QString profile = home.path() + QStringLiteral("/.thunderbird/p.default");
    write(home.path() + QStringLiteral("/.thunderbird/profiles.ini"),
          "[Profile0]\nIsRelative=1\nPath=p.default\nDefault=1\n");
    // Without an extensions.json there is no telling what Thunderbird did with the add-on. The
    // sentence from add() then covers the whole way: reopen, then enable.
    EXPECT_EQ(ThunderbirdAddOnSetup::inProfile(profile), ThunderbirdAddOnSetup::InProfile::unknown);
    EXPECT_EQ(ThunderbirdAddOnSetup::add(places).sentence, ThunderbirdAddOnSetup::reopenAndEnable);
    // Thunderbird installed it switched off, as it does every add-on another program puts in.
    const auto extensions = [&](const char* entries) {
        // Each call replaces the profile's extensions.json, Thunderbird's own record of its
        // add-ons, so one test can walk through the states in turn.
        write(profile + QStringLiteral("/extensions.json"),
              QByteArray("{\"schemaVersion\":36,\"addons\":[") + entries + "]}");
    };
    // Another add-on that is on comes first in the list, so the state must be looked up by ID and
    // not taken from the first entry.
    extensions(R"({"id":"other@example.org","active":true},)"
               R"({"id":"mail@vantel.app","location":"app-profile","active":false,"userDisabled":true,)"
               R"("seen":false})");
    EXPECT_EQ(ThunderbirdAddOnSetup::inProfile(profile), ThunderbirdAddOnSetup::InProfile::offered);
    // The first add() already put the file in place, so there is nothing to copy. The outcome is
    // switchedOff rather than alreadyThere, because the user still has something to do.
    const ThunderbirdAddOnSetup::Result offered = ThunderbirdAddOnSetup::add(places);
    EXPECT_EQ(offered.outcome, ThunderbirdAddOnSetup::Outcome::switchedOff);
    EXPECT_EQ(offered.sentence, ThunderbirdAddOnSetup::enableInNotice);
    EXPECT_TRUE(offered.sentence.contains(QStringLiteral("\"Vantel added to Thunderbird\"")));
    EXPECT_TRUE(ThunderbirdAddOnSetup::switchedOff(places));
    // Its prompt opened and cancelled: Thunderbird marks it seen and shows the notice no more.
    extensions(R"({"id":"mail@vantel.app","location":"app-profile","active":false,"userDisabled":true,)"
               R"("seen":true})");
    // Only `seen` differs from the entry before: false gave `offered`, true gives `off`. The
    // advice changes with it, from the notice to the add-ons page.
    EXPECT_EQ(ThunderbirdAddOnSetup::inProfile(profile), ThunderbirdAddOnSetup::InProfile::off);
    const ThunderbirdAddOnSetup::Result off = ThunderbirdAddOnSetup::add(places);
    EXPECT_EQ(off.outcome, ThunderbirdAddOnSetup::Outcome::switchedOff);
    EXPECT_EQ(off.sentence, ThunderbirdAddOnSetup::switchOn);
    EXPECT_EQ(ThunderbirdAddOnSetup::advice(places), ThunderbirdAddOnSetup::switchOn);
    EXPECT_FALSE(off.sentence.contains(QStringLiteral("Vantel added to Thunderbird")))
        << "that notice is gone";
    // The menu sign isn't Latin-1, so these words are converted with fromUtf8.
    for (const char* words : {"☰", "Add-ons and Themes", "Extensions", "switch Vantel on"})
        EXPECT_TRUE(off.sentence.contains(QString::fromUtf8(words))) << words;
    extensions(R"({"id":"mail@vantel.app","location":"app-profile","active":true})");
    EXPECT_EQ(ThunderbirdAddOnSetup::inProfile(profile), ThunderbirdAddOnSetup::InProfile::on);
    EXPECT_FALSE(ThunderbirdAddOnSetup::switchedOff(places));
    EXPECT_EQ(ThunderbirdAddOnSetup::advice(places), ThunderbirdAddOnSetup::connectsSoon);
    // The text lands inside the array and spoils the whole file. That counts as unknown, like a
    // missing file, and not as switched off.
    extensions("not json at all");
    EXPECT_EQ(ThunderbirdAddOnSetup::inProfile(profile), ThunderbirdAddOnSetup::InProfile::unknown);
}

// One user manifest goes through its possible states in order, each step building on the files
// left by the last. mendRegistration() returns whether it changed anything, so false can mean that
// all is well or that there was nothing of ours to mend.
TEST(ThunderbirdAddOnSetupTest, KeepsThisUsersRegistrationTrue) {
    test::TemporaryFolder home;
    ThunderbirdAddOnSetup::Places places =
        placesIn(home.path(), QStringLiteral("/home/me/vantel/build/vantel"));
    const QString path = home.path() + QString::fromLatin1(userHost);
    EXPECT_FALSE(ThunderbirdAddOnSetup::mendRegistration(places)) << "none is made where there was none";
    EXPECT_FALSE(QFileInfo::exists(path));

    // Left by another build: pointed at the one running.
    write(path, ThunderbirdAddOnSetup::hostManifest(QStringLiteral("/gone/build/vantel")));
    EXPECT_TRUE(ThunderbirdAddOnSetup::mendRegistration(places));
    EXPECT_EQ(nlohmann::json::parse(read(path).toStdString())["path"], "/home/me/vantel/build/vantel");
    EXPECT_FALSE(ThunderbirdAddOnSetup::mendRegistration(places)) << "true already";

    // Not ours: left alone.
    write(path, R"({"name":"someone.else"})");
    // The name inside the manifest tells whose it is: the file has our file name, but another name
    // in it keeps it from being rewritten.
    EXPECT_FALSE(ThunderbirdAddOnSetup::mendRegistration(places));
    EXPECT_EQ(read(path), R"({"name":"someone.else"})");

    // The package's registration for every user serves: ours would only hide it.
    write(path, ThunderbirdAddOnSetup::hostManifest(places.program));
    const QString installed = home.path() + QStringLiteral("/usr/bin/vantel");
    // The package's manifest has to name a program that exists. This small script stands for it,
    // and the next line makes it executable as an installed program would be.
    write(installed, "#!/bin/sh\n");
    QFile::setPermissions(installed, QFile::permissions(installed) | QFileDevice::ExeOwner);
    const QString everyone = places.systemHosts[0] + QStringLiteral("/app.vantel.mail.json");
    write(everyone, ThunderbirdAddOnSetup::hostManifest(installed));
    // True because the user's manifest was removed, although it named the right program.
    // registered() still holds afterwards through the system manifest alone.
    EXPECT_TRUE(ThunderbirdAddOnSetup::mendRegistration(places));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(ThunderbirdAddOnSetup::registered(places));

    // The add-on left in a profile, and no registration serves it.
    write(home.path() + QStringLiteral("/.thunderbird/profiles.ini"),
          "[Profile0]\nIsRelative=1\nPath=p.default\nDefault=1\n");
    // From here an add-on needs a host. That is the difference from the start of the test, where
    // no manifest was made: a copy in the profile lets mendRegistration() create one, but only
    // when no other serves.
    write(home.path() + QString::fromLatin1(profileCopy), "PK");
    EXPECT_FALSE(ThunderbirdAddOnSetup::mendRegistration(places)) << "the package's serves";
    EXPECT_FALSE(QFileInfo::exists(path));
    // A manifest whose program doesn't exist counts as no registration, so the next call writes
    // one for this user that names the running program.
    write(everyone, ThunderbirdAddOnSetup::hostManifest(home.path() + QStringLiteral("/usr/bin/gone")));
    EXPECT_FALSE(ThunderbirdAddOnSetup::registered(places)) << "the program it names is gone";
    EXPECT_TRUE(ThunderbirdAddOnSetup::mendRegistration(places));
    EXPECT_EQ(nlohmann::json::parse(read(path).toStdString())["path"], "/home/me/vantel/build/vantel");
    // Now neither manifest is left, while the copy in the profile remains, and that alone is
    // reason enough to register again.
    QFile::remove(path);
    QFile::remove(everyone);  // the package purged
    EXPECT_TRUE(ThunderbirdAddOnSetup::mendRegistration(places));
    EXPECT_EQ(nlohmann::json::parse(read(path).toStdString())["path"], "/home/me/vantel/build/vantel");
    EXPECT_TRUE(ThunderbirdAddOnSetup::registered(places));
}

TEST(ThunderbirdAddOnSetupTest, AddingWhereTheAddOnIsOnNeedsNoRestart) {
    test::TemporaryFolder home;
    ThunderbirdAddOnSetup::Places places = placesIn(home.path(), QStringLiteral("/opt/vantel/bin/vantel"));
    places.addOn = home.path() + QStringLiteral("/build/mail@vantel.app.xpi");
    write(places.addOn, "PK the add-on");
    write(home.path() + QStringLiteral("/.thunderbird/profiles.ini"),
          "[Profile0]\nIsRelative=1\nPath=p.default\nDefault=1\n");
    write(home.path() + QString::fromLatin1(profileCopy), "PK the add-on");
    // The add-on is in the profile and active, with the same bytes as `addOn`, so the host
    // manifest is the one thing add() still has to write.
    write(home.path() + QStringLiteral("/.thunderbird/p.default/extensions.json"),
          R"({"addons":[{"id":"mail@vantel.app","active":true}]})");
    EXPECT_EQ(ThunderbirdAddOnSetup::advice(places).contains(QStringLiteral("can't find Vantel")), true)
        << "no host registered";
    // Only the registration was missing: the running add-on finds it at its next try.
    const ThunderbirdAddOnSetup::Result added = ThunderbirdAddOnSetup::add(places);
    EXPECT_EQ(added.outcome, ThunderbirdAddOnSetup::Outcome::added);
    // The same outcome as a first installation, but another sentence: the wording follows the
    // state in extensions.json, which says the add-on is on.
    EXPECT_EQ(added.sentence, ThunderbirdAddOnSetup::connectsSoon);
    for (const char* words : {"reopen", "Enable", "restart"})
        EXPECT_FALSE(added.sentence.contains(QString::fromLatin1(words), Qt::CaseInsensitive)) << words;
}

TEST(ThunderbirdAddOnSetupTest, FindsTheAddOnBesideTheProgram) {
    test::TemporaryFolder root;
    // The argument is the program's folder, which needn't exist. From /usr/bin the search goes one
    // level up and into share/vantel/thunderbird; with no file there the answer is nullopt.
    EXPECT_EQ(ThunderbirdAddOnSetup::addOnFile(root.path() + QStringLiteral("/usr/bin")), std::nullopt);
    write(root.path() + QStringLiteral("/usr/share/vantel/thunderbird/mail@vantel.app.xpi"), "installed");
    EXPECT_EQ(ThunderbirdAddOnSetup::addOnFile(root.path() + QStringLiteral("/usr/bin")),
              root.path() + QStringLiteral("/usr/share/vantel/thunderbird/mail@vantel.app.xpi"));
    // The build tree is laid out differently: from build/src/App it is two levels up to build,
    // then share/thunderbird.
    write(root.path() + QStringLiteral("/build/share/thunderbird/mail@vantel.app.xpi"), "built");
    EXPECT_EQ(ThunderbirdAddOnSetup::addOnFile(root.path() + QStringLiteral("/build/src/App")),
              root.path() + QStringLiteral("/build/share/thunderbird/mail@vantel.app.xpi"));
}

}  // namespace

namespace {

// The answer is false only when it is known that no add-on can come: profiles are listed and have
// none, or it is switched off. Anything uncertain counts as possible.
TEST(ThunderbirdAddOnSetupTest, KnowsWhenThunderbirdStartingBringsNoAddOn) {
    test::TemporaryFolder home;
    ThunderbirdAddOnSetup::Places places = placesIn(home.path(), QStringLiteral("/usr/bin/vantel"));
    EXPECT_TRUE(ThunderbirdAddOnSetup::mayConnect(places)) << "no profiles known: it may";
    write(home.path() + QStringLiteral("/.thunderbird/profiles.ini"),
          "[Profile0]\nIsRelative=1\nPath=p.default\nDefault=1\n");
    EXPECT_FALSE(ThunderbirdAddOnSetup::mayConnect(places)) << "in no profile, not for every user";
    write(home.path() + QString::fromLatin1(profileCopy), "PK");
    EXPECT_TRUE(ThunderbirdAddOnSetup::mayConnect(places));
    // Neither `userDisabled` nor `seen` is given: `active` being false is enough.
    write(home.path() + QStringLiteral("/.thunderbird/p.default/extensions.json"),
          R"({"addons":[{"id":"mail@vantel.app","active":false}]})");
    EXPECT_FALSE(ThunderbirdAddOnSetup::mayConnect(places)) << "switched off";
    write(places.systemAddOns[0] + QStringLiteral("/mail@vantel.app.xpi"), "PK");
    EXPECT_FALSE(ThunderbirdAddOnSetup::mayConnect(places)) << "for every user, and switched off";
    // Both copies stay. With the record gone nothing says the add-on is off, so it may connect
    // again.
    QFile::remove(home.path() + QStringLiteral("/.thunderbird/p.default/extensions.json"));
    EXPECT_TRUE(ThunderbirdAddOnSetup::mayConnect(places));
}

// A Thunderbird started on another profile than profiles.ini's default: the profile it
// opened is the one read and added to.
TEST(ThunderbirdAddOnSetupTest, ReadsAndAddsToTheProfileTheRunningThunderbirdOpened) {
    test::TemporaryFolder home;
    const QString folder = home.path() + QStringLiteral("/.thunderbird");
    // A folder standing in for /proc, handed to runningProfiles(), so that a Thunderbird really
    // running on the computer has no effect on the test.
    const QString proc = home.path() + QStringLiteral("/proc");
    write(folder + QStringLiteral("/profiles.ini"),
          "[Profile0]\nName=default\nIsRelative=1\nPath=xyz.default\nDefault=1\n\n"
          "[Profile1]\nName=work\nIsRelative=1\nPath=abc.work\n");
    const QString work = folder + QStringLiteral("/abc.work");
    // A process as /proc shows it: its program, arguments, working folder and session.
    const auto process = [&](qint64 pid, const char* program, const QList<QByteArray>& arguments) {
        const QString at = proc + QStringLiteral("/%1").arg(pid);
        QDir().mkpath(at);
        // A symbolic link, as in the real /proc. Its target needn't exist, so no Thunderbird has
        // to be installed.
        QFile::link(QString::fromLatin1(program), at + QStringLiteral("/exe"));
        // The working folder matters for a relative --profile: "elsewhere/p" is resolved against
        // it and becomes home/elsewhere/p.
        QFile::link(home.path(), at + QStringLiteral("/cwd"));
        // Arguments are separated and ended by NUL bytes, as the kernel writes them: the program,
        // NUL, "-P", NUL, "work", NUL.
        QByteArray line = program;
        for (const QByteArray& argument : arguments) line += '\0' + argument;
        write(at + QStringLiteral("/cmdline"), line + '\0');
        // Takes over the test's own XDG_RUNTIME_DIR, so the made-up process appears to belong to
        // the same session.
        write(at + QStringLiteral("/environ"), "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR") + '\0');
    };
    // Run before each set-up, or one case's process or lock would count in the next. QFile::link
    // also refuses to replace an existing link, so old ones must go first.
    const auto clear = [&] {
        QDir(proc).removeRecursively();
        QFile::remove(work + QStringLiteral("/lock"));
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        QStringList found;
    };
    const char* const thunderbird = "/usr/lib/thunderbird/thunderbird";
    // Each case sets up its processes in `make`, which runs only in the loop below, after clear().
    // The profile comes from the arguments if they name one and otherwise from a lock. A helper
    // started with -contentproc and a program other than Thunderbird count for nothing, even with
    // "-P work".
    const std::vector<Case> cases{
        {"none running", [] {}, {}},
        {"-P by name", [&] { process(4100, thunderbird, {"-P", "work", "--no-remote"}); }, {work}},
        {"--profile by folder",
         [&] { process(4100, thunderbird, {"--profile", "elsewhere/p"}); },
         {home.path() + QStringLiteral("/elsewhere/p")}},
        {"-profile=folder",
         [&] { process(4100, thunderbird, {"-profile=/srv/p"}); },
         {QStringLiteral("/srv/p")}},
        {"a lock held by the running one",
         [&] {
             // No argument names a profile, so the lock has to. It is a link whose target ends in
             // "+" and a process number: 4100 matches the process made here, which makes abc.work
             // its profile.
             process(4100, thunderbird, {});
             QDir().mkpath(work);
             QFile::link(QStringLiteral("127.0.1.1:+4100"), work + QStringLiteral("/lock"));
         },
         {work}},
        {"a stale lock",
         [&] {
             // The lock names 999999, which has no entry in this /proc, so it proves nothing. The
             // result is empty: the default profile isn't guessed in its place.
             process(4100, thunderbird, {});
             QDir().mkpath(work);
             QFile::link(QStringLiteral("127.0.1.1:+999999"), work + QStringLiteral("/lock"));
         },
         {}},
        {"a helper process naming it",
         [&] { process(4100, thunderbird, {"-contentproc", "-P", "work"}); },
         {}},
        {"another program", [&] { process(4100, "/usr/bin/vim", {"-P", "work"}); }, {}},
    };
    for (const Case& c : cases) {
        clear();
        c.make();
        EXPECT_EQ(ThunderbirdAddOnSetup::runningProfiles(folder, proc), c.found) << c.name;
    }

    // Two running, one of them connected: the other is the one told of and added to.
    clear();
    process(4100, thunderbird, {"-P", "work"});
    process(4200, thunderbird, {"-P", "default"});
    const QString standard = folder + QStringLiteral("/xyz.default");
    // The last argument lists the processes already connected. Leaving out 4200 leaves only work;
    // when all are connected, as in the next check, leaving them out would leave none, so both
    // profiles are given.
    EXPECT_EQ(ThunderbirdAddOnSetup::runningProfiles(folder, proc, {4200}), QStringList{work});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(ThunderbirdAddOnSetup::runningProfiles(folder, proc, {4100, 4200}),
              (QStringList{work, standard}));

    clear();
    process(4100, thunderbird, {"-P", "work"});
    ThunderbirdAddOnSetup::Places places = placesIn(home.path(), QStringLiteral("/usr/bin/vantel"));
    places.addOn = home.path() + QStringLiteral("/build/mail@vantel.app.xpi");
    write(places.addOn, "PK");
    // Once `running` is filled, it takes the place of the default from profiles.ini, both for
    // mayConnect() and for add().
    places.running = ThunderbirdAddOnSetup::runningProfiles(folder, proc);
    EXPECT_FALSE(ThunderbirdAddOnSetup::mayConnect(places)) << "the running profile has no add-on";
    const QStringList running = places.running;
    places.running = {home.path() + QStringLiteral("/own-profile")};
    EXPECT_TRUE(ThunderbirdAddOnSetup::mayConnect(places))
        << "a profile profiles.ini does not list may see an add-on Vantel does not";
    // Back to the profile found before, since add() writes into the running one.
    places.running = running;
    EXPECT_EQ(ThunderbirdAddOnSetup::add(places).outcome, ThunderbirdAddOnSetup::Outcome::added);
    EXPECT_EQ(read(work + QStringLiteral("/extensions/mail@vantel.app.xpi")), "PK");
    // The default profile stays untouched despite its Default=1: the running Thunderbird would
    // never read a copy put there.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/xyz.default/extensions/mail@vantel.app.xpi")));
    EXPECT_TRUE(ThunderbirdAddOnSetup::mayConnect(places));
}

}  // namespace
