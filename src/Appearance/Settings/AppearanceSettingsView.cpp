/*
 * Builds the appearance settings page and keeps its controls in step with the preferences store.
 * The constructor creates the controls once, then sync() fills them from the store. From there the
 * flow is a loop: a control calls a setter, the store emits changed, and sync() reads everything
 * back, so the controls hold no settings of their own. The font chooser also keeps a failure
 * message, which the store knows nothing about. Contrast warnings are worded by static helpers
 * that depend only on their arguments.
 */
#include "Appearance/Settings/AppearanceSettingsView.h"

#include "Appearance/Fonts/OwnFont.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/Settings/ColorRow.h"
#include "Appearance/Settings/DesignTiles.h"
#include "Appearance/Settings/SettingsChoices.h"
#include "Appearance/Settings/SettingsChooser.h"
#include "Appearance/Settings/SettingsSegmented.h"
#include "Appearance/Views/DisclosureButton.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/SymbolIcon.h"
#include "Appearance/Views/VantelCard.h"
#include "Appearance/Views/VantelStyle.h"
#include "Markdown/Views/MarkdownEditor.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

// The empty string at the end is reached only by a value outside the enum.
QString styleLabel(FontStyle style) {
    switch (style) {
        case FontStyle::system:
            return QStringLiteral("System");
        case FontStyle::serif:
            return QStringLiteral("Serif");
        case FontStyle::monospaced:
            return QStringLiteral("Monospaced");
        case FontStyle::own:
            return QStringLiteral("Your own font");
    }
    return {};
}

// Gives a value's position in allCases, which the pickers use as their option index, or -1 when
// the value is not listed.
template <typename E>
int indexOf(E value) {
    int i = 0;
    for (E item : allCases<E>()) {
        if (item == value) return i;
        ++i;
    }
    return -1;
}

// The inverse of indexOf, except that an index out of range is pulled to the nearest end: with
// three cases, -1 gives the first and 7 the last. The cast to int comes before the subtraction, so
// the bounds are compared as signed numbers.
template <typename E>
E caseAt(int index) {
    return allCases<E>()[std::size_t(std::clamp(index, 0, int(allCases<E>().size()) - 1))];
}

// The preview's frame: the editor clipped to a rounded rectangle of radius 8, outlined
// by a 1-pixel control border.
class PreviewFrame : public QWidget {
public:
    using QWidget::QWidget;

    // Must be given a widget, because eventFilter() casts whatever it watches to QWidget without a
    // check. Install it before the editor is first laid out, so that the first resize already sets
    // the mask.
    void hold(QWidget* editor) { editor->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A mask does not follow its widget's size, so it is rebuilt on each resize; otherwise a
        // grown editor would stay cut to its earlier shape.
        if (event->type() == QEvent::Resize) {
            auto* editor = static_cast<QWidget*>(watched);
            QPainterPath shape;
            // The editor sits 1 pixel inside the frame, so its radius is 7 where the outline's is
            // 8, and the two curves stay concentric.
            shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(editor->size())), 7, 7);
            editor->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
        // The event is passed on, not consumed, so the editor still handles its own resize.
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(VantelStyle::controlBorder(KitEnvironment::appearance(this)), 1));
        p.setBrush(Qt::NoBrush);
        // Insetting by half a pixel centres the 1-pixel pen on the edge pixels, so the straight
        // sides are sharp and are not cut off at the widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// A note's symbol beside its text; the row comes and goes with the text's visibility.
QWidget* noteRow(const QString& symbol, KitLabel* text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // The object name carries the symbol's name to sync(), which reads it back to draw the icon in
    // the note's current ink. Renaming the label would lose the icon.
    icon->setObjectName(symbol);
    icon->setFixedSize(14, 14);
    layout->addWidget(icon, 0, Qt::AlignTop);
    // Adding the text here makes the row its parent widget. sync() relies on that when it shows or
    // hides the row through the text's parentWidget().
    layout->addWidget(text, 1);
    return row;
}

// Starts a row with its title on the left and returns it, so that the caller can append the
// control. The stretch sits between the two and pushes the control to the right edge, unless the
// control is given a stretch of its own, as the size slider is.
QHBoxLayout* labelled(QVBoxLayout* into, const QString& title) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new KitLabel(title, VantelStyle::TextStyle::body, VantelTheme::Token::ink));
    row->addStretch(1);
    // Joining the outer layout gives the title its parent widget, and controls added to the
    // returned row afterwards get theirs the same way.
    into->addLayout(row);
    return row;
}

}  // namespace

const QString& AppearanceSettingsView::previewText() {
    static const QString text = QStringLiteral(
        "# Call with Northwind\n"
        "Thanks for the **quick reply**, the *second round* is on Thursday.\n"
        "- [ ] Send the [portfolio](https://example.com/portfolio) and `ref-2041`");
    return text;
}

std::optional<AppearanceSettingsView::Note> AppearanceSettingsView::textContrastNote(
    const std::optional<Contrast>& contrast) {
    // No contrast to judge and good contrast both mean no note. Of the remaining levels, low is
    // shown in the attention ink and anything else as an error. The ratio is rounded to one
    // decimal, so 2.96 reads "3.0 : 1".
    if (!contrast || contrast->level == ContrastLevel::good) return std::nullopt;
    return Note{QStringLiteral("Text and background contrast is ") +
                    QString::asprintf("%.1f", contrast->ratio) +
                    QStringLiteral(" : 1, which may be hard to read. Your choice is kept."),
                contrast->level == ContrastLevel::low ? Note::Ink::attention : Note::Ink::error};
}

std::optional<AppearanceSettingsView::Note> AppearanceSettingsView::accentContrastNote(
    const std::optional<Contrast>& contrast) {
    // Unlike the text note, this one has a single severity and does not quote the ratio.
    if (!contrast || contrast->level == ContrastLevel::good) return std::nullopt;
    return Note{QStringLiteral("The accent color is hard to see against the background."),
                Note::Ink::attention};
}

QString AppearanceSettingsView::fontFailure(const QString& fileName, FontStyle style,
                                            const std::optional<QString>& ownName) {
    // Names the font still in use: the stored family for the own style, or Serif when that style
    // has no name stored, and the style's label otherwise.
    const QString current =
        style == FontStyle::own ? ownName.value_or(QStringLiteral("Serif")) : styleLabel(style);
    return QStringLiteral("“") + fileName +
           QStringLiteral("” isn't a font Vantel can use. Your font is still ") + current +
           QStringLiteral(".");
}

QString AppearanceSettingsView::sizeText(double size) {
    // The cast drops any fraction, so 12.5 shows as "12 pt". sync() truncates the same way for the
    // slider, which keeps the two in agreement.
    return QString::number(static_cast<long long>(size)) + QStringLiteral(" pt");
}

// Callers cast the result back to VantelCard to reach contentLayout(), so this must go on
// returning a VantelCard.
QWidget* AppearanceSettingsView::section(QWidget* parent) {
    auto* card = new VantelCard(12, parent);
    card->contentLayout()->setSpacing(10);
    return card;
}

AppearanceSettingsView::AppearanceSettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    // The lambdas below capture this reference, which is bound to the store itself and not to a
    // local copy. The store therefore has to outlive the controls.
    PreferencesStore& prefs = *services_.preferences;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Design.
    auto* design = static_cast<VantelCard*>(section(this));
    auto* frame = new PreviewFrame(design);
    frame->setFixedHeight(96);
    auto* frameLayout = new QVBoxLayout(frame);
    // Leaves the frame's 1-pixel outline uncovered by the editor.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    preview_ = new MarkdownEditor(EditorStyle::from(prefs), frame);
    preview_->setAccessibleName(QStringLiteral("Preview of the note appearance"));
    preview_->setFocusPolicy(Qt::NoFocus);
    preview_->setSpellChecker(nullptr);  // a fixed sample: nothing to check
    frameLayout->addWidget(preview_);
    frame->hold(preview_);
    design->contentLayout()->addWidget(frame);
    tiles_ = new DesignTiles(prefs, design);
    design->contentLayout()->addWidget(tiles_);
    textNote_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    textNote_->setAccessibleName(QStringLiteral("Warning: low contrast between text and background"));
    accentNote_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    design->contentLayout()->addWidget(noteRow(QStringLiteral("exclamationmark.triangle.fill"), textNote_));
    design->contentLayout()->addWidget(noteRow(QStringLiteral("info.circle"), accentNote_));
    column->addWidget(design);

    // Type.
    auto* type = static_cast<VantelCard*>(section(this));
    // Starts without options because the choices depend on whether an own font is stored; sync()
    // fills them in.
    fontPicker_ = new SettingsSegmented(QStringLiteral("Font"), {}, 0);
    connect(fontPicker_, &SettingsSegmented::chosen, this, [this, &prefs](int index) {
        // The index refers to fontChoices_ as sync() last built it, not to allCases, since the
        // list of offered styles can vary.
        if (index >= 0 && index < int(fontChoices_.size()))
            prefs.setFontStyle(fontChoices_[std::size_t(index)]);
    });
    labelled(type->contentLayout(), QStringLiteral("Font"))->addWidget(fontPicker_);
    ownFontButton_ = new QPushButton(QStringLiteral("Your own font…"));
    connect(ownFontButton_, &QPushButton::clicked, this, &AppearanceSettingsView::chooseFontFile);
    labelled(type->contentLayout(), QStringLiteral("Your own font"))->addWidget(ownFontButton_);
    ownFontLine_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    type->contentLayout()->addWidget(ownFontLine_);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(9, 32);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setMinimumWidth(120);
    slider_->setAccessibleName(QStringLiteral("Editor font size"));
    connect(slider_, &QSlider::valueChanged, this, [&prefs](int value) {
        // Compares whole points, so a stored 12.5, shown as 12, is not overwritten with 12 when
        // the slider merely reports the position it already has.
        if (int(prefs.fontSize()) != value) prefs.setFontSize(value);
    });
    sizeLabel_ = new KitLabel(QString(), VantelStyle::TextStyle::body, VantelTheme::Token::ink);
    QFont digits = sizeLabel_->font();
    digits.setStyleHint(QFont::Monospace);
    sizeLabel_->setFont(digits);
    // A fixed width stops the slider beside it from changing length when the text goes from "9 pt"
    // to "10 pt".
    sizeLabel_->setFixedWidth(44);
    sizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizeLabel_->setWordWrap(false);
    auto* sizeRow = labelled(type->contentLayout(), QStringLiteral("Size"));
    sizeRow->addWidget(slider_, 1);
    sizeRow->addWidget(sizeLabel_);
    // The labels must stay in the order of allCases for EditorDensity, because caseAt() and
    // indexOf() translate by position alone. The same holds for the appearance and window size
    // pickers below.
    spacingPicker_ = new SettingsSegmented(
        QStringLiteral("Spacing"),
        {QStringLiteral("Compact"), QStringLiteral("Relaxed"), QStringLiteral("Spacious")}, 1);
    connect(spacingPicker_, &SettingsSegmented::chosen, this,
            [&prefs](int index) { prefs.setDensity(caseAt<EditorDensity>(index)); });
    labelled(type->contentLayout(), QStringLiteral("Spacing"))->addWidget(spacingPicker_);
    column->addWidget(type);

    // Advanced.
    auto* advancedCard = static_cast<VantelCard*>(section(this));
    advancedButton_ = new DisclosureButton(QStringLiteral("Advanced"));
    advancedButton_->setAccessibleName(QStringLiteral("Advanced"));
    advancedCard->contentLayout()->addWidget(advancedButton_, 0, Qt::AlignLeft);
    advanced_ = new QWidget(advancedCard);
    auto* advancedLayout = new QVBoxLayout(advanced_);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->setSpacing(10);
    modePicker_ =
        new SettingsSegmented(QStringLiteral("App appearance"),
                              {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}, 0);
    modePicker_->setAccessibleDescription(
        QStringLiteral("Follow System, Light or Dark for menus, dialogs and window chrome"));
    connect(modePicker_, &SettingsSegmented::chosen, this,
            [&prefs](int index) { prefs.setMode(caseAt<AppearanceMode>(index)); });
    labelled(advancedLayout, QStringLiteral("App appearance"))->addWidget(modePicker_);
    systemNote_ =
        new KitLabel(QStringLiteral("The System design follows the system's text and background colors."),
                     VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    advancedLayout->addWidget(systemNote_);
    // The order of these rows is shared with the array of current colors below and the one in
    // sync(), which also treats index 3 as the highlight. Reordering one means reordering all
    // three.
    const std::array<std::tuple<const char*, const char*, void (PreferencesStore::*)(HexColor)>, 4> colors{{
        {"Background", "Editor background color", &PreferencesStore::setBackground},
        {"Text", "Editor text color", &PreferencesStore::setText},
        {"Accent", "Accent color", &PreferencesStore::setAccent},
        {"Highlight", "Highlight color", &PreferencesStore::setHighlight},
    }};
    const HexColor current[4] = {prefs.background(), prefs.text(), prefs.accent(), prefs.highlight()};
    for (int i = 0; i < 4; ++i) {
        const auto& [title, name, setter] = colors[std::size_t(i)];
        // Copies the member pointer, so the callback stays valid after the local table is gone.
        auto set = [&prefs, setter](HexColor color) { (prefs.*setter)(color); };
        colorRows_[i] = new ColorRow(QString::fromLatin1(title), QString::fromLatin1(name), current[i], set,
                                     services_.chooser, advanced_);
        advancedLayout->addWidget(colorRows_[i]);
    }
    windowSizePicker_ = new SettingsSegmented(
        QStringLiteral("Window size"),
        {QStringLiteral("Compact"), QStringLiteral("Comfortable"), QStringLiteral("Large")}, 1);
    connect(windowSizePicker_, &SettingsSegmented::chosen, this, [this, &prefs](int index) {
        prefs.setWindowSize(caseAt<WindowSizePreset>(index));
        // The store only records the size; resizing the window is a separate, optional service. It
        // is called after the setter so that it gets the value the store now holds.
        if (services_.resizeNoteWindow) services_.resizeNoteWindow(prefs.windowSize());
    });
    labelled(advancedLayout, QStringLiteral("Window size"))->addWidget(windowSizePicker_);
    advancedLayout->addWidget(new KitLabel(QStringLiteral("Picking a size resizes the note window once."),
                                           VantelStyle::TextStyle::callout,
                                           VantelTheme::Token::inkSecondary));
    advanced_->setVisible(false);
    connect(advancedButton_, &QToolButton::toggled, this, [this](bool open) { advanced_->setVisible(open); });
    advancedCard->contentLayout()->addWidget(advanced_);
    column->addWidget(advancedCard);

    // Restore.
    auto* restoreRow = new QHBoxLayout;
    restore_ = new QPushButton(QStringLiteral("Restore Defaults…"));
    connect(restore_, &QPushButton::clicked, this, &AppearanceSettingsView::restoreDefaults);
    restoreRow->addWidget(restore_);
    restoreRow->addStretch(1);
    auto* never = new KitLabel(QStringLiteral("Your notes are never changed."),
                               VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    never->setWordWrap(false);
    restoreRow->addWidget(never);
    column->addLayout(restoreRow);

    // The signal's key is not used: any change refreshes the whole page, since one setting can
    // affect several controls, as the preset does with the notes and color rows.
    connect(&prefs, &PreferencesStore::changed, this, &AppearanceSettingsView::sync);
    // Has to come last, because sync() uses the controls created above without checking them for
    // null.
    sync();
}

// Copies state one way, from the store and fontError_ to the controls. It can run repeatedly, and
// runs inside a setter whenever that setter emits changed.
void AppearanceSettingsView::sync() {
    const PreferencesStore& prefs = *services_.preferences;
    MarkdownEditor::Values values;
    values.text = previewText();
    values.style = EditorStyle::from(prefs);
    values.isEditable = false;
    preview_->update(values);

    const auto showNote = [](KitLabel* label, const std::optional<Note>& note) {
        // Hiding the row instead of the label takes the icon away with the text.
        QWidget* row = label->parentWidget();
        row->setVisible(note.has_value());
        if (!note) return;
        label->setText(note->text);
        const QColor ink = note->ink == Note::Ink::error
                               ? VantelStyle::error()
                               : KitEnvironment::color(label, VantelTheme::Token::attentionInk);
        label->setFixedColor(ink);
        // The row's direct labels are the icon and the text itself, so the text is skipped. The
        // pixmap is drawn at the label's pixel ratio to stay sharp on scaled displays.
        for (QLabel* icon : row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (icon != label)
                icon->setPixmap(SymbolIcon::pixmap(icon->objectName(), 14, ink, label->devicePixelRatioF()));
    };
    showNote(textNote_, textContrastNote(prefs.textContrast()));
    showNote(accentNote_, accentContrastNote(prefs.accentContrast()));

    fontChoices_ = SettingsChoices::fontStyles(prefs.ownFontName());
    QStringList fontLabels;
    // Stays -1, meaning no selection, if the stored style is not among the offered ones.
    int fontIndex = -1;
    for (std::size_t i = 0; i < fontChoices_.size(); ++i) {
        fontLabels << styleLabel(fontChoices_[i]);
        if (fontChoices_[i] == prefs.fontStyle()) fontIndex = int(i);
    }
    fontPicker_->setOptions(fontLabels, fontIndex);

    // A failed install takes precedence over the notice from resolving the stored font, and the
    // line is hidden when there is neither.
    std::optional<QString> line = fontError_;
    if (!line && prefs.fontStyle() == FontStyle::own && prefs.ownFontName())
        line = OwnFont::resolve(FontStyle::own, prefs.ownFontName()).notice;
    ownFontLine_->setText(line.value_or(QString()));
    ownFontLine_->setVisible(line.has_value());

    {
        // Moving the slider from code would otherwise emit valueChanged and run the handler that
        // writes the font size.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(prefs.fontSize()));
    }
    slider_->setAccessibleDescription(QString::number(int(prefs.fontSize())) + QStringLiteral(" points"));
    sizeLabel_->setText(sizeText(prefs.fontSize()));
    spacingPicker_->setCurrent(indexOf(prefs.density()));
    modePicker_->setCurrent(indexOf(prefs.mode()));
    windowSizePicker_->setCurrent(indexOf(prefs.windowSize()));

    const bool systemDesign = prefs.preset() == DesignPreset::system;
    systemNote_->setVisible(systemDesign);
    const HexColor current[4] = {prefs.background(), prefs.text(), prefs.accent(), prefs.highlight()};
    for (int i = 0; i < 4; ++i) {
        colorRows_[i]->setColor(current[i]);
        // The System design hides all four rows. Of the others, only the custom design shows the
        // highlight row: under the vantel preset, rows 0 to 2 are visible and row 3 is not.
        colorRows_[i]->setVisible(!systemDesign && (i < 3 || prefs.preset() == DesignPreset::custom));
    }
}

void AppearanceSettingsView::chooseFontFile() {
    PreferencesStore& prefs = *services_.preferences;
    if (!services_.chooser) return;
    const std::optional<QString> file = services_.chooser->fontFile(window(), fontFileMessage);
    // Without a chosen file nothing changes, and an earlier failure message stays in place.
    if (!file) return;
    try {
        const QString family = OwnFont::install(*file, services_.fontsFolder);
        // Cleared before the setters run, because each may trigger sync() through changed and
        // would show the old failure again.
        fontError_.reset();
        // The name goes in before the style, so that no observer sees the own style selected while
        // its new family is still missing.
        prefs.setOwnFontName(family);
        prefs.setFontStyle(FontStyle::own);
    } catch (const std::exception&) {
        // When install throws, neither setter has run, so the message names the font that is still
        // in effect.
        fontError_ = fontFailure(QFileInfo(*file).fileName(), prefs.fontStyle(), prefs.ownFontName());
    }
    // Needed even though changed already leads here: a failure alters no setting, and choosing the
    // same font again may not either, so no signal would update the message line.
    sync();
}

void AppearanceSettingsView::restoreDefaults() {
    if (!services_.chooser ||
        !services_.chooser->confirm(window(), QStringLiteral("Restore the default appearance?"), QString(),
                                    QStringLiteral("Restore Defaults")))
        return;
    // The controls refresh through changed, but the note window does not, so its resize is
    // requested separately once the default size is back in the store.
    services_.preferences->resetAppearance();
    if (services_.resizeNoteWindow) services_.resizeNoteWindow(services_.preferences->windowSize());
}

}  // namespace vantel
