/*
 * Reads the demo switch from the launch arguments and provides the database path and settings for
 * such a run. The switch, the path and the settings object are each worked out on first use and
 * kept for the process, so all callers share them. The argument readers that take a list hold the
 * parsing, without any kept state.
 */
#include "App/Shell/DemoData.h"

#include "App/Shell/SingleInstance.h"
#include "Platform/SystemDefaults.h"
#include "Support/PrivateFiles.h"
#include "Support/Uuid.h"

#include <QCoreApplication>

namespace vantel {

bool DemoData::isOnForArguments(const QStringList& arguments) {
    const QString flag = QStringLiteral("-") + QLatin1String(argumentKey);
    // Stops one short of the end, so a flag without a value is ignored. The first flag with a
    // value decides, unlike argumentIn(): "no" followed by a second flag with "yes" leaves demo
    // mode off.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != flag) continue;
        const QString value = arguments[i + 1].toLower();
        return value == QLatin1String("yes") || value == QLatin1String("true") || value == QLatin1String("1");
    }
    return false;
}

bool DemoData::isOn() {
    // Needs the application object to exist: without it Qt returns no arguments, and the false
    // result would be kept for the rest of the process.
    static const bool on = isOnForArguments(QCoreApplication::arguments());
    return on;
}

QString DemoData::databaseURL() {
    const QString folder = privateTemporaryRoot() + QStringLiteral("/vantel-demo-") + newUUIDString();
    ensurePrivateFolder(folder);
    return folder + QStringLiteral("/vantel.sqlite");
}

QString DemoData::launchDatabase() {
    static const QString path = databaseURL();
    return path;
}

QString DemoData::suiteName() {
    return SingleInstance::defaultBundleIdentifier() + QStringLiteral(".demo");
}

std::shared_ptr<Defaults> DemoData::defaults() {
    static const std::shared_ptr<Defaults> suite = [] {
        auto created = std::make_shared<SystemDefaults>(SystemDefaults::suitePath(suiteName()));
        // Emptied inside the one-time initializer, so later calls keep what this run has written.
        created->removePersistentDomain();
        return created;
    }();
    return suite;
}

std::optional<QString> DemoData::argumentIn(const QStringList& arguments, const QString& key) {
    const QString flag = QStringLiteral("-") + key;
    std::optional<QString> found;
    // The value is taken as it stands, even if it looks like a flag: in "-A -B x", A gives "-B"
    // and B gives "x".
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == flag) found = arguments[i + 1];
    return found;
}

std::optional<QString> DemoData::argument(const QString& key) {
    return argumentIn(QCoreApplication::arguments(), key);
}

}  // namespace vantel
