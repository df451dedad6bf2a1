// Renders every kit view in light, dark and increased contrast into
// <build>/snapshots/gallery-<view>-<appearance>.png, for people to look at. The test
// itself checks only that each picture was drawn and that the appearances differ.
#include "Appearance/Undo/PendingDelete.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/UnavailableStateView.h"
#include "Appearance/Views/UndoToast.h"
#include "Appearance/Views/VantelCard.h"
#include "Appearance/Views/VantelChipButton.h"
#include "Appearance/Views/VantelEmptyState.h"
#include "Appearance/Views/VantelProblem.h"
#include "Appearance/Views/VantelSheet.h"
#include "Appearance/Views/VantelWindowBackground.h"
#include "Doubles/ManualTimers.h"
#include "Doubles/RecordingAnnouncer.h"
#include "ViewSnapshot/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace vantel;

namespace {

// The name goes into the picture's file name, so two looks must not share one.
struct Look {
    const char* name;
    ThemeAppearance appearance;
};
// The flags are dark, then increased contrast. The order matters: renderAll compares the first two
// pictures as light and dark.
const Look looks[] = {{"light", {false, false}}, {"dark", {true, false}}, {"contrast", {false, true}}};

// One kit view on a window background, padded, in the given look.
struct Scene {
    // Owns the window and, through Qt's parent links, the views added to it. It is initialised
    // before the constructor's body runs, which already needs it.
    std::unique_ptr<VantelWindowBackground> window = std::make_unique<VantelWindowBackground>();
    QVBoxLayout* layout;
    explicit Scene(ThemeAppearance appearance) {
        // The look is set on the window before a builder adds any view, and the views are not
        // given it themselves.
        KitEnvironment::setAppearance(window.get(), appearance);
        KitEnvironment::setReducesMotion(window.get(), true);  // a still frame
        layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(16, 16, 16, 16);
    }
};

using Builder = std::function<void(Scene&)>;

// The announcer and timers are declared before deletes, which is built from them, and so they also
// outlive it. As fixture members they outlive each Scene, whose views may refer to them.
struct GalleryTest : ::testing::Test {
    RecordingAnnouncer announcer;
    ManualTimers timers;
    PendingDelete deletes{announcer, timers};

    // A fatal failure in SetUp keeps the test body from running, so no pictures are drawn when the
    // font can't be pinned.
    void SetUp() override { ASSERT_TRUE(ViewSnapshot::pinFont()); }

    // Renders the view in every look; gives the pictures in the order of `looks`.
    std::vector<QImage> renderAll(const QString& view, QSize size, const Builder& build) {
        // A new Scene is built for each look, so no widget carries state from one look into the
        // next. The picture is read back from the saved path, which proves that the file exists
        // and can be decoded. An unreadable one is still added, so the positions keep matching
        // `looks`.
        std::vector<QImage> images;
        for (const Look& look : looks) {
            Scene scene(look.appearance);
            build(scene);
            const QString path = ViewSnapshot::save(*scene.window, "gallery-" + view + "-" + look.name, size);
            QImage image(path);
            EXPECT_FALSE(image.isNull()) << path.toStdString();
            images.push_back(image);
        }
        // Light and dark are compared with each other; the contrast picture is only checked for
        // being readable.
        EXPECT_NE(images[0], images[1]) << view.toStdString() << ": light and dark look alike";
        return images;
    }
};

}  // namespace

TEST_F(GalleryTest, CardAndChips) {
    renderAll("card-chips", QSize(420, 200), [](Scene& scene) {
        auto* card = new VantelCard(12);
        card->contentLayout()->addWidget(new KitLabel("A card holds related lines.",
                                                      VantelStyle::TextStyle::body, VantelTheme::Token::ink));
        card->contentLayout()->addWidget(new KitLabel(
            "Secondary text sits below.", VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary));
        scene.layout->addWidget(card);
        auto* row = new QHBoxLayout;
        row->addWidget(new VantelChipButton("At rest"));
        auto* pressed = new VantelChipButton("Pressed");
        // Holds the pressed drawing without a mouse.
        pressed->setDown(true);
        row->addWidget(pressed);
        auto* chips = new QWidget;
        // The flag sits on the container, and the button gets that container as its parent, which
        // is how the menu comes to be drawn as a chip. The other menu button stands outside this
        // subtree and stays borderless.
        KitEnvironment::setChipMenus(chips, true);
        auto* chipMenu = new VantelMenuButton("Chip menu", chips);
        chipMenu->setMenu(new QMenu(chipMenu));
        // A layout constructed with a widget installs itself there, so it can be reached through
        // chips->layout() afterwards.
        new QHBoxLayout(chips);
        chips->layout()->setContentsMargins(0, 0, 0, 0);
        chips->layout()->addWidget(chipMenu);
        row->addWidget(chips);
        auto* plainMenu = new VantelMenuButton("Borderless menu");
        plainMenu->setMenu(new QMenu(plainMenu));
        row->addWidget(plainMenu);
        row->addStretch();
        scene.layout->addLayout(row);
        // Takes the height left over, so the card and the row are not stretched to fill the 200
        // pixels.
        scene.layout->addStretch();
    });
}

TEST_F(GalleryTest, EmptyState) {
    renderAll("empty-state", QSize(520, 400), [](Scene& scene) {
        // The action's closure does nothing because the button is only drawn here, not pressed.
        scene.layout->addWidget(new VantelEmptyState(
            {"tray", "No emails in this list", "Add an email from the note window's lists bar.",
             VantelStateSeverity::neutral, false,
             VantelEmptyState::Action{"Open Mail Stand-in", std::nullopt, [] {}}}));
    });
}

TEST_F(GalleryTest, ErrorEmptyState) {
    renderAll("empty-state-error", QSize(520, 360), [](Scene& scene) {
        // Without an action the state has no button, so this picture shows the symbol and texts
        // alone.
        scene.layout->addWidget(
            new VantelEmptyState({"exclamationmark.triangle", "The notes database can't be opened",
                                  "Vantel keeps your notes safe and will try again.",
                                  VantelStateSeverity::error, false, std::nullopt}));
    });
}

TEST_F(GalleryTest, ProblemAndSheet) {
    renderAll("sheet", QSize(432, 260), [this](Scene& scene) {
        VantelSheet::Options options;
        options.title = "Name the tracker";
        options.help = "Trackers follow items such as job applications through stages.";
        options.problem = "A tracker with this name exists already.";
        options.primary = "Create";
        // A sheet without a cancel closure has no Cancel button, so an empty one is given to get
        // the button into the picture.
        options.cancel = [] {};
        options.submit = [] {};
        auto* field = new QLineEdit("Applications");
        scene.layout->addWidget(new VantelSheet(options, field, announcer));
    });
}

TEST_F(GalleryTest, UnavailableState) {
    renderAll("unavailable", QSize(520, 520), [](Scene& scene) {
        // Turns on the action, the details, the Outlook row and the progress together, so one
        // picture covers all the optional parts. The callbacks are left empty, as nothing is
        // pressed.
        UnavailableContent content;
        content.symbol = "lock";
        content.title = "Vantel needs permission to read Mail Stand-in";
        content.message = "Allow Vantel to control Mail Stand-in, then select an email again.";
        content.severity = UnavailableContent::Severity::attention;
        content.action = UnavailableContent::Action::openAutomationSettings;
        content.details = {"Mail Stand-in is running", "An email is selected"};
        content.addToOutlook = true;
        content.showsProgress = true;
        scene.layout->addWidget(new UnavailableStateView(content, {}));
    });
}

TEST_F(GalleryTest, UndoToast) {
    // The delete is scheduled before any toast is built, so each toast finds it waiting. The
    // manual timers are not advanced, which keeps it waiting through all three looks. waitFor runs
    // the coroutine to its end from this ordinary function.
    QCoro::waitFor(deletes.schedule(
        QUuid::createUuid(), "Note deleted. Older backups may still have it",
        []() -> QCoro::Task<void> { co_return; }, []() -> QCoro::Task<void> { co_return; }));
    renderAll("undo-toast", QSize(480, 120), [this](Scene& scene) {
        // The stretch pushes the toast to the bottom, and the centre alignment keeps it at its own
        // width instead of the row's.
        scene.layout->addStretch();
        scene.layout->addWidget(new UndoToast(deletes), 0, Qt::AlignHCenter);
    });
}
