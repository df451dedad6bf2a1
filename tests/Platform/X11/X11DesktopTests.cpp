/*
 * Runs the X11 window code against a real server and window manager on a private display. The
 * tests place a window that plays Mail's, owned by a child process, and a note window owned by the
 * test process, then check finding, following, stacking and taskbar state. The manager carries out
 * requests in its own time, so results are polled with waitFor instead of being read straight
 * after a request. Where the snapper is driven by hand, its tick() is called inside the polled
 * condition; the threaded variant runs by itself.
 */
#include "VirtualDesktop.h"

#include "App/Shell/MailSnapper.h"
#include "App/Shell/System/EwmhMailWindowReader.h"
#include "App/Shell/System/SnappingThread.h"
#include "App/Shell/System/X11MailSnapping.h"
#include "Platform/X11/X11ActiveWindow.h"

#include <gtest/gtest.h>

#include <QTest>

#include <unistd.h>

using namespace vantel;
using vantel::test::VirtualDesktop;

namespace {

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in, which has to be the test, and because the desktop must live in the test's scope.
#define START_DESKTOP(desktop)                                                     \
    if (!VirtualDesktop::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed"; \
    VirtualDesktop desktop;                                                        \
    ASSERT_TRUE(desktop.started()) << "Xvfb with openbox did not start"

// Position in _NET_CLIENT_LIST_STACKING, bottom first.
qsizetype stackIndex(X11Connection& x, std::uint32_t window) {
    // Gives -1 for a window that is not listed, so a higher index means closer to the front and a
    // negative one means gone.
    const auto stack = x.cardinals(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const auto found = std::find(stack.begin(), stack.end(), window);
    return found == stack.end() ? -1 : found - stack.begin();
}

}  // namespace

TEST(X11Desktop, FindsMailsLargestWindowAndTheActiveWindowsProcess) {
    START_DESKTOP(desktop);
    const auto palette = desktop.spawnWindow(QRect(50, 50, 200, 150));
    const auto mail = desktop.spawnWindow(QRect(300, 200, 500, 400));
    ASSERT_NE(palette.window, 0u);
    ASSERT_NE(mail.window, 0u);

    // The palette runs in another process; Mail's process is the second one.
    EwmhMailWindowReader reader(&desktop.windows(), [&] { return std::optional<qint64>(mail.pid); });
    const auto found = reader.mainWindow();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->number, mail.window);
    // The frame takes in the decorations around the 500 by 400 client area.
    EXPECT_GE(found->frame.width(), 500);
    // The height must exceed 400 because of the title bar; the width may stay at exactly 500 if
    // the side borders take no room.
    EXPECT_GT(found->frame.height(), 400);
    EwmhMailWindowReader paletteOnly(&desktop.windows(), [&] { return std::optional<qint64>(palette.pid); });
    EXPECT_FALSE(paletteOnly.mainWindow()) << "a 200-pixel window is not a main window";
    // With no window access at all the reader finds nothing, even though the process has a
    // suitable window.
    EXPECT_FALSE(EwmhMailWindowReader(nullptr, [&] { return std::optional<qint64>(mail.pid); }).mainWindow());

    // The leading 2 tells the manager that the request comes from a pager, that is, from a direct
    // user action.
    desktop.connection().sendToRoot(mail.window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
    X11ActiveWindow active(desktop.display());
    EXPECT_TRUE(VirtualDesktop::waitFor([&] { return active.processID() == mail.pid; }));
    EXPECT_EQ(active.executableName(), QStringLiteral("vantel_test_x11_window"));
}

TEST(X11Desktop, NoteWindowFollowsMailOnTheChosenSide) {
    START_DESKTOP(desktop);
    // On the 1280-pixel screen this leaves 440 pixels on either side, enough for the note window's
    // 300.
    const auto mail = desktop.spawnWindow(QRect(440, 150, 400, 400));
    ASSERT_NE(mail.window, 0u);
    const std::uint32_t noteID = desktop.createWindow(QRect(20, 20, 300, 300), QSize(250, 250));
    ASSERT_NE(noteID, 0u);
    X11MailSnapping snapping(
        desktop.display(), [&] { return std::optional<qint64>(mail.pid); },
        [&] { return std::optional<std::uint32_t>(noteID); });
    ASSERT_TRUE(snapping.isAvailable());
    MailWindowReading& reader = snapping.reader();
    const MailSnapper::Environment environment = snapping.environment();
    SnappedWindow& note = *environment.noteWindow();
    auto preferences = PreferencesStore::ephemeral();
    MailSnapper snapper(*preferences, reader, environment);

    // Read afresh on every call; value() throws if Mail's window is not found.
    const auto mailFrame = [&] { return reader.mainWindow().value().frame; };
    struct Case {
        MailSnapSide side;
        std::function<bool(const QRectF& note, const QRectF& mail)> beside;
    };
    // QRectF's right() is left plus width, so equal edges mean touching without a gap: a frame
    // from 440 with width 400 ends at 840, where the note starts. Below Mail fewer than 250 pixels
    // are left on the 800-pixel screen, less than the note's minimum height, so there the note has
    // to overlap and the check is "<".
    const Case cases[] = {
        {MailSnapSide::right, [](const QRectF& n, const QRectF& m) { return n.left() == m.right(); }},
        {MailSnapSide::left, [](const QRectF& n, const QRectF& m) { return n.right() == m.left(); }},
        {MailSnapSide::bottom, [](const QRectF& n, const QRectF& m) { return n.top() < m.bottom(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.side).toStdString());
        preferences->setMailSnap(c.side);
        // Nothing else drives this snapper, so the condition ticks it until the manager has
        // applied the frame. At the sides the note must match Mail's top and height, at the bottom
        // its width.
        const bool placed = VirtualDesktop::waitFor([&] {
            snapper.tick();
            const QRectF n = note.frame(), m = mailFrame();
            const bool spansMail = c.side == MailSnapSide::bottom
                                       ? n.width() == m.width()
                                       : n.top() == m.top() && n.height() == m.height();
            return c.beside(n, m) && spansMail;
        });
        EXPECT_TRUE(placed) << "note " << note.frame().x() << "," << note.frame().y() << " "
                            << note.frame().width() << "x" << note.frame().height();
        EXPECT_FALSE(snapper.pausedFor()) << "placing the window must not count as the user moving it";
        // Compares positions in the stacking list, which the manager updates some time after the
        // raise.
        EXPECT_TRUE(VirtualDesktop::waitFor([&] {
            return stackIndex(desktop.connection(), noteID) > stackIndex(desktop.connection(), mail.window);
        })) << "the note window is stacked directly above Mail's";
    }

    // Mail's window moves; the note window comes along on the right.
    preferences->setMailSnap(MailSnapSide::right);
    // The check for a top of 100 matters: until the manager has moved Mail, the note still fits
    // the old frame and the other comparisons would hold at once.
    desktop.windows().setFrame(mail.window, QRect(200, 100, 420, 500));
    EXPECT_TRUE(VirtualDesktop::waitFor([&] {
        snapper.tick();
        const QRectF n = note.frame(), m = mailFrame();
        return m.top() == 100 && n.left() == m.right() && n.top() == m.top() && n.height() == m.height();
    }));

    // Which application is in front decides the snapper's pace.
    desktop.connection().sendToRoot(mail.window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
    EXPECT_TRUE(VirtualDesktop::waitFor([&] { return environment.frontmost() == MailSnapper::Front::mail; }));
    desktop.connection().sendToRoot(noteID, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
    EXPECT_TRUE(VirtualDesktop::waitFor(
        [&] { return environment.frontmost() == MailSnapper::Front::thisApplication; }));

    // The user drags the note window away: snapping pauses for that side.
    const QRectF placed = note.frame();
    desktop.windows().setFrame(noteID, placed.translated(40, 30).toRect());
    // The move must have arrived before the next tick, or the snapper would still see its own
    // placement and have no reason to pause.
    ASSERT_TRUE(VirtualDesktop::waitFor([&] { return note.frame().left() == placed.left() + 40; }));
    snapper.tick();
    EXPECT_EQ(snapper.pausedFor(), MailSnapSide::right);
    // A second tick must leave the note where the user put it, 40 pixels to the right of its
    // snapped place.
    snapper.tick();
    EXPECT_EQ(note.frame().left(), placed.left() + 40);
}

TEST(X11Desktop, RaisingAboveAWindowThatHasJustClosedLeavesTheWindowManagerRunning) {
    // Mail quits while the snapper keeps the note window above Mail's: the window it names
    // is gone by the time the request is read.
    START_DESKTOP(desktop);
    const std::uint32_t noteID = desktop.createWindow(QRect(20, 20, 300, 300), QSize(250, 250));
    const std::uint32_t mailID = desktop.createWindow(QRect(340, 20, 400, 400), QSize(250, 250));
    ASSERT_NE(noteID, 0u);
    ASSERT_NE(mailID, 0u);
    xcb_destroy_window(desktop.connection().raw(), mailID);
    desktop.connection().flush();
    // Waits until the manager has dropped the window from its list, so the raise below names a
    // window that is certainly gone.
    ASSERT_TRUE(VirtualDesktop::waitFor([&] { return stackIndex(desktop.connection(), mailID) < 0; }));
    desktop.windows().raiseAbove(noteID, mailID);
    desktop.windows().raiseAbove(noteID, 0x3fffff);  // never a window at all
    // Gives openbox a second, the default, in which to end before it is counted as still running.
    EXPECT_TRUE(desktop.managerRunning());
}

// The snapper of the running application lives on a thread of its own: the main thread
// only hands it values, and the note window still lands beside Mail's.
TEST(X11Desktop, SnappingOnItsOwnThreadPlacesTheNoteWindowBesideMail) {
    START_DESKTOP(desktop);
    const auto mail = desktop.spawnWindow(QRect(440, 150, 400, 400));
    ASSERT_NE(mail.window, 0u);
    const std::uint32_t noteID = desktop.createWindow(QRect(20, 20, 300, 300), QSize(250, 250));
    ASSERT_NE(noteID, 0u);
    EwmhMailWindowReader reader(&desktop.windows(), [&] { return std::optional<qint64>(mail.pid); });
    // The note's frame is read through the desktop's connection on the main thread, apart from the
    // snapping thread.
    const auto frame = [&] { return desktop.windows().client(noteID).value().frame; };

    SnappingThread snapping(desktop.display());
    // The thread is told the process, the window and what is in front; the side comes last and
    // turns the snapping on.
    snapping.setMailProcess(mail.pid);
    snapping.setNoteWindow(noteID);
    snapping.setFront(MailSnapper::Front::mail);
    snapping.setSide(MailSnapSide::right);
    // No tick here: the condition only looks, and the thread has to do the placing. The frames are
    // compared as whole pixels, since the note's is a QRect and Mail's a QRectF.
    EXPECT_TRUE(VirtualDesktop::waitFor([&] {
        const auto m = reader.mainWindow();
        const QRect n = frame();
        return m && n.left() == int(m->frame.right()) && n.top() == int(m->frame.top());
    })) << "note at "
        << frame().x() << "," << frame().y();

    // Turned off, it leaves the window where the user puts it.
    snapping.setSide(MailSnapSide::off);
    // Leaves time for the thread to take in the new side and for a placement already under way to
    // finish, so it cannot undo the move below.
    QTest::qWait(100);
    desktop.windows().setFrame(noteID, QRect(30, 40, 300, 300));
    ASSERT_TRUE(VirtualDesktop::waitFor([&] { return frame().left() == 30; }));
    // Long enough for a snapper that was still active to pull the window back, which would change
    // the left edge of 30.
    QTest::qWait(200);
    EXPECT_EQ(frame().left(), 30);
}

TEST(X11Desktop, TrayOnlyPresenceLeavesWindowsOutOfTheTaskbar) {
    START_DESKTOP(desktop);
    const std::uint32_t window = desktop.createWindow(QRect(20, 20, 300, 300), QSize(100, 100));
    ASSERT_NE(window, 0u);
    X11Connection& x = desktop.connection();
    // The state is a list of atoms on the window, and the flag counts as set when its atom is
    // among them.
    const auto skipsTaskbar = [&] {
        const auto state = x.cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
        return std::find(state.begin(), state.end(), x.atom("_NET_WM_STATE_SKIP_TASKBAR")) != state.end();
    };
    // Establishes the starting point, so the later wait proves that the request added the flag and
    // the one after it that the flag can be taken away again.
    EXPECT_FALSE(skipsTaskbar());
    desktop.windows().setSkipTaskbar(window, true);
    EXPECT_TRUE(VirtualDesktop::waitFor(skipsTaskbar));
    desktop.windows().setSkipTaskbar(window, false);
    EXPECT_TRUE(VirtualDesktop::waitFor([&] { return !skipsTaskbar(); }));
}
