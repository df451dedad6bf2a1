// "Add Vantel to Thunderbird": puts our add-on where Thunderbird finds add-ons another
// program installed for this user (the extensions folder of each Thunderbird profile
// in use), and registers our host for this user, so that at its next start Thunderbird
// offers to enable Vantel. Where Vantel's package has put the add-on in for every user,
// no second copy goes into a profile (Thunderbird would switch both off). Nothing else of
// Thunderbird's is touched.
//
// Thunderbird installs an add-on put in a profile switched off, and offers it once in its
// ☰ menu ("Vantel added to Thunderbird"); once that prompt has been shown (Enable or
// Cancel) only Add-ons and Themes, Extensions, switches it on. The words for each state
// say exactly that. The add-on tries its host again every few seconds, so a registration
// made while it is on connects it without a restart.
//
// The add-on file comes with Vantel: beside the installed program in
// share/vantel/thunderbird, or in the build tree's share/thunderbird.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantel {

class ThunderbirdAddOnSetup {
public:
    static const QString addOnFileName;  // "mail@vantel.app.xpi"

    struct Places {
        QString home;     // the user's home folder
        QString addOn;    // our add-on's file; empty when it is missing
        QString program;  // the host Thunderbird starts: our own executable
        // Where a package puts add-ons and hosts for every user of the computer.
        QStringList systemAddOns{QStringLiteral("/usr/lib/thunderbird/extensions"),
                                 QStringLiteral("/usr/lib64/thunderbird/extensions")};
        QStringList systemHosts{QStringLiteral("/usr/lib/mozilla/native-messaging-hosts"),
                                QStringLiteral("/usr/lib64/mozilla/native-messaging-hosts")};
        // The profile folders a running Thunderbird of this user opened: while there are
        // any, they are the profiles in use, whatever profiles.ini names as the default.
        QStringList running = {};
    };

    enum class Outcome { added, alreadyThere, switchedOff, noAddOnFile, noProfile, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        QString sentence;  // what to tell the user
    };

    // How a profile holds our add-on, as its extensions.json says. `offered`: off, and
    // Thunderbird's ☰ menu still offers it; `off`: off, and that notice is gone.
    enum class InProfile { unknown, on, off, offered };

    static Places system();
    static Result add(const Places& places);
    // What the user does next for Vantel to connect, from how the profiles in use hold
    // the add-on; nothing is changed.
    static QString advice(const Places& places);

    // False when the profiles Thunderbird uses are known and none holds the add-on (nor
    // holds it but switched off), and no copy for every user is there: Thunderbird
    // starting then brings no add-on.
    static bool mayConnect(const Places& places);
    // Whether a profile in use holds the add-on switched off: adding it again changes
    // nothing, the user switches it on in Thunderbird.
    static bool switchedOff(const Places& places);

    // The per-user host registration kept true: ours pointing elsewhere is pointed at
    // `places.program`; removed where a registration for every user serves; made again
    // where none serves and a profile in use holds the add-on (the package that served
    // was removed). True when it changed anything.
    static bool mendRegistration(const Places& places);
    // Whether Thunderbird finds a host for our add-on: ours for this user, or one for
    // every user naming a program that is there.
    static bool registered(const Places& places);

    // Our add-on's file for a program in `programFolder`, or none.
    static std::optional<QString> addOnFile(const QString& programFolder);
    // The add-on installed for every user, or none.
    static std::optional<QString> systemAddOn(const Places& places);
    // The profile folders Thunderbird uses, from its profiles.ini in `thunderbirdFolder`.
    static QStringList profiles(const QString& thunderbirdFolder);
    // The profile folders this user's running Thunderbirds opened: the one its command
    // line names (-profile <folder>, -P <name>), else each profile of profiles.ini whose
    // lock a running process holds.
    // Those of the Thunderbirds in `connected` (their add-on connected now) are left out
    // while another runs: what the user is told and what is added is for the others.
    static QStringList runningProfiles(const QString& thunderbirdFolder,
                                       const QString& procRoot = QStringLiteral("/proc"),
                                       const QList<qint64>& connected = {});
    // Where system() learns which Thunderbirds are connected; callable from any thread.
    static void setConnected(std::function<QList<qint64>()> connected);
    // The running ones, else those profiles.ini names.
    static QStringList inUse(const Places& places);
    static InProfile inProfile(const QString& profile);
    // The host manifest for `program`: our host name, only our add-on allowed.
    static QByteArray hostManifest(const QString& program);
    // Where this user's host manifests go.
    static QString userHostFolder(const QString& home);

private:
    static Result addForEveryone(const Places& places);
    // Off only when every profile in use holds it switched off; `offered` when one of
    // those still offers it.
    static InProfile inAll(const Places& places);
    // The state the words follow, of all profiles in use.
    static InProfile held(const Places& places);
    static bool everyoneRegistered(const Places& places);
    static Result resultFor(const Places& places, bool changed);

public:
    // The sentences of the states.
    static const QString enableInNotice;
    static const QString switchOn;
    static const QString reopenAndEnable;
    static const QString connectsSoon;
};

}  // namespace vantel
