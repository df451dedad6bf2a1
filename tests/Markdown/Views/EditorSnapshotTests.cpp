// A styled sample note in each design preset, saved under build/test/snapshots for a look;
// the test checks only what a wrong look would break: who paints the background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "Appearance/PreferencesStore.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "ViewSnapshot/ViewSnapshot.h"

using namespace vantel;

namespace {

const QString sampleNote = QStringLiteral(
    "# Interview at Acme\n"
    "Met **Dana** and *Lee* from the platform team; they use `kubectl` daily.\n"
    "## Next steps\n"
    "- [x] Send the portfolio\n"
    "- [ ] Reply about the ~~Tuesday~~ Thursday slot, a long item that wraps onto a second line\n"
    "1. Ask about on-call\n"
    "> Looking forward to hearing from you.\n"
    "See [the offer](message://%3Coffer@acme.example%3E) and [the site](https://acme.example).\n"
    "---\n"
    "```\n"
    "let answer = 42\n"
    "```\n");

// Each preset gets an editor of its own, so no styling from the preset before can colour the next
// picture.
TEST(EditorSnapshot, ASampleNoteInEveryPreset) {
    ViewSnapshot::pinFont();
    for (const auto& [preset, name] : RawValues<DesignPreset>::table) {
        const auto preferences = PreferencesStore::ephemeral();
        preferences->setPreset(preset);
        // The preset has to be set before this line, because the style is read here once and then
        // given to the editor twice, at construction and with the values.
        const EditorStyle style = EditorStyle::from(*preferences);
        MarkdownEditor editor(style);
        MarkdownEditor::Values values;
        values.text = sampleNote;
        values.sessionID = QUuid::createUuid();
        values.style = style;
        editor.update(values);
        const QString path =
            ViewSnapshot::save(editor, QStringLiteral("markdown-editor-") + name, QSize(480, 560));
        const QImage image(path);
        // The picture is read back from the saved file, so a failed save shows up here, before any
        // pixel is read from a null image.
        ASSERT_FALSE(image.isNull()) << name;

        // A fixed palette fills the editor; the other looks let the window show through.
        const QColor corner = image.pixelColor(2, image.height() - 3);
        // A preset without a palette of its own has no background colour to compare with, so the
        // window colour is expected there.
        const QColor expected = preferences->customPalette()
                                    ? preferences->customPalette()->background.color()
                                    : editor.palette().color(QPalette::Window);
        EXPECT_EQ(corner.rgb(), expected.rgb()) << name;
    }
}

TEST(EditorSnapshot, ThePlaceholderShowsInAnEmptyEditorOnly) {
    ViewSnapshot::pinFont();
    MarkdownEditor editor;
    MarkdownEditor::Values values;
    values.sessionID = QUuid::createUuid();
    values.placeholder = MarkdownEditor::notePlaceholder();
    editor.update(values);
    // Counts pixels that differ from the top left one. This works as a measure of ink because that
    // corner holds no glyph and the background is one flat colour.
    auto inked = [](const QImage& image) {
        const QRgb background = image.pixel(0, 0);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != background ? 1 : 0;
        return count;
    };
    const QImage empty = ViewSnapshot::render(editor, QSize(360, 80));
    ViewSnapshot::save(editor, QStringLiteral("markdown-editor-placeholder"), QSize(360, 80));
    EXPECT_GT(inked(empty), 0);
    // A space makes the text non-empty but draws nothing, so any ink left after this update could
    // only be the placeholder. The session ID stays the same, which makes it a change within one
    // note.
    values.text = QStringLiteral(" ");
    editor.update(values);
    EXPECT_EQ(inked(ViewSnapshot::render(editor, QSize(360, 80))), 0);
}

}  // namespace
