#include "Mail/Thunderbird/ThunderbirdAddOnSetup.h"

#include "Mail/Thunderbird/MailHost.h"
#include "Support/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <nlohmann/json.hpp>

namespace vantel {

const QString ThunderbirdAddOnSetup::addOnFileName = QStringLiteral("mail@vantel.app.xpi");

ThunderbirdAddOnSetup::Places ThunderbirdAddOnSetup::system() {
    Places places;
    places.home = QDir::homePath();
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    places.program = program;
    places.addOn = addOnFile(QFileInfo(program).absolutePath()).value_or(QString());
    return places;
}

std::optional<QString> ThunderbirdAddOnSetup::addOnFile(const QString& programFolder) {
    for (const QString& relative :
         {QStringLiteral("/../share/vantel/thunderbird/"), QStringLiteral("/../../share/thunderbird/")}) {
        const QString path = QDir::cleanPath(programFolder + relative + addOnFileName);
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

QStringList ThunderbirdAddOnSetup::profiles(const QString& thunderbirdFolder) {
    const QString ini = thunderbirdFolder + QStringLiteral("/profiles.ini");
    if (!QFileInfo(ini).isFile()) return {};
    QSettings settings(ini, QSettings::IniFormat);
    auto folderOf = [&](const QString& path, bool relative) {
        return QDir::cleanPath(relative ? thunderbirdFolder + u'/' + path : path);
    };
    QStringList inUse;  // the profile each installation of Thunderbird opens
    QString marked;     // the one marked default
    QString first;
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        if (group.startsWith(QStringLiteral("Install"))) {
            const QString path = settings.value(QStringLiteral("Default")).toString();
            // An installation names its profile relative to the folder.
            if (!path.isEmpty()) inUse << folderOf(path, QDir::isRelativePath(path));
        } else if (group.startsWith(QStringLiteral("Profile"))) {
            const QString path = settings.value(QStringLiteral("Path")).toString();
            const bool relative = settings.value(QStringLiteral("IsRelative"), 1).toInt() == 1;
            if (!path.isEmpty()) {
                if (first.isEmpty()) first = folderOf(path, relative);
                if (settings.value(QStringLiteral("Default")).toInt() == 1) marked = folderOf(path, relative);
            }
        }
        settings.endGroup();
    }
    if (!inUse.isEmpty()) {
        inUse.removeDuplicates();
        return inUse;
    }
    if (!marked.isEmpty()) return {marked};
    if (!first.isEmpty()) return {first};
    return {};
}

QByteArray ThunderbirdAddOnSetup::hostManifest(const QString& program) {
    const nlohmann::json manifest{{"name", MailHost::hostName.toStdString()},
                                  {"description", "Vantel: notes beside your email"},
                                  {"path", program.toStdString()},
                                  {"type", "stdio"},
                                  {"allowed_extensions", {MailHost::addOnID.toStdString()}}};
    return QByteArray::fromStdString(manifest.dump(2)) + '\n';
}

QString ThunderbirdAddOnSetup::userHostFolder(const QString& home) {
    return home + QStringLiteral("/.mozilla/native-messaging-hosts");
}

ThunderbirdAddOnSetup::Result ThunderbirdAddOnSetup::add(const Places& places) {
    if (places.addOn.isEmpty() || !QFileInfo(places.addOn).isFile())
        return {Outcome::noAddOnFile,
                QStringLiteral("Vantel's Thunderbird add-on is missing from this installation. "
                               "Reinstall Vantel, then try again.")};
    const QStringList profileFolders = profiles(places.home + QStringLiteral("/.thunderbird"));
    if (profileFolders.isEmpty())
        return {Outcome::noProfile, QStringLiteral("Open Thunderbird once to set it up, then try again.")};
    QFile source(places.addOn);
    if (!source.open(QIODevice::ReadOnly))
        return {Outcome::failed, QStringLiteral("Vantel couldn't read its Thunderbird add-on.")};
    const QByteArray addOn = source.readAll();
    bool changed = false;
    try {
        const QString hosts = userHostFolder(places.home);
        QDir().mkpath(hosts);
        const QString manifestPath = hosts + u'/' + MailHost::hostName + QStringLiteral(".json");
        const QByteArray manifest = hostManifest(places.program);
        QFile existing(manifestPath);
        if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != manifest) {
            writeFileAtomically(manifestPath, manifest, 0644);
            changed = true;
        }
        for (const QString& profile : profileFolders) {
            const QString folder = profile + QStringLiteral("/extensions");
            QDir().mkpath(folder);
            const QString target = folder + u'/' + addOnFileName;
            QFile there(target);
            if (there.open(QIODevice::ReadOnly) && there.readAll() == addOn) continue;
            writeFileAtomically(target, addOn, 0644);
            changed = true;
        }
    } catch (const FileError& error) {
        return {Outcome::failed,
                QStringLiteral("Vantel couldn't add itself to Thunderbird: %1.").arg(error.path())};
    }
    if (!changed)
        return {
            Outcome::alreadyThere,
            QStringLiteral("Vantel is already in Thunderbird. Choose Enable in the notice about Vantel in "
                           "Thunderbird's menu, or turn Vantel on in Thunderbird's Add-ons and Themes.")};
    return {Outcome::added,
            QStringLiteral("Vantel is in Thunderbird now. Quit and reopen Thunderbird, then choose "
                           "Enable when it asks about Vantel.")};
}

}  // namespace vantel
