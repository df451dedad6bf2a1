#include "Mail/Bridge/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace vantel {

namespace {

// Executable names on Linux of the clients the mail integration follows. Chromium and
// its relatives run the same Gmail extension as the browser they stand for.
const QHash<QString, QString>& executableIDs() {
    static const QHash<QString, QString> table{
        {"chrome", "com.google.Chrome"},
        {"google-chrome", "com.google.Chrome"},
        {"google-chrome-stable", "com.google.Chrome"},
        {"chromium", "com.google.Chrome"},
        {"chromium-browser", "com.google.Chrome"},
        {"google-chrome-beta", "com.google.Chrome.beta"},
        {"brave", "com.brave.Browser"},
        {"brave-browser", "com.brave.Browser"},
        {"msedge", "com.microsoft.edgemac"},
        {"microsoft-edge", "com.microsoft.edgemac"},
        {"outlook-for-linux", "com.microsoft.Outlook"},
    };
    return table;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    if (!reply) return static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    return reply->atom;
}

// One 32-bit value of a window property, or none.
std::optional<uint32_t> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                                 xcb_atom_t type) {
    if (name == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

std::optional<qint64> activeWindowPID() {
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) return std::nullopt;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return std::nullopt;
    static std::mutex mutex;
    static xcb_connection_t* connection = nullptr;
    std::lock_guard lock(mutex);
    if (connection && xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
    if (!connection) {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return std::nullopt;
        }
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return std::nullopt;
    const std::optional<uint32_t> window =
        property(connection, screen->root, atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;
    const std::optional<uint32_t> pid =
        property(connection, *window, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid) return std::nullopt;
    return static_cast<qint64>(*pid);
}

}  // namespace

std::optional<QString> DesktopApplications::applicationID(const QString& executableName) {
    auto found = executableIDs().constFind(executableName);
    if (found == executableIDs().cend()) return std::nullopt;
    return *found;
}

std::optional<QString> DesktopApplications::processApplicationID(qint64 pid) {
    const QString folder = QStringLiteral("/proc/%1").arg(pid);
    // The executable when this user may read it, else the command's first word.
    QString name = QFileInfo(QFile::symLinkTarget(folder + "/exe")).fileName();
    if (name.isEmpty()) {
        QFile commandLine(folder + "/cmdline");
        if (commandLine.open(QIODevice::ReadOnly))
            name = QFileInfo(QString::fromUtf8(commandLine.readAll().split('\0').value(0))).fileName();
    }
    return applicationID(name);
}

QSet<QString> DesktopApplications::runningIDs() {
    QSet<QString> ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        if (std::optional<QString> id = processApplicationID(pid)) ids.insert(*id);
    }
    return ids;
}

DesktopApplications DesktopApplications::system() {
    return {
        []() -> std::optional<QString> {
            const std::optional<qint64> pid = activeWindowPID();
            if (!pid) return std::nullopt;
            return processApplicationID(*pid);
        },
        [](const QSet<QString>& ids) { return runningIDs().intersects(ids); },
    };
}

}  // namespace vantel
