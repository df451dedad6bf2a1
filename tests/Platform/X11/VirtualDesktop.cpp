/*
 * Starts Xvfb and openbox, and puts windows on that display for the tests. The constructor works
 * in stages: the server reports its display number through a pipe, the manager starts on that
 * display, and a connection is kept once the manager shows it is ready. A stage that fails returns
 * early and leaves connection_ empty, which is how started() reports it. Both ways of making a
 * window end in waitUntilManaged, so a caller gets a nonzero id only for a window the manager has
 * taken in.
 */
#include "VirtualDesktop.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace vantel::test {

bool VirtualDesktop::xvfbInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

// The condition is checked before the clock, so it runs at least once even with a timeout of 0. It
// is called again about every 10 ms and may do work itself. Events are processed in between, so Qt
// objects on this thread keep moving.
bool VirtualDesktop::waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

VirtualDesktop::VirtualDesktop() {
    // Xvfb picks a free display itself and writes its number to the descriptor given.
    int pipe[2];
    // Close-on-exec keeps both pipe ends out of started programs; the copy made as descriptor 3
    // loses that flag and is the one Xvfb inherits.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    const std::string program = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
    const char* arguments[] = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                               "1280x800x24", "-nolisten",  "tcp", nullptr};
    const int spawned =
        posix_spawn(&server_, program.c_str(), &actions, nullptr, const_cast<char**>(arguments), environ);
    // The parent's write end is closed as well. If it stayed open, the read below would never see
    // the end of the pipe when Xvfb exits without writing a number.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        // The destructor signals and reaps server_ when it is above 0, so a failed start must
        // leave no pid behind.
        server_ = -1;
        ::close(pipe[0]);
        return;
    }
    // Reads byte by byte and blocks until the newline or the end of the pipe. "99" and a newline
    // give the display ":99".
    QByteArray number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') number.append(c);
    ::close(pipe[0]);
    // No number means Xvfb ended early; server_ stays set, so the destructor still reaps it.
    if (number.isEmpty()) return;
    display_ = ":" + number;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
    manager_.setProcessEnvironment(environment);
    manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!manager_.waitForStarted(30000)) return;

    // Held in a local until the manager is ready, because a set connection_ is what makes
    // started() true.
    auto connection = X11Connection::connect(display_);
    if (!connection) return;
    // The manager takes in new windows once it has published its work area.
    const bool managerReady = waitFor([&] {
        return connection->cardinal(connection->root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW)
                   .has_value() &&
               !connection->cardinals(connection->root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL, 4).empty();
    });
    if (!managerReady) return;
    connection_ = std::move(connection);
    // windows_ is built on the object connection_ owns, so it comes second here and goes first in
    // the destructor.
    windows_ = std::make_unique<EwmhWindows>(*connection_);
}

// Takes things down in the reverse order of their dependence: the connection, the child windows,
// the manager and the X server last, so that none of them loses its display while it is still in
// use.
VirtualDesktop::~VirtualDesktop() {
    windows_.reset();
    connection_.reset();
    for (auto& child : children_) {
        // The test window program lives until its standard input closes, so this asks it to leave;
        // kill follows after two seconds without an exit.
        child->closeWriteChannel();
        if (!child->waitForFinished(2000)) child->kill();
        child->waitForFinished(2000);
    }
    if (manager_.state() != QProcess::NotRunning) {
        manager_.terminate();
        if (!manager_.waitForFinished(2000)) manager_.kill();
        manager_.waitForFinished(2000);
    }
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
}

bool VirtualDesktop::waitUntilManaged(std::uint32_t window) {
    // Being in the client list is not enough: the frame extents show that the decorations have
    // been worked out too.
    const auto managed = [&] {
        const auto list = connection_->cardinals(connection_->root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
        return std::find(list.begin(), list.end(), window) != list.end() &&
               !connection_->cardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4).empty();
    };
    // A window mapped while the manager is still starting can slip past it; mapping it
    // again hands it over. Each wait is twice the last, for a manager slowed by a loaded
    // machine (half a minute in all).
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The waits are 1, 2, 4, 8 and 16 seconds, 31 in all.
        if (waitFor(managed, 1000 << attempt)) return true;
        xcb_unmap_window(connection_->raw(), window);
        xcb_map_window(connection_->raw(), window);
        // xcb buffers requests; unsent, the remapping would not reach the manager during the next
        // wait.
        connection_->flush();
    }
    return false;
}

// Starts the test window program and reads the window id from its output. Any failure gives a
// ChildWindow with pid and window both 0, so callers check window.
VirtualDesktop::ChildWindow VirtualDesktop::spawnWindow(const QRect& client) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(binaryDir() + QStringLiteral("/tests/Platform/X11/TestWindow/vantel_test_x11_window"),
                 {QString::number(client.x()), QString::number(client.y()), QString::number(client.width()),
                  QString::number(client.height())});
    if (!child->waitForStarted(30000)) return {};
    QByteArray line;
    // The id may arrive in pieces, so output is gathered up to the newline. The result of the wait
    // is not needed: incomplete or missing output is caught below as window 0 or as a window that
    // never gets managed.
    waitFor([&] {
        child->waitForReadyRead(10);
        line += child->readAll();
        return line.contains('\n');
    });
    ChildWindow result{child->processId(), line.trimmed().toUInt()};
    // Stored before the last check, so the destructor also ends a child whose window was not taken
    // in.
    children_.push_back(std::move(child));
    if (result.window == 0 || !waitUntilManaged(result.window)) return {};
    return result;
}

// waitForFinished returns false both on a timeout and when no process runs, so the state is
// checked first. A manager that stays alive costs the full wait.
bool VirtualDesktop::managerRunning(int milliseconds) {
    return manager_.state() == QProcess::Running && !manager_.waitForFinished(milliseconds);
}

// Creates the window on the desktop's own connection, so it disappears when that connection
// closes. Returns 0 if the manager does not take it in.
std::uint32_t VirtualDesktop::createWindow(const QRect& client, QSize minimum) {
    xcb_connection_t* c = connection_->raw();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection_->root(), static_cast<int16_t>(client.x()),
                      static_cast<int16_t>(client.y()), static_cast<uint16_t>(client.width()),
                      static_cast<uint16_t>(client.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, connection_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    std::uint32_t hints[18] = {};
    // The flags add up to 19. Bit 4 makes the minimum size in fields 5 and 6 count; without it
    // they would be ignored.
    hints[0] = 1u | 2u | (1u << 4);  // USPosition, USSize, PMinSize
    hints[1] = static_cast<std::uint32_t>(client.x());
    hints[2] = static_cast<std::uint32_t>(client.y());
    hints[3] = static_cast<std::uint32_t>(client.width());
    hints[4] = static_cast<std::uint32_t>(client.height());
    hints[5] = static_cast<std::uint32_t>(minimum.width());
    hints[6] = static_cast<std::uint32_t>(minimum.height());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    xcb_map_window(c, window);
    connection_->flush();
    return waitUntilManaged(window) ? window : 0;
}

}  // namespace vantel::test
