// The Appearance page: a live preview of a short note, the design tiles and the
// contrast notes; the font (with a font file of the user's own), size and spacing; an
// "Advanced" group (collapsed each time the page is built) with the app appearance, the
// editor colours and the note window's default size; and Restore Defaults. Every
// control writes the store at once and the page follows the store (sync()).
#pragma once

#include "Appearance/ContrastLevel.h"
#include "Appearance/FontStyle.h"
#include "Appearance/Settings/SettingsServices.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPushButton;
class QSlider;
class QToolButton;

namespace vantel {

class ColorRow;
class DesignTiles;
class KitLabel;
class MarkdownEditor;
class SettingsSegmented;

class AppearanceSettingsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString fontFileMessage =
        QStringLiteral("A .ttf, .otf or .woff file from this computer. Vantel keeps a copy for itself.");
    static const QString& previewText();

    explicit AppearanceSettingsView(SettingsServices services, QWidget* parent = nullptr);

    // The contrast notes' texts and colours; none where no note shows.
    struct Note {
        QString text;
        enum class Ink { attention, error } ink;
        bool operator==(const Note&) const = default;
    };
    static std::optional<Note> textContrastNote(const std::optional<Contrast>& contrast);
    static std::optional<Note> accentContrastNote(const std::optional<Contrast>& contrast);
    // "“name” isn't a font Vantel can use. Your font is still …."
    static QString fontFailure(const QString& fileName, FontStyle style,
                               const std::optional<QString>& ownName);
    // The whole points, then " pt".
    static QString sizeText(double size);

    Q_INVOKABLE void sync();
    void chooseFontFile();
    void restoreDefaults();

    MarkdownEditor* preview() const { return preview_; }
    DesignTiles* designTiles() const { return tiles_; }
    KitLabel* textContrastLabel() const { return textNote_; }
    KitLabel* accentContrastLabel() const { return accentNote_; }
    SettingsSegmented* fontPicker() const { return fontPicker_; }
    QPushButton* ownFontButton() const { return ownFontButton_; }
    KitLabel* ownFontLine() const { return ownFontLine_; }
    QSlider* sizeSlider() const { return slider_; }
    KitLabel* sizeLabel() const { return sizeLabel_; }
    SettingsSegmented* spacingPicker() const { return spacingPicker_; }
    QToolButton* advancedButton() const { return advancedButton_; }
    QWidget* advancedGroup() const { return advanced_; }
    SettingsSegmented* modePicker() const { return modePicker_; }
    SettingsSegmented* windowSizePicker() const { return windowSizePicker_; }
    KitLabel* systemColorsNote() const { return systemNote_; }
    ColorRow* colorRow(int index) const { return colorRows_[index]; }  // background, text, accent, highlight
    QPushButton* restoreButton() const { return restore_; }
    const std::optional<QString>& fontError() const { return fontError_; }

private:
    QWidget* section(QWidget* parent);

    SettingsServices services_;
    MarkdownEditor* preview_;
    DesignTiles* tiles_;
    KitLabel* textNote_;
    KitLabel* accentNote_;
    SettingsSegmented* fontPicker_;
    QPushButton* ownFontButton_;
    KitLabel* ownFontLine_;
    QSlider* slider_;
    KitLabel* sizeLabel_;
    SettingsSegmented* spacingPicker_;
    QToolButton* advancedButton_;
    QWidget* advanced_;
    SettingsSegmented* modePicker_;
    SettingsSegmented* windowSizePicker_;
    KitLabel* systemNote_;
    ColorRow* colorRows_[4];
    QPushButton* restore_;
    std::optional<QString> fontError_;
    std::vector<FontStyle> fontChoices_;
};

}  // namespace vantel
