/*
 * Checks how window requests are queued, opened and closed, and how a note window grows to make
 * room for its inspector. Requests made before an opener is set are held and delivered on a later
 * turn of the event loop; afterwards they go through at once. The queue and inspector tests build
 * AppWindows directly with in-memory defaults, while the closing test needs the fixture's whole
 * setup because the editor's unsaved state decides which window may go.
 */
#include "App/Windows/AppWindows.h"
#include "WindowsFixture.h"

#include <QMainWindow>

namespace vantel::test {
namespace {

TEST(AppWindowsQueue, RequestsBeforeTheOpenerAreOpenedOnceOnTheNextTurn) {
    InMemoryDefaults defaults;
    AppWindows windows(defaults, {});
    windows.show(AppWindows::homeID);
    windows.show(AppWindows::setupID);
    windows.show(AppWindows::homeID);
    // The second request for Home is dropped and the first keeps its place.
    EXPECT_EQ(windows.pending(), (QStringList{"home", "setup"}));

    QStringList opened;
    windows.setOpener([&](const QString& id, bool activates) {
        EXPECT_TRUE(activates);
        opened << id;
    });
    EXPECT_TRUE(opened.isEmpty()) << "not during the hand-over";
    EXPECT_TRUE(windows.pending().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(opened, (QStringList{"home", "setup"}));

    windows.show(AppWindows::mainID);
    EXPECT_EQ(opened.last(), "main") << "with an opener a request opens at once";
}

TEST(AppWindowsQueue, QuietNoteWithoutOpenerOrWindowDoesNothing) {
    InMemoryDefaults defaults;
    int follows = 0;
    AppWindows::Hooks hooks;
    hooks.followMail = [&] { ++follows; };
    AppWindows windows(defaults, hooks);
    // Unlike show(), a quiet request is not queued, so an opener set later would have nothing to
    // open.
    windows.showNoteQuietly();
    QApplication::processEvents();
    EXPECT_TRUE(windows.pending().isEmpty());
    EXPECT_EQ(follows, 0);
}

// Content must be at least 641 wide, and the frame grows by what is lacking: 641 - 600 = 41, so
// 610 becomes 651. A frame at x 500 would then end at 1151, 151 past a 1000 wide screen, so x
// drops to 349. On a 600 wide screen x would be -51 and stops at 0. No value means the frame can
// stay as it is.
TEST(AppWindowsInspector, WidensNarrowContentAndStaysOnScreen) {
    struct Row {
        QRect frame;
        int content;
        std::optional<QRect> screen;
        std::optional<QRect> expected;
    };
    const QRect screen(0, 0, 1000, 800);
    const std::vector<Row> rows{
        {{100, 100, 610, 500}, 600, screen, QRect(100, 100, 651, 500)},  // 41 more
        {{100, 100, 651, 500}, 641, screen, std::nullopt},
        {{100, 100, 900, 500}, 890, screen, std::nullopt},
        {{500, 100, 610, 500}, 600, screen, QRect(349, 100, 651, 500)},  // pulled back left
        {{500, 100, 610, 500},
         600,
         QRect(0, 0, 600, 800),
         QRect(0, 100, 651, 500)},  // never past the left edge
        {{500, 100, 610, 500}, 600, std::nullopt, QRect(500, 100, 651, 500)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AppWindows::widenedForInspector(row.frame, row.content, row.screen), row.expected)
            << row.frame.x() << "," << row.content;
}

TEST(AppWindowsInspector, ToggleFlipsTheSettingAndOnlyShowingWidens) {
    InMemoryDefaults defaults;
    QMainWindow note;
    note.resize(600, 400);
    AppWindows::Hooks hooks;
    hooks.noteWindow = [&]() -> QWidget* { return &note; };
    AppWindows windows(defaults, hooks);
    windows.toggleNoteInspector();
    EXPECT_TRUE(defaults.boolean(AppWindows::inspectorKey));
    EXPECT_EQ(note.width(), 641);
    note.resize(600, 400);
    windows.toggleNoteInspector();
    EXPECT_FALSE(defaults.boolean(AppWindows::inspectorKey));
    EXPECT_EQ(note.width(), 600) << "hiding the inspector never resizes";
}

class CloseWindowsTest : public WindowsFixture {};

TEST_F(CloseWindowsTest, AnUnsavedNoteKeepsItsWindowWhileHomeCloses) {
    noTray = false;
    build();
    QMainWindow home;
    setup->windows().setHomeWindow(&home);
    launch();
    QWidget* note = setup->noteWindow();
    ASSERT_TRUE(note);
    home.show();

    typeDraft("unsaved");
    setup->windows().closeWindows();
    EXPECT_TRUE(setup->noteWindow() && setup->noteWindow()->isVisible());
    EXPECT_FALSE(home.isVisible());
    EXPECT_TRUE(alerts.asked.empty()) << "closing windows is no quit";

    // Without the draft nothing holds the note window open, so the same call now closes both.
    editor.revert();
    home.show();
    setup->windows().closeWindows();
    QApplication::processEvents();
    EXPECT_FALSE(setup->noteWindow()) << "a clean note's window closes (and is freed)";
    EXPECT_FALSE(home.isVisible());
    EXPECT_EQ(terminations, 0);
}

}  // namespace
}  // namespace vantel::test
