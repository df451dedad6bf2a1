// The Appearance page: font choices, design tiles, contrast notes, the own font, the
// size text, the colour rows, the window size and Restore Defaults.
#include "SettingsFixture.h"

#include "Appearance/Settings/AppearanceSettingsView.h"
#include "Appearance/Settings/ColorRow.h"
#include "Appearance/Settings/DesignTiles.h"
#include "Appearance/Settings/SettingsChoices.h"
#include "Appearance/Settings/SettingsSegmented.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace vantel;
using namespace vantel::test;

namespace {

// Hands over the page unshown, so a test that checks isVisible() must call show() first. Services
// such as fontsFolder are set before this call. Callers declare the result after the fixture, so
// the page is destroyed first.
std::unique_ptr<AppearanceSettingsView> page(SettingsFixture& f) {
    return std::make_unique<AppearanceSettingsView>(f.services);
}

}  // namespace

// A missing name and an empty one both count as no own font. The own style comes last, which is
// why the font picker reports index 3 once a font has been chosen.
TEST(SettingsChoices, OwnFontOnlyWithANamedFont) {
    const std::vector<FontStyle> three{FontStyle::system, FontStyle::serif, FontStyle::monospaced};
    EXPECT_EQ(SettingsChoices::fontStyles(std::nullopt), three);
    EXPECT_EQ(SettingsChoices::fontStyles(QString()), three);
    EXPECT_EQ(
        SettingsChoices::fontStyles(QString("Inter")),
        (std::vector<FontStyle>{FontStyle::system, FontStyle::serif, FontStyle::monospaced, FontStyle::own}));
}

// Custom is a state reached by editing a colour, not a design to pick, so its tile exists only
// while that state holds. The list changes with the preset, so each check reads tiles() afresh
// instead of keeping pointers.
TEST(DesignTiles, CustomShowsOnlyWhileCurrentAndDoesNothing) {
    SettingsFixture f;
    f.preferences->setPreset(DesignPreset::warm);
    DesignTiles tiles(*f.preferences);
    ASSERT_EQ(tiles.tiles().size(), 7u);
    EXPECT_EQ(tiles.tiles().front()->text(), "Vantel");
    EXPECT_EQ(tiles.tiles().back()->text(), "System");
    for (DesignTile* tile : tiles.tiles())
        EXPECT_EQ(tile->isSelected(), tile->preset() == DesignPreset::warm);
    EXPECT_EQ(tiles.tiles()[2]->toolTip(), "Warm design");

    // Writing a single colour turns the preset from Warm to Custom, which adds an eighth tile at
    // the end.
    f.preferences->setBackground(HexColor::rgb(0x101010));
    ASSERT_EQ(tiles.tiles().size(), 8u);
    EXPECT_EQ(tiles.tiles().back()->text(), "Custom");
    EXPECT_TRUE(tiles.tiles().back()->isSelected());
    tiles.tiles().back()->click();
    EXPECT_EQ(f.preferences->preset(), DesignPreset::custom);
    EXPECT_EQ(f.preferences->background(), HexColor::rgb(0x101010));

    tiles.tiles()[4]->click();  // Paper: Custom leaves, the clicked tile goes later
    EXPECT_EQ(f.preferences->preset(), DesignPreset::paper);
    EXPECT_EQ(f.preferences->background().hex(), "#FBFBF9");
    EXPECT_EQ(tiles.tiles().size(), 7u);
    // No event loop runs here, so deletions requested with deleteLater() would stay pending. This
    // carries them out while the row and the fixture are still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// At the narrowest the row can be laid out, each tile still holds its whole name.
TEST(DesignTiles, NoNameIsCutAtTheNarrowestRow) {
    SettingsFixture f;
    f.preferences->setBackground(HexColor::rgb(0x101010));  // Custom too: the most tiles
    DesignTiles tiles(*f.preferences);
    // The layout hands out real widths only once the row is shown and its events are processed, so
    // the size is set first and the tiles are measured afterwards.
    tiles.resize(tiles.minimumSizeHint());
    tiles.show();
    QApplication::processEvents();
    // Every name is measured in DemiBold, whichever tile is selected, so a name that fits only in
    // a lighter weight fails.
    const QFontMetrics bold(VantelStyle::font(VantelStyle::TextStyle::caption, QFont::DemiBold));
    for (DesignTile* tile : tiles.tiles())
        EXPECT_GE(tile->width(), bold.horizontalAdvance(tile->text())) << tile->text().toStdString();
}

// Both limits belong to the better side: 4.5 gives no text note, 3.0 still gives the milder
// attention ink, and only a lower ratio gives the error ink. The accent has a single limit, 3.0,
// and no ratio at all means no note.
TEST(AppearanceSettingsView, ContrastNotesAtTheirLimits) {
    using Note = AppearanceSettingsView::Note;
    EXPECT_EQ(AppearanceSettingsView::textContrastNote(textContrast(4.5)), std::nullopt);
    const auto low = AppearanceSettingsView::textContrastNote(textContrast(3.0));
    ASSERT_TRUE(low);
    EXPECT_EQ(low->ink, Note::Ink::attention);
    EXPECT_EQ(low->text,
              "Text and background contrast is 3.0 : 1, which may be hard to read. Your choice is kept.");
    // The ratio is shown with one decimal, so 2.84 reads as 2.8, but the ink follows from the
    // value being under 3.0.
    const auto poor = AppearanceSettingsView::textContrastNote(textContrast(2.84));
    ASSERT_TRUE(poor);
    EXPECT_EQ(poor->ink, Note::Ink::error);
    EXPECT_TRUE(poor->text.contains("is 2.8 : 1"));
    EXPECT_EQ(AppearanceSettingsView::accentContrastNote(accentContrast(3.0)), std::nullopt);
    const auto accent = AppearanceSettingsView::accentContrastNote(accentContrast(2.9));
    ASSERT_TRUE(accent);
    EXPECT_EQ(accent->text, "The accent color is hard to see against the background.");
    EXPECT_EQ(AppearanceSettingsView::textContrastNote(std::nullopt), std::nullopt);
}

TEST(AppearanceSettingsView, ContrastNotesOnlyForStoredColours) {
    SettingsFixture f;
    f.preferences->setPreset(DesignPreset::warm);
    f.preferences->setText(HexColor::rgb(0xE8E2D6));  // light text on the light Warm background
    auto view = page(f);
    view->show();
    EXPECT_TRUE(view->textContrastLabel()->isVisible());
    EXPECT_EQ(view->textContrastLabel()->textColor(), VantelStyle::error());
    // The same open page has to follow each preset change at once, since no events are processed
    // between the change and the checks. The first round takes the text note from visible to
    // hidden; the later ones check that it stays hidden.
    for (DesignPreset preset : {DesignPreset::vantel, DesignPreset::classic, DesignPreset::system}) {
        f.preferences->setPreset(preset);
        EXPECT_FALSE(view->textContrastLabel()->isVisible());
        EXPECT_FALSE(view->accentContrastLabel()->isVisible());
    }
}

TEST(AppearanceSettingsView, FontFailureSentences) {
    EXPECT_EQ(AppearanceSettingsView::fontFailure("broken.ttf", FontStyle::monospaced, std::nullopt),
              "“broken.ttf” isn't a font Vantel can use. Your font is still Monospaced.");
    EXPECT_EQ(AppearanceSettingsView::fontFailure("broken.ttf", FontStyle::own, QString("Inter")),
              "“broken.ttf” isn't a font Vantel can use. Your font is still Inter.");
    // The own style without a stored name has nothing to show, so the sentence names Serif
    // instead.
    EXPECT_EQ(AppearanceSettingsView::fontFailure("x.otf", FontStyle::own, std::nullopt),
              "“x.otf” isn't a font Vantel can use. Your font is still Serif.");
}

// Walks one page through a cancelled choice, an unusable file and a real font, in that order. The
// steps build on each other: the failure line left by the second must survive a style change and
// then go away with the third.
TEST(AppearanceSettingsView, ChoosingAFontFile) {
    TemporaryFolder folder;
    SettingsFixture f;
    f.services.fontsFolder = folder.file("Fonts");
    f.preferences->setFontStyle(FontStyle::monospaced);
    auto view = page(f);
    view->show();

    // An empty file stands for a cancelled dialog. The question is still recorded in asked, but no
    // failure line may appear.
    f.chooser.file.reset();  // cancelled
    view->ownFontButton()->click();
    EXPECT_EQ(f.chooser.asked.back(), AppearanceSettingsView::fontFileMessage);
    EXPECT_FALSE(view->ownFontLine()->isVisible());

    QFile broken(folder.file("broken.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font at all");
    // Closing flushes the buffered bytes to disk, so the page finds a file with the right
    // extension and the wrong content.
    broken.close();
    f.chooser.file = broken.fileName();
    view->ownFontButton()->click();
    EXPECT_TRUE(view->ownFontLine()->isVisible());
    EXPECT_EQ(view->ownFontLine()->text(),
              "“broken.ttf” isn't a font Vantel can use. Your font is still Monospaced.");
    EXPECT_EQ(f.preferences->fontStyle(), FontStyle::monospaced);
    EXPECT_EQ(f.preferences->ownFontName(), std::nullopt);
    f.preferences->setFontStyle(FontStyle::serif);  // another style keeps the failure line
    EXPECT_TRUE(view->ownFontLine()->isVisible());

    const QString dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // GTEST_SKIP leaves the test at once, so everything below, including the check on a rebuilt
    // page, runs only where this font is installed.
    if (!QFile::exists(dejavu)) GTEST_SKIP() << "no DejaVu Sans";
    f.chooser.file = dejavu;
    view->ownFontButton()->click();
    // The stored name is the font's family name, with a space, and not the file name DejaVuSans.
    EXPECT_EQ(f.preferences->ownFontName(), "DejaVu Sans");
    EXPECT_EQ(f.preferences->fontStyle(), FontStyle::own);
    EXPECT_FALSE(view->ownFontLine()->isVisible());
    EXPECT_EQ(view->fontPicker()->options().back(), "Your own font");
    EXPECT_EQ(view->fontPicker()->current(), 3);
    // The chosen file is copied into services.fontsFolder under its own file name.
    EXPECT_TRUE(QFile::exists(folder.file("Fonts/DejaVuSans.ttf")));

    // Building the page again clears a failure line.
    f.chooser.file = broken.fileName();
    view->ownFontButton()->click();
    EXPECT_TRUE(view->ownFontLine()->isVisible());
    // The second page shares the fixture with the first, whose failure line is still showing. The
    // line therefore belongs to one page and is not kept in the preferences. Without show() both
    // checks would pass for any page.
    auto again = page(f);
    again->show();
    EXPECT_FALSE(again->ownFontLine()->isVisible());
    EXPECT_FALSE(again->advancedGroup()->isVisible());
}

TEST(AppearanceSettingsView, SizeText) {
    EXPECT_EQ(AppearanceSettingsView::sizeText(9), "9 pt");
    EXPECT_EQ(AppearanceSettingsView::sizeText(32), "32 pt");
    // A half size is shown as the lower whole number, so 12.5 reads 12 and not 13.
    EXPECT_EQ(AppearanceSettingsView::sizeText(12.5), "12 pt");
    SettingsFixture f;
    f.preferences->setFontSize(12.5);
    auto view = page(f);
    EXPECT_EQ(view->sizeLabel()->text(), "12 pt");
    // Moving the slider from code takes the whole path: the preference is written, then the label
    // and the spoken description follow.
    view->sizeSlider()->setValue(32);
    EXPECT_EQ(f.preferences->fontSize(), 32);
    EXPECT_EQ(view->sizeLabel()->text(), "32 pt");
    EXPECT_EQ(view->sizeSlider()->accessibleDescription(), "32 points");
}

TEST(ColorRow, TypingCommittingAndTheWell) {
    std::vector<HexColor> written;
    HexColor current = HexColor::rgb(0x112233);
    FakeChooser chooser;
    // The window owns the row, and it is declared after the chooser and the written list, so it
    // destroys the row before the objects the row points to.
    QWidget window;
    auto* row = new ColorRow(
        "Background", "Editor background color", current, [&](HexColor c) { written.push_back(c); }, &chooser,
        &window);
    window.show();
    // A field gets keyboard focus only in the active window, and the typing checks further down
    // depend on focus.
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(row->field()->text(), "#112233");
    EXPECT_EQ(row->field()->accessibleName(), "Editor background color, hex value");
    EXPECT_EQ(row->well()->accessibleName(), "Editor background color");

    // Spaces around the value are ignored and each short digit is doubled: a becomes AA, or 170, b
    // becomes BB, or 187, and c becomes CC, or 204. The field then shows the long form.
    row->field()->setText(" #abc ");
    EXPECT_FALSE(row->isInvalid());
    QTest::keyClick(row->field(), Qt::Key_Return);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.back(), (HexColor{170, 187, 204}));
    EXPECT_EQ(row->field()->text(), "#AABBCC");

    row->field()->setFocus();
    QCoreApplication::processEvents();
    // Without focus the field would take the new colour straight away, and the checks on
    // unfinished typing would mean nothing, so the test stops here.
    ASSERT_TRUE(row->field()->hasFocus());
    row->field()->setText("#12345");
    EXPECT_TRUE(row->isInvalid());
    EXPECT_FALSE(row->invalidMark()->isHidden());
    // A change from elsewhere while typing leaves the typing alone.
    row->setColor(HexColor::rgb(0x445566));
    EXPECT_EQ(row->field()->text(), "#12345");
    // Losing focus drops the unusable five-digit text and shows the colour that arrived meanwhile.
    // Neither that colour nor the bad text is reported through the callback, so the count of
    // writes stays at one.
    row->field()->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(row->field()->text(), "#445566");
    EXPECT_FALSE(row->isInvalid());
    EXPECT_TRUE(row->invalidMark()->isHidden());
    EXPECT_EQ(written.size(), 1u);

    // An empty field counts as not yet filled in, so it gets no invalid mark.
    row->field()->setText("");
    EXPECT_FALSE(row->isInvalid());

    // Fractions are scaled to 255 and rounded: 0.5 gives 127.5 and so 128, or 80 in hex, and 0.25
    // gives 63.75 and so 64, or 40 in hex.
    row->pick(QColor::fromRgbF(0.5, 0.25, 1.0));
    EXPECT_EQ(written.back().hex(), "#8040FF");
    chooser.picked = QColor::fromRgbF(0.5, 0.25, 1.0);
    row->well()->click();
    EXPECT_EQ(written.back(), (HexColor{128, 64, 255}));
}

TEST(AppearanceSettingsView, ColourRowsPerDesignAndACommitSwitchesToCustom) {
    SettingsFixture f;
    f.preferences->setPreset(DesignPreset::system);
    auto view = page(f);
    view->show();
    // isVisible() is true only if all parents are shown too, so the advanced group has to be
    // opened before the rows can be checked.
    view->advancedButton()->click();
    EXPECT_TRUE(view->advancedGroup()->isVisible());
    EXPECT_TRUE(view->systemColorsNote()->isVisible());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(view->colorRow(i)->isVisible());
    f.preferences->setPreset(DesignPreset::classic);
    EXPECT_FALSE(view->systemColorsNote()->isVisible());
    // Classic offers the first three rows only; the fourth appears below, once the design has
    // become Custom.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(view->colorRow(i)->isVisible());
    EXPECT_FALSE(view->colorRow(3)->isVisible());

    f.preferences->setPreset(DesignPreset::warm);
    EXPECT_EQ(view->colorRow(0)->field()->text(), "#F5F0E6");
    view->colorRow(0)->field()->setText("#000000");
    // Setting the text only fills the field; commit() is what writes the colour, and that write
    // turns Warm into Custom.
    view->colorRow(0)->commit();
    EXPECT_EQ(f.preferences->preset(), DesignPreset::custom);
    EXPECT_TRUE(view->colorRow(3)->isVisible());
    EXPECT_TRUE(view->designTiles()->tiles().back()->isSelected());
}

// Each click is checked against the raw stored string, so a changed key or spelling fails here
// even if the preferences could still read it back.
TEST(AppearanceSettingsView, PickersWriteAndTheWindowSizeResizesOnce) {
    SettingsFixture f;
    auto view = page(f);
    view->spacingPicker()->segment(2)->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.layout.density"), "spacious");
    view->modePicker()->segment(2)->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.appearance.mode"), "dark");
    view->fontPicker()->segment(1)->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.typography.fontStyle"), "serif");
    view->windowSizePicker()->segment(2)->click();
    EXPECT_EQ(f.defaults.string("tobrenz.pref.window.defaultSize"), "large");
    // The whole list is compared, so the three earlier clicks must not have resized anything and
    // the size click must have done so exactly once.
    EXPECT_EQ(f.resized, std::vector<WindowSizePreset>{WindowSizePreset::large});
}

TEST(AppearanceSettingsView, RestoreDefaultsKeepsEverythingOutsideThePage) {
    SettingsFixture f;
    // These three settings have no place on the page and must survive the restore; the three after
    // them do belong to it.
    f.preferences->setPresence(AppPresence::dock);
    f.preferences->setSetupVersion(1);
    f.preferences->setBackupInterval(BackupInterval::weekly);
    f.preferences->setPreset(DesignPreset::slate);
    f.preferences->setFontSize(20);
    f.preferences->setWindowSize(WindowSizePreset::large);
    auto view = page(f);

    // A declined question leaves everything as it was. The empty list also shows that storing a
    // window size in the preferences does not resize by itself.
    f.chooser.confirms = false;
    view->restoreButton()->click();
    EXPECT_EQ(f.chooser.asked.back(), "Restore the default appearance?");
    EXPECT_EQ(f.preferences->preset(), DesignPreset::slate);
    EXPECT_TRUE(f.resized.empty());

    f.chooser.confirms = true;
    view->restoreButton()->click();
    EXPECT_EQ(f.preferences->preset(), DesignPreset::vantel);
    EXPECT_EQ(f.preferences->fontSize(), 12);
    // The open page has to show the restored size as well, without being built again.
    EXPECT_EQ(view->sizeLabel()->text(), "12 pt");
    EXPECT_EQ(f.defaults.string("tobrenz.pref.app.presence"), "dock");
    EXPECT_EQ(f.defaults.integer("tobrenz.pref.setup.version"), 1);
    EXPECT_EQ(f.defaults.string("tobrenz.pref.backup.interval"), "weekly");
    // Restoring also applies the default window size, once, through the same route as a click on
    // the picker.
    EXPECT_EQ(f.resized, std::vector<WindowSizePreset>{WindowSizePreset::comfortable});
}
