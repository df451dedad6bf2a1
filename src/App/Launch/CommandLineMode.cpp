/*
 * Reads the argument list in two independent ways. commandLineMode() looks for a mode switch
 * anywhere in it; checkLaunchArguments() walks it from the second entry on and sorts out requests
 * for help or version, settings, links, Qt options and mistakes. The second does not know the mode
 * switches, so "--probe-once" is a mistake to it: it suits a launch only once commandLineMode()
 * has answered application.
 */
#include "App/Launch/CommandLineMode.h"

#include <QUrl>

namespace vantel {

namespace {

// QGuiApplication's and the xcb platform's options, which it takes out of argv itself.
const QStringList qtOptionsWithValue{QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                     QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                     QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
                                     QStringLiteral("style"),           QStringLiteral("stylesheet"),
                                     QStringLiteral("display"),         QStringLiteral("geometry"),
                                     QStringLiteral("title"),           QStringLiteral("name"),
                                     QStringLiteral("visual")};
const QStringList qtSwitches{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                             QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};

bool isVantelLink(const QString& argument) {
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("vantel"), Qt::CaseInsensitive) == 0;
}

// The prefix is seven characters long, so a bare "-Vantel" fails, and the rest must be letters or
// numbers: "-VantelKey" passes, "-Vantel-Key" does not.
bool isLaunchSetting(const QString& argument) {
    if (!argument.startsWith(QLatin1String("-Vantel")) || argument.size() == 7) return false;
    for (const QChar c : QStringView(argument).mid(7))
        if (!c.isLetterOrNumber()) return false;
    return true;
}

}  // namespace

CommandLineMode commandLineMode(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--teams-status"))) return CommandLineMode::teamsStatus;
    if (arguments.contains(QStringLiteral("--probe-once"))) return CommandLineMode::probeOnce;
    if (arguments.contains(QStringLiteral("--probe-loop"))) return CommandLineMode::probeLoop;
    return CommandLineMode::application;
}

}  // namespace vantel

namespace vantel {

LaunchArguments checkLaunchArguments(const QStringList& arguments) {
    LaunchArguments result;
    // Starts at 1 because entry 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {LaunchArguments::Kind::help, {}};
        if (argument == QLatin1String("--version")) return {LaunchArguments::Kind::version, {}};
        if (result.kind == LaunchArguments::Kind::mistake) continue;  // --help still wins
        const bool hasValue = i + 1 < arguments.size();
        // The value is skipped unread, so "-VantelKey --help" still runs the application. As the
        // last argument a setting has no value and ends as a mistake.
        if (isLaunchSetting(argument) && hasValue) {
            ++i;
            continue;
        }
        if (isVantelLink(argument)) continue;
        if (argument.startsWith(u'-')) {
            // Qt reads "-style x", "--style x" and "-style=x" alike.
            QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
            const qsizetype equals = name.indexOf(u'=');
            const bool inline_ = equals > 0;
            if (inline_) name.truncate(equals);
            // "-style=x" carries its value and takes one step; "-style x" skips the next argument
            // too. A trailing "-style" without a value falls through to the mistake.
            if (qtOptionsWithValue.contains(name) && (inline_ || hasValue)) {
                if (!inline_) ++i;
                continue;
            }
            // A switch takes no value: "-sync" passes, "-sync=1" is a mistake.
            if (qtSwitches.contains(name) && !inline_) continue;
        }
        result = {LaunchArguments::Kind::mistake, argument};
    }
    return result;
}

}  // namespace vantel
