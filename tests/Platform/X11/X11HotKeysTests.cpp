/*
 * Starts an X server of its own, lets a second connection grab one key combination, then checks
 * that the global hot keys report that one as failed while another still works. Presses come from
 * the xdotool process and arrive as events on our connection, where pump hands them to the
 * registrar until the expected command has run. The last part suspends the hot keys, presses again
 * and expects nothing. Without Xvfb or xdotool the test is skipped.
 */
#include "VirtualDesktop.h"

#include "App/Automation/HotKeys/GlobalHotKeys.h"
#include "Platform/X11/X11HotKeyRegistrar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

using namespace vantel;
using vantel::test::VirtualDesktop;

namespace {

// Presses keys on the virtual desktop through the XTest extension.
bool press(const QByteArray& display, const QString& keys) {
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

// Feeds the connection's events to the registrar and runs the loop until `done`.
bool pump(X11Connection& connection, X11HotKeyRegistrar& registrar, const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 5000) return false;
        // xcb hands over each event as malloc'ed memory, so it is freed here once the registrar
        // has seen it.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.raw())) {
            registrar.handle(event);
            std::free(event);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST(X11HotKeys, APressRunsItsCommandAndAKeyHeldElsewhereFails) {
    if (!VirtualDesktop::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "no xdotool";
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started()) << "Xvfb with openbox did not start";

    // Another program holds Ctrl+Alt+K (with Num Lock too) before we start.
    auto other = X11Connection::connect(desktop.display());
    ASSERT_TRUE(other);
    // A grab matches the modifier state exactly, so Num Lock needs its own: 0x0C is Control (4)
    // plus Mod1 (8), and Mod2 (16) makes it 0x1C.
    for (std::uint16_t lock : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_2)})
        xcb_grab_key(other->raw(), 0, other->root(), static_cast<std::uint16_t>(0x0C | lock), 45,
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    other->flush();
    // The reply comes only after the server has handled the grabs sent before it, so they are in
    // place before ours are tried.
    free(xcb_get_input_focus_reply(other->raw(), xcb_get_input_focus(other->raw()), nullptr));

    auto ours = X11Connection::connect(desktop.display());
    ASSERT_TRUE(ours);
    auto owned = std::make_unique<X11HotKeyRegistrar>(ours->raw(), ours->root());
    // Ownership moves into hotKeys below; this reference is how pump still reaches the registrar.
    X11HotKeyRegistrar& registrar = *owned;
    std::vector<VantelCommand> ran;
    GlobalHotKeys::Actions actions;
    for (VantelCommand command : VantelCommands::allCases)
        actions[command] = [&ran, command] { ran.push_back(command); };
    GlobalHotKeys hotKeys(std::move(owned), std::move(actions));
    ShortcutLetters letters;
    letters.search = QStringLiteral("K");
    hotKeys.apply(letters);
    EXPECT_EQ(hotKeys.failed(), std::vector<VantelCommand>{VantelCommand::search});
    EXPECT_EQ(hotKeys.ids().size(), 4u);

    ASSERT_TRUE(press(desktop.display(), QStringLiteral("ctrl+alt+h")));
    EXPECT_TRUE(pump(*ours, registrar, [&ran] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<VantelCommand>{VantelCommand::home});

    // Unregistered: the key reaches us no more; the other program keeps its own grab.
    hotKeys.suspend();
    ran.clear();
    ASSERT_TRUE(press(desktop.display(), QStringLiteral("ctrl+alt+h")));
    // The condition never holds, so pump waits its full five seconds, giving a stray event time to
    // arrive.
    pump(*ours, registrar, [] { return false; });
    EXPECT_TRUE(ran.empty());
}
