// "Add Vantel to Thunderbird": puts our add-on where Thunderbird finds add-ons another
// program installed for this user (the extensions folder of each Thunderbird profile
// in use), and registers our host for this user, so that at its next start Thunderbird
// asks the user whether to enable Vantel. Nothing else of Thunderbird's is touched.
//
// The add-on file comes with Vantel: beside the installed program in
// share/vantel/thunderbird, or in the build tree's share/thunderbird.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vantel {

class ThunderbirdAddOnSetup {
public:
    static const QString addOnFileName;  // "mail@vantel.app.xpi"

    struct Places {
        QString home;     // the user's home folder
        QString addOn;    // our add-on's file; empty when it is missing
        QString program;  // the host Thunderbird starts: our own executable
    };

    enum class Outcome { added, alreadyThere, noAddOnFile, noProfile, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        QString sentence;  // what to tell the user
    };

    static Places system();
    static Result add(const Places& places);

    // Our add-on's file for a program in `programFolder`, or none.
    static std::optional<QString> addOnFile(const QString& programFolder);
    // The profile folders Thunderbird uses, from its profiles.ini in `thunderbirdFolder`.
    static QStringList profiles(const QString& thunderbirdFolder);
    // The host manifest for `program`: our host name, only our add-on allowed.
    static QByteArray hostManifest(const QString& program);
    // Where this user's host manifests go.
    static QString userHostFolder(const QString& home);
};

}  // namespace vantel
