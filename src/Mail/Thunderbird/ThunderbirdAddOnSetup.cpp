/*
 * Puts an add-on and a native-messaging host manifest where Thunderbird looks for them, and tells
 * from files on disk how far that has got. system() gathers paths and running profiles into a
 * Places, the input of the other decisions, which read the profile and manifest files afresh.
 * inUse() picks the profiles concerned; held() sums up their recorded states for the words shown,
 * inAll() for whether a connection may come. add() writes the manifest and the copies, or hands
 * over to addForEveryone() when a system-wide add-on exists, and mendRegistration() keeps the
 * manifest in line with the program's path.
 */
#include "Mail/Thunderbird/ThunderbirdAddOnSetup.h"

#include "Mail/Thunderbird/MailHost.h"
#include "Mail/Thunderbird/ThunderbirdProcess.h"
#include "Platform/RunningProcesses.h"
#include "Support/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

namespace vantel {

const QString ThunderbirdAddOnSetup::addOnFileName = QStringLiteral("mail@vantel.app.xpi");

const QString ThunderbirdAddOnSetup::enableInNotice = QStringLiteral(
    "Vantel is in Thunderbird but switched off. In Thunderbird, open the ☰ menu, choose \"Vantel added to "
    "Thunderbird\" and choose Enable.");
const QString ThunderbirdAddOnSetup::switchOn = QStringLiteral(
    "Vantel is in Thunderbird but switched off. In Thunderbird, choose Add-ons and Themes in the ☰ menu, "
    "then Extensions, and switch Vantel on.");
const QString ThunderbirdAddOnSetup::reopenAndEnable = QStringLiteral(
    "Vantel is in Thunderbird now. Quit and reopen Thunderbird, then open its ☰ menu, choose \"Vantel added "
    "to Thunderbird\" and choose Enable.");
const QString ThunderbirdAddOnSetup::connectsSoon =
    QStringLiteral("Vantel's add-on is on in Thunderbird, and Vantel connects within a few seconds.");

namespace {

const QString unregistered = QStringLiteral(
    "Vantel's add-on is on in Thunderbird, but Thunderbird can't find Vantel to start it. Add Vantel to "
    "Thunderbird again.");

QString manifestName() {
    return MailHost::hostName + QStringLiteral(".json");
}

QString profileCopy(const QString& profile) {
    return profile + QStringLiteral("/extensions/") + ThunderbirdAddOnSetup::addOnFileName;
}

std::mutex& connectedLock() {
    static std::mutex lock;
    return lock;
}

// Set once by the Thunderbird client, read by system() on any thread.
std::function<QList<qint64>()>& connectedThunderbirds() {
    static std::function<QList<qint64>()> connected;
    return connected;
}

// Every profile profiles.ini lists: its name and folder.
QList<std::pair<QString, QString>> listedProfiles(const QString& thunderbirdFolder) {
    QList<std::pair<QString, QString>> listed;
    const QString ini = thunderbirdFolder + QStringLiteral("/profiles.ini");
    if (QFileInfo(ini).isFile()) {
        QSettings settings(ini, QSettings::IniFormat);
        for (const QString& group : settings.childGroups()) {
            if (!group.startsWith(QStringLiteral("Profile"))) continue;
            settings.beginGroup(group);
            const QString path = settings.value(QStringLiteral("Path")).toString();
            // A missing IsRelative counts as relative: Path=abc.default under /home/u/.thunderbird
            // gives /home/u/.thunderbird/abc.default, while IsRelative=0 takes the path as it
            // stands.
            const bool relative = settings.value(QStringLiteral("IsRelative"), 1).toInt() == 1;
            if (!path.isEmpty())
                listed.append({settings.value(QStringLiteral("Name")).toString(),
                               QDir::cleanPath(relative ? thunderbirdFolder + u'/' + path : path)});
            settings.endGroup();
        }
    }
    return listed;
}

std::optional<QString> firstFile(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        const QString path = folder + u'/' + name;
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

}  // namespace

ThunderbirdAddOnSetup::Places ThunderbirdAddOnSetup::system() {
    Places places;
    places.home = QDir::homePath();
    // The link's target with symbolic links resolved; it is empty when the executable no longer
    // exists at its path, and mendRegistration() then writes no manifest.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    places.program = program;
    places.addOn = addOnFile(QFileInfo(program).absolutePath()).value_or(QString());
    // The function is copied under the lock and called after it is released, so a callback that
    // calls setConnected(), or waits for a thread that does, cannot deadlock on this lock.
    const std::function<QList<qint64>()> connected = [] {
        std::lock_guard guard(connectedLock());
        return connectedThunderbirds();
    }();
    places.running = runningProfiles(places.home + QStringLiteral("/.thunderbird"), QStringLiteral("/proc"),
                                     connected ? connected() : QList<qint64>());
    return places;
}

void ThunderbirdAddOnSetup::setConnected(std::function<QList<qint64>()> connected) {
    std::lock_guard guard(connectedLock());
    connectedThunderbirds() = std::move(connected);
}

// Running Thunderbirds come first, because the profile one has open may differ from the default in
// profiles.ini. With none found it falls back to the profiles Thunderbird would open. An empty
// result means neither gave one.
QStringList ThunderbirdAddOnSetup::inUse(const Places& places) {
    if (!places.running.isEmpty()) return places.running;
    return profiles(places.home + QStringLiteral("/.thunderbird"));
}

// Tries two layouts relative to the program's folder: from /usr/bin the first gives
// /usr/share/vantel/thunderbird/, and from /work/build/bin the second gives
// /work/share/thunderbird/.
std::optional<QString> ThunderbirdAddOnSetup::addOnFile(const QString& programFolder) {
    for (const QString& relative :
         {QStringLiteral("/../share/vantel/thunderbird/"), QStringLiteral("/../../share/thunderbird/")}) {
        const QString path = QDir::cleanPath(programFolder + relative + addOnFileName);
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

// Picks in three steps: the profiles named by Install sections, else the Profile marked Default=1,
// else the first Profile with a path. With several marked, the last one counts. No profiles.ini,
// or none with a path in it, gives an empty list.
QStringList ThunderbirdAddOnSetup::profiles(const QString& thunderbirdFolder) {
    const QString ini = thunderbirdFolder + QStringLiteral("/profiles.ini");
    if (!QFileInfo(ini).isFile()) return {};
    QSettings settings(ini, QSettings::IniFormat);
    auto folderOf = [&](const QString& path, bool relative) {
        return QDir::cleanPath(relative ? thunderbirdFolder + u'/' + path : path);
    };
    QStringList opened;  // the profile each installation of Thunderbird opens
    QString marked;      // the one marked default
    QString first;
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        if (group.startsWith(QStringLiteral("Install"))) {
            const QString path = settings.value(QStringLiteral("Default")).toString();
            // An installation names its profile relative to the folder.
            if (!path.isEmpty()) opened << folderOf(path, QDir::isRelativePath(path));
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
    if (!opened.isEmpty()) {
        opened.removeDuplicates();
        return opened;
    }
    if (!marked.isEmpty()) return {marked};
    if (!first.isEmpty()) return {first};
    return {};
}

// Finds profiles in two passes: first from each process's command line, then, for processes that
// name none, from the lock links of the listed profiles. Profiles of processes in connected are
// set apart and returned only when no other was found, so setup turns to a Thunderbird that is not
// connected yet.
QStringList ThunderbirdAddOnSetup::runningProfiles(const QString& thunderbirdFolder, const QString& procRoot,
                                                   const QList<qint64>& connected) {
    const QList<std::pair<QString, QString>> listed = listedProfiles(thunderbirdFolder);
    const RunningProcesses processes(procRoot);
    const QList<qint64> running =
        processes.findAll(ThunderbirdProcess::executableNames, ThunderbirdProcess::helperArguments);
    if (running.isEmpty()) return {};
    QStringList found;
    QStringList served;     // the connected ones' profiles
    QList<qint64> unnamed;  // Thunderbirds whose command line names no profile
    for (const qint64 pid : running) {
        const QStringList arguments = processes.arguments(pid);
        std::optional<QString> profile;
        // Starts after the program name and stops at the first flag that yields a profile. A -P
        // with a name profiles.ini does not list yields none, which leaves the process to the lock
        // pass.
        for (qsizetype at = 1; at < arguments.size() && !profile; ++at) {
            QString flag = arguments[at];
            QString value = at + 1 < arguments.size() ? arguments[at + 1] : QString();
            // Both forms are taken: "--profile /x" has its value in the next argument,
            // "--profile=/x" after the equals sign.
            if (const qsizetype equals = flag.indexOf(u'='); flag.startsWith(u'-') && equals > 0) {
                value = flag.mid(equals + 1);
                flag.truncate(equals);
            }
            while (flag.startsWith(u'-')) flag.remove(0, 1);
            // Thunderbird reads its flags in any case.
            flag = flag.toLower();
            if (value.isEmpty() || value.startsWith(u'-')) continue;
            if (flag == QLatin1String("profile")) {
                // A relative path counts from the folder that Thunderbird runs in, not ours, hence
                // the cwd link: "notes" with a cwd of /home/u gives /home/u/notes.
                profile =
                    QDir::cleanPath(QDir(QFile::symLinkTarget(procRoot + QStringLiteral("/%1/cwd").arg(pid)))
                                        .absoluteFilePath(value));
            } else if (flag == QLatin1String("p")) {
                for (const auto& [name, path] : listed)
                    if (name == value) profile = path;
            }
        }
        if (!profile)
            unnamed << pid;
        else
            (connected.contains(pid) ? served : found) << *profile;
    }
    // One chosen in the profile manager, or the default: the profile whose lock a live
    // process holds. The lock is a link to "address:+pid".
    for (const auto& [name, path] : listed) {
        // A link to host:+4242 gives holder 4242. With no lock or no number after the plus,
        // numeric stays false and the profile is passed over; so is one whose holder is not among
        // the unnamed processes, such as a lock left behind by a process that has ended.
        const QString lock = QFile::symLinkTarget(path + QStringLiteral("/lock"));
        const qsizetype plus = lock.lastIndexOf(u'+');
        bool numeric = false;
        const qint64 holder = plus < 0 ? 0 : lock.mid(plus + 1).toLongLong(&numeric);
        if (numeric && unnamed.contains(holder)) (connected.contains(holder) ? served : found) << path;
    }
    if (found.isEmpty()) found = served;
    found.removeDuplicates();
    return found;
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

std::optional<QString> ThunderbirdAddOnSetup::systemAddOn(const Places& places) {
    return firstFile(places.systemAddOns, addOnFileName);
}

// Reads Thunderbird's own record of its add-ons. unknown covers an unreadable or malformed file as
// well as a list without ours, so it does not prove that the add-on is absent. One active entry
// settles it as on; otherwise an offered entry outweighs an off one, whatever their order. An
// entry without "seen" counts as off.
ThunderbirdAddOnSetup::InProfile ThunderbirdAddOnSetup::inProfile(const QString& profile) {
    QFile file(profile + QStringLiteral("/extensions.json"));
    if (!file.open(QIODevice::ReadOnly)) return InProfile::unknown;
    const nlohmann::json list = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!list.is_object() || !list.contains("addons") || !list["addons"].is_array())
        return InProfile::unknown;
    InProfile state = InProfile::unknown;
    for (const nlohmann::json& addOn : list["addons"]) {
        if (!addOn.is_object() || addOn.value("id", nlohmann::json()) != MailHost::addOnID.toStdString())
            continue;
        if (addOn.value("active", nlohmann::json()) == true) return InProfile::on;
        // Thunderbird marks an add-on seen once its ☰ notice has been opened, whether
        // the user then chose Enable or Cancel: the notice is gone after that.
        if (state != InProfile::offered)
            state = addOn.value("seen", nlohmann::json()) == false ? InProfile::offered : InProfile::off;
    }
    return state;
}

namespace {

bool isOff(ThunderbirdAddOnSetup::InProfile state) {
    return state == ThunderbirdAddOnSetup::InProfile::off ||
           state == ThunderbirdAddOnSetup::InProfile::offered;
}

// The state the words follow: one profile switched off is worth telling of, and a notice
// still shown is the quickest way on.
int rank(ThunderbirdAddOnSetup::InProfile state) {
    switch (state) {
        case ThunderbirdAddOnSetup::InProfile::unknown:
            return 0;
        case ThunderbirdAddOnSetup::InProfile::on:
            return 1;
        case ThunderbirdAddOnSetup::InProfile::off:
            return 2;
        case ThunderbirdAddOnSetup::InProfile::offered:
            return 3;
    }
    return 0;
}

}  // namespace

// The highest rank among the profiles in use wins: one on and one off gives off, so the user hears
// of the switched-off profile even though the add-on is on in another. unknown remains only when
// no profile gives a known state.
ThunderbirdAddOnSetup::InProfile ThunderbirdAddOnSetup::held(const Places& places) {
    InProfile state = InProfile::unknown;
    for (const QString& profile : inUse(places)) {
        const InProfile found = inProfile(profile);
        if (rank(found) > rank(state)) state = found;
    }
    return state;
}

// The recorded state comes first; files on disk choose the words only when it is unknown. A
// system-wide add-on then outranks a copy in a profile, and with neither the user is told to add
// it.
QString ThunderbirdAddOnSetup::advice(const Places& places) {
    const bool everyone = systemAddOn(places).has_value();
    bool copied = false;
    for (const QString& profile : inUse(places)) copied = copied || QFileInfo(profileCopy(profile)).isFile();
    switch (held(places)) {
        case InProfile::offered:
            return enableInNotice;
        case InProfile::off:
            return switchOn;
        case InProfile::on:
            return registered(places) ? connectsSoon : unregistered;
        case InProfile::unknown:
            break;
    }
    return everyone ? QStringLiteral(
                          "Vantel's add-on is installed for every user of this computer. Quit and reopen "
                          "Thunderbird, and Vantel connects once it has started.")
           : copied ? reopenAndEnable
                    : QStringLiteral("Add Vantel to Thunderbird, then follow what Vantel says.");
}

bool ThunderbirdAddOnSetup::switchedOff(const Places& places) {
    return isOff(held(places));
}

bool ThunderbirdAddOnSetup::mayConnect(const Places& places) {
    // With a system-wide add-on, only profiles that are all known to have it off or offered rule a
    // connection out; unknown counts as possible.
    if (systemAddOn(places)) return !isOff(inAll(places));
    const QStringList used = inUse(places);
    if (used.isEmpty()) return true;  // a profile of its own on the command line, say
    // A profile of its own on the command line, which profiles.ini does not list, may hold
    // an add-on only that Thunderbird sees (one for every user in its own mounts): not known.
    const QList<std::pair<QString, QString>> listed =
        listedProfiles(places.home + QStringLiteral("/.thunderbird"));
    for (const QString& profile : used)
        if (std::none_of(listed.begin(), listed.end(),
                         [&](const auto& entry) { return entry.second == profile; }))
            return true;
    // Here the copy must be in the profile, and the same profile must not have it switched off; an
    // unknown state passes, as before Thunderbird has recorded the new copy.
    for (const QString& profile : used)
        if (QFileInfo(profileCopy(profile)).isFile() && !isOff(inProfile(profile))) return true;
    return false;
}

// Unlike held(), this leans towards a working add-on: one on beats everything, one unknown beats
// off and offered, and offered beats off. Profiles off, offered, unknown give unknown; off,
// offered give offered.
ThunderbirdAddOnSetup::InProfile ThunderbirdAddOnSetup::inAll(const Places& places) {
    const QStringList used = inUse(places);
    if (used.isEmpty()) return InProfile::unknown;
    InProfile all = InProfile::off;
    for (const QString& profile : used) {
        const InProfile state = inProfile(profile);
        if (state == InProfile::on) return InProfile::on;
        if (state == InProfile::unknown) all = InProfile::unknown;
        if (state == InProfile::offered && all == InProfile::off) all = InProfile::offered;
    }
    return all;
}

// A manifest counts only when it carries our host name and names an existing executable file, so
// one whose program has been removed does not. A folder that fails any of these is passed over and
// the next is tried.
bool ThunderbirdAddOnSetup::everyoneRegistered(const Places& places) {
    for (const QString& folder : places.systemHosts) {
        QFile file(folder + u'/' + manifestName());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const nlohmann::json manifest = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        if (!manifest.is_object() ||
            manifest.value("name", nlohmann::json()) != MailHost::hostName.toStdString())
            continue;
        const nlohmann::json program = manifest.value("path", nlohmann::json());
        if (!program.is_string()) continue;
        const QFileInfo info(QString::fromStdString(program.get<std::string>()));
        if (info.isFile() && info.isExecutable()) return true;
    }
    return false;
}

bool ThunderbirdAddOnSetup::registered(const Places& places) {
    if (everyoneRegistered(places)) return true;
    QFile file(userHostFolder(places.home) + u'/' + manifestName());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const nlohmann::json manifest = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return manifest.is_object() &&
           manifest.value("name", nlohmann::json()) == MailHost::hostName.toStdString();
}

// Returns true only when it changed the disk. A missing manifest is written if an add-on needs it,
// one that names another program is rewritten, and one that a system-wide manifest makes needless
// is removed. A file that cannot be read, or that carries another host name, is left alone.
bool ThunderbirdAddOnSetup::mendRegistration(const Places& places) {
    const QString path = userHostFolder(places.home) + u'/' + manifestName();
    const bool everyone = everyoneRegistered(places);
    QFile file(path);
    if (!QFileInfo::exists(path)) {
        // None for this user: where the package's served until it was removed, the
        // add-on left in a profile would find no host at all.
        if (everyone || places.program.isEmpty()) return false;
        // Needed means that a profile in use has our copy or a record of the add-on, switched on
        // or off; without either, the user's folder is left untouched.
        bool held = false;
        for (const QString& profile : inUse(places))
            held =
                held || QFileInfo(profileCopy(profile)).isFile() || inProfile(profile) != InProfile::unknown;
        if (!held) return false;
        try {
            QDir().mkpath(userHostFolder(places.home));
            writeFileAtomically(path, hostManifest(places.program), 0644);
        } catch (const FileError&) {
            return false;
        }
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) return false;
    const nlohmann::json manifest = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    file.close();
    if (!manifest.is_object() || manifest.value("name", nlohmann::json()) != MailHost::hostName.toStdString())
        return false;
    // Thunderbird reads this user's registration first: where one for every user
    // serves, ours only hides it.
    if (everyone) return QFile::remove(path);
    // A path that already matches needs no write; one that differs, such as after the program has
    // moved, or that is no string, is replaced along with the whole manifest. Without a known
    // program path there is nothing to write.
    const nlohmann::json program = manifest.value("path", nlohmann::json());
    if (places.program.isEmpty() || (program.is_string() && program == places.program.toStdString()))
        return false;
    try {
        writeFileAtomically(path, hostManifest(places.program), 0644);
    } catch (const FileError&) {
        return false;
    }
    return true;
}

// Checks its sources and profiles before it writes, then puts the manifest ahead of the add-on
// copies, so a host is registered by the time Thunderbird finds the add-on. A write that fails
// partway leaves the earlier files in place; calling again skips those that already match.
ThunderbirdAddOnSetup::Result ThunderbirdAddOnSetup::add(const Places& places) {
    if (systemAddOn(places)) return addForEveryone(places);
    if (places.addOn.isEmpty() || !QFileInfo(places.addOn).isFile())
        return {Outcome::noAddOnFile,
                QStringLiteral("Vantel's Thunderbird add-on is missing from this installation. "
                               "Reinstall Vantel, then try again.")};
    const QStringList profileFolders = inUse(places);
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
        const QString manifestPath = hosts + u'/' + manifestName();
        const QByteArray manifest = hostManifest(places.program);
        QFile existing(manifestPath);
        // Only differing content is written, and changed records that; resultFor() uses it to tell
        // a new setup from one already there.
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
    return resultFor(places, changed);
}

// The add-on's recorded state outweighs changed: when it is switched off, that is reported even
// after a fresh copy was written. Otherwise changed chooses between added and alreadyThere.
ThunderbirdAddOnSetup::Result ThunderbirdAddOnSetup::resultFor(const Places& places, bool changed) {
    switch (held(places)) {
        case InProfile::offered:
        case InProfile::off:
            return {Outcome::switchedOff, advice(places)};
        case InProfile::on:
            // The add-on that runs keeps trying its host: no restart is needed, and a newer
            // copy is taken at Thunderbird's next start.
            return {changed ? Outcome::added : Outcome::alreadyThere, advice(places)};
        case InProfile::unknown:
            break;
    }
    if (!changed) return {Outcome::alreadyThere, advice(places)};
    return {Outcome::added, reopenAndEnable};
}

ThunderbirdAddOnSetup::Result ThunderbirdAddOnSetup::addForEveryone(const Places& places) {
    // A second copy in a profile makes Thunderbird switch both off: ours goes.
    bool removed = false;
    for (const QString& profile : inUse(places))
        if (QFileInfo(profileCopy(profile)).isFile())
            removed = QFile::remove(profileCopy(profile)) || removed;
    const bool mended = mendRegistration(places);
    // A removed copy is reported first, then a switched-off add-on, and only then whether the
    // manifest was mended. A copy that could not be removed does not set removed, so it does not
    // lead to this message.
    if (removed)
        return {
            Outcome::added,
            QStringLiteral("Vantel's add-on is installed for every user of this computer, so Vantel took "
                           "its extra copy out of your Thunderbird profile. Quit and reopen Thunderbird.")};
    if (switchedOff(places)) return {Outcome::switchedOff, advice(places)};
    return {mended ? Outcome::added : Outcome::alreadyThere, advice(places)};
}

}  // namespace vantel
