// Renders every Settings page in light, dark and increased contrast, the Appearance page
// with Advanced open, and the notice rows, into <build>/snapshots/settings-*.png for
// people to look at. The test checks only that each picture was drawn and that light
// and dark differ.
#include "Appearance/Settings/SettingsFixture.h"

#include "Appearance/Settings/AppearanceSettingsView.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vantel;
using namespace vantel::test;

namespace {

struct Look {
    const char* name;
    ThemeAppearance appearance;
};
const Look looks[] = {{"light", {false, false}}, {"dark", {true, false}}, {"contrast", {false, true}}};

// The window as the app shows it: the view on the window background, 760 by 560; a
// taller picture shows a long page whole.
QImage shoot(SettingsFixture& f, const QString& name, ThemeAppearance appearance,
             const std::function<void(SettingsView&)>& prepare = {}, int height = 560) {
    // The whole application in the look, as the desktop would set it, so that the editor
    // preview (which follows the application) is drawn in it too.
    VantelTheme::setDesktopAppearance({appearance.dark, appearance.increasedContrast});
    VantelTheme::setApplicationMode(AppearanceMode::system);
    struct Restore {
        ~Restore() { VantelTheme::setDesktopAppearance({}); }
    } restore;
    VantelWindowBackground window;
    KitEnvironment::setAppearance(&window, appearance);
    KitEnvironment::setReducesMotion(&window, true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto view = f.window();
    layout->addWidget(view.get());
    window.resize(760, height);
    window.show();
    if (prepare) prepare(*view);
    QCoreApplication::processEvents();
    const QString path = ViewSnapshot::save(window, "settings-" + name, QSize(760, height));
    view.release();  // owned by the window now
    QImage image(path);
    EXPECT_FALSE(image.isNull()) << path.toStdString();
    return image;
}

struct SettingsGallery : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(ViewSnapshot::pinFont()); }
};

}  // namespace

TEST_F(SettingsGallery, EveryPageInEveryLook) {
    for (const char* page : {"general", "appearance", "data", "account"}) {
        std::vector<QImage> images;
        for (const Look& look : looks) {
            SettingsFixture f;
            f.services.shortVersion = QString("0.1.0");
            f.services.notesFolder = "/home/ada/.local/share/Vantel/Notes";
            f.services.homeFolder = "/home/ada";
            f.defaults.set(SettingsView::tabKey, QString(page));
            images.push_back(shoot(f, QString(page) + "-" + look.name, look.appearance, {}, 900));
        }
        EXPECT_NE(images[0], images[1]) << page;
    }
}

TEST_F(SettingsGallery, AdvancedOpenAndTheNoticeRows) {
    for (const Look& look : looks) {
        SettingsFixture f;
        f.preferences->setPreset(DesignPreset::warm);
        f.preferences->setText(HexColor::rgb(0xB0A890));
        f.preferences->setAccent(HexColor::rgb(0xE0DCD0));
        f.defaults.set(SettingsView::tabKey, "appearance");
        shoot(
            f, QString("appearance-advanced-") + look.name, look.appearance,
            [](SettingsView& view) { view.findChild<AppearanceSettingsView*>()->advancedButton()->click(); },
            1200);
    }
    for (const Look& look : looks) {
        SettingsFixture f;
        f.services.loginNotice = [] {
            return std::optional<QString>("Turn Vantel's autostart entry on to start it when you log in.");
        };
        f.services.presenceNotice = [] {
            return std::optional<QString>(
                "This desktop has no system tray, so Vantel stays in the taskbar instead.");
        };
        f.services.outlookConnected = [] { return true; };
        f.services.runSetup = [] {};
        f.defaults.set(SettingsView::tabKey, "general");
        shoot(f, QString("general-notices-") + look.name, look.appearance, {}, 900);
        f.defaults.set(SettingsView::tabKey, "data");
        shoot(f, QString("data-outlook-") + look.name, look.appearance, {}, 900);
    }
}
