/*
 * Checks which windows exist, and at what size, after requests made through AppWindows, by asking
 * Scenes for the window of an ID. Each test builds a setup, launches it, and then looks at the
 * scene or the note window. A closed window leaves its scene before Qt frees it, so tests that
 * need it gone deliver the deferred deletes themselves.
 */
#include "App/Windows/SceneWindow.h"
#include "WindowsFixture.h"

#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QToolBar>

namespace vantel::test {
namespace {

class ScenesTest : public WindowsFixture {};

TEST_F(ScenesTest, TheNoteWindowOpensAtTheStoredDefaultSize) {
    struct Row {
        QVariant stored;
        QSize size;
    };
    const QString key = QStringLiteral("tobrenz.pref.window.defaultSize");
    // An unset value and an unknown one such as "huge" both fall back to the comfortable size, 480
    // by 560.
    const std::vector<Row> rows{
        {QStringLiteral("large"), {640, 720}},       {QStringLiteral("compact"), {400, 460}},
        {QStringLiteral("comfortable"), {480, 560}}, {QVariant(), {480, 560}},
        {QStringLiteral("huge"), {480, 560}},
    };
    for (const Row& row : rows) {
        defaults.set(key, row.stored);
        build();
        launch();
        ContentView* note = setup->noteWindow();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->size(), row.size) << row.stored.toString().toStdString();
        EXPECT_EQ(note->windowTitle(), QStringLiteral("Vantel[*]"));
        ASSERT_TRUE(note->findChild<QToolBar*>());
        // build() creates the new setup before it lets go of the old one, so without this two
        // setups would share the editor and the monitor for a moment.
        setup.reset();
    }
}

TEST_F(ScenesTest, WindowsThisBuildLacksOpenNothingAndSaySo) {
    build();
    // Connected before launch(), so the count of three below also shows that launching itself
    // reports nothing.
    QSignalSpy unavailable(&setup->scenes(), &Scenes::unavailable);
    launch();
    // inputs() gives no content for these three, so each request ends in one signal and no window.
    for (const QString& id : {AppWindows::homeID, AppWindows::diagnosticsID, AppWindows::setupID})
        setup->windows().show(id);
    EXPECT_EQ(unavailable.count(), 3);
    EXPECT_FALSE(setup->scenes().window(AppWindows::homeID));
    EXPECT_TRUE(setup->noteWindow()->isVisible());
}

TEST_F(ScenesTest, AQueuedRequestIsHonouredOnceTheScenesExist) {
    auto in = inputs();
    in.homeContent = [] { return new QLabel(QStringLiteral("home")); };
    build(std::move(in));
    setup->windows().show(AppWindows::homeID);  // before launch: no opener yet
    EXPECT_FALSE(setup->scenes().window(AppWindows::homeID));
    launch();
    QWidget* home = setup->scenes().window(AppWindows::homeID);
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isVisible());
    // Its default content size under the menu bar, no larger than the screen (with a title
    // bar's worth of frame) allows.
    auto* main = qobject_cast<QMainWindow*>(home);
    ASSERT_TRUE(main && main->menuWidget());
    // With a menu bar 22 high the wish is 860 by 582; an available area of 800 by 600 leaves 800
    // by 572, and the smaller value counts for width and height separately.
    const QSize wanted(860, 560 + main->menuWidget()->sizeHint().height());
    EXPECT_EQ(home->size(), wanted.boundedTo(home->screen()->availableGeometry().size() - QSize(0, 28)));
    EXPECT_EQ(home->windowTitle(), QStringLiteral("Home"));
    EXPECT_EQ(setup->windows().homeWindow(), home) << "AppWindows keeps the Home window";

    // Asking again brings the same window forward; after closing, a new one is built.
    setup->windows().show(AppWindows::homeID);
    EXPECT_EQ(setup->scenes().window(AppWindows::homeID), home);
    home->close();
    QApplication::processEvents();
    // processEvents() leaves deferred deletes alone, so the closed window is freed only by this
    // call.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(setup->scenes().window(AppWindows::homeID));
    EXPECT_FALSE(setup->windows().homeWindow());
    setup->windows().show(AppWindows::homeID);
    EXPECT_TRUE(setup->scenes().window(AppWindows::homeID));
}

TEST_F(ScenesTest, TheNoteWindowClosedAndShownInOneTurnIsOnScreenOnceTheClosedOneIsFreed) {
    // The mail client quit and started again between two looks: its quit closes the note
    // window, its start shows it, before Qt has freed the closed one.
    build();
    launch();
    // The QPointer turns null when the window is destroyed, which tells a freed window from one
    // that is merely hidden.
    QPointer<ContentView> old = setup->noteWindow();
    ASSERT_TRUE(old && old->isVisible());
    setup->windows().closeWindows();
    EXPECT_FALSE(setup->noteWindow()) << "a closed window is no longer the scene's";
    // No events run between closing and showing, so the old window still waits for its deletion
    // here.
    setup->windows().showNoteQuietly();
    for (int turn = 0; turn < 5; ++turn) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(old);
    ContentView* note = setup->noteWindow();
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
}

}  // namespace
}  // namespace vantel::test
