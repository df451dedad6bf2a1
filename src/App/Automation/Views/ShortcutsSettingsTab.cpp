/*
 * Shows a row for each command with its current letter and records a new one when the row is
 * clicked. The ShortcutEditor holds the recording state and writes the preferences; its signals
 * and those of the preferences and the hot keys lead to refresh, which redraws everything from
 * their current state. While the tab is visible an application-wide event filter passes key
 * presses to the editor, and while it records, the global hot keys are suspended. Hiding or
 * destroying the tab undoes both.
 */
#include "App/Automation/Views/ShortcutsSettingsTab.h"

#include "Appearance/Announcements/Announcer.h"
#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/KitEnvironment.h"
#include "Appearance/Views/KitLabel.h"
#include "Appearance/Views/VantelStyle.h"
#include "Setup/Views/KeyCap.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantel {

namespace {

KeyCap::Look capLook(const QWidget* widget, bool accent) {
    KeyCap::Look look;
    look.fill = accent ? KitEnvironment::color(widget, VantelTheme::Token::accent, 0.22)
                       : VantelStyle::chipFill(KitEnvironment::appearance(widget));
    look.foreground = KitEnvironment::color(widget, VantelTheme::Token::ink);
    look.minSize = 26;
    return look;
}

}  // namespace

ShortcutsSettingsTab::ShortcutsSettingsTab(PreferencesStore& preferences, GlobalHotKeys* hotKeys,
                                           Announcer& announcer, QWidget* parent)
    : QWidget(parent), preferences_(preferences), hotKeys_(hotKeys) {
    // The editor reads and writes the letters through these functions and keeps no copy in the
    // tab. The announcer is captured by reference and must outlive the tab.
    editor_ = std::make_unique<ShortcutEditor>(
        ShortcutEditor::Access{[this] { return preferences_.shortcuts(); },
                               [this](const ShortcutLetters& letters) { preferences_.setShortcuts(letters); },
                               [&announcer](const QString& text) { announcer.post(text); }});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (VantelCommand command : VantelCommands::allCases) {
        auto* line = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new KitLabel(VantelCommands::title(command), VantelStyle::TextStyle::body,
                                      VantelTheme::Token::ink));
        texts->addWidget(new KitLabel(VantelCommands::subtitle(command), VantelStyle::TextStyle::callout,
                                      VantelTheme::Token::inkSecondary));
        line->addLayout(texts, 1);
        // Holds plain pointers; the widgets belong to their Qt parents, so copying the row into
        // the map below is harmless.
        Row row;
        row.button = new QPushButton;
        row.button->setFlat(true);
        auto* caps = new QHBoxLayout(row.button);
        caps->setContentsMargins(2, 2, 2, 2);
        caps->setSpacing(4);
        caps->addWidget(new KeyCap(QStringLiteral("Ctrl"), capLook(this, false)), 0, Qt::AlignVCenter);
        caps->addWidget(new KeyCap(QStringLiteral("Alt"), capLook(this, false)), 0, Qt::AlignVCenter);
        row.letter = new KeyCap(QString(), capLook(this, true));
        caps->addWidget(row.letter, 0, Qt::AlignVCenter);
        // A push button sizes itself by its own text and icon and takes no account of a layout
        // inside it, so without this the caps could be cut off.
        row.button->setMinimumSize(caps->sizeHint());
        connect(row.button, &QPushButton::clicked, this,
                [this, command] { editor_->startRecording(command); });
        line->addWidget(row.button, 0, Qt::AlignRight | Qt::AlignVCenter);
        column->addLayout(line);
        row.failure =
            new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
        column->addWidget(row.failure);
        rows_[command] = row;
    }
    unavailable_ =
        new KitLabel(unavailableLine, VantelStyle::TextStyle::callout, VantelTheme::Token::attentionInk);
    unavailable_->setWordWrap(true);
    column->addWidget(unavailable_);
    messageBox_ = new QWidget;
    auto* messageLine = new QHBoxLayout(messageBox_);
    messageLine->setContentsMargins(0, 8, 0, 0);
    message_ = new KitLabel(QString(), VantelStyle::TextStyle::callout, VantelTheme::Token::inkSecondary);
    message_->setWordWrap(true);
    messageLine->addWidget(message_, 1, Qt::AlignTop);
    swap_ = new QPushButton(QStringLiteral("Swap them"));
    connect(swap_, &QPushButton::clicked, this, [this] { editor_->swap(); });
    messageLine->addWidget(swap_, 0, Qt::AlignTop);
    column->addWidget(messageBox_);

    connect(editor_.get(), &ShortcutEditor::changed, this, &ShortcutsSettingsTab::refresh);
    connect(editor_.get(), &ShortcutEditor::recordingChanged, this, &ShortcutsSettingsTab::recordingChanged);
    // Other preferences do not affect this page. A letter changed elsewhere shows up here in the
    // same way as one recorded on the page.
    connect(&preferences_, &PreferencesStore::changed, this, [this](PreferenceKey key) {
        if (key == PreferenceKey::shortcutLetters) refresh();
    });
    if (hotKeys_) connect(hotKeys_, &GlobalHotKeys::changed, this, &ShortcutsSettingsTab::refresh);
    refresh();
}

ShortcutsSettingsTab::~ShortcutsSettingsTab() {
    // Key events are cut off first, then recording ends while the widgets still exist. Cancelling
    // normally resumes the hot keys through recordingChanged; the last call does nothing in that
    // case.
    stopCapture();
    editor_->cancel();
    resumeIfSuspendedHere();
}

QString ShortcutsSettingsTab::capText(VantelCommand command) const {
    return rows_.at(command).letter->glyph();
}

std::optional<QChar> ShortcutsSettingsTab::letterOf(quint32 nativeScanCode, Qt::KeyboardModifiers modifiers) {
    // Shift, the keypad flag and the group switch are ignored, so Ctrl+Alt+Shift+K counts as
    // Ctrl+Alt+K. Any other extra modifier, such as Meta, makes the press invalid.
    const Qt::KeyboardModifiers held =
        modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (held != (Qt::ControlModifier | Qt::AltModifier)) return std::nullopt;
    return GlobalHotKeys::letter(nativeScanCode);
}

void ShortcutsSettingsTab::refresh() {
    const ShortcutLetters letters = preferences_.shortcuts();
    // Without a hot-key centre the page acts as if the keys were grabbed, so no status line
    // appears.
    const HotKeyReach reach = hotKeys_ ? hotKeys_->registrar().reach() : HotKeyReach::grabbed;
    const bool available = reach != HotKeyReach::none;
    for (auto& [command, row] : rows_) {
        const QString letter = VantelCommands::letter(letters, command).toUpper();
        // False for every row while idle, because an empty optional equals no command.
        const bool recording = editor_->recording() == command;
        // Only the cap shows the question mark; the accessible name keeps the stored letter, so a
        // screen reader can still tell what is being replaced.
        row.letter->setGlyph(recording ? QStringLiteral("?") : letter);
        row.button->setAccessibleName(VantelCommands::title(command) + QStringLiteral(": Control Alt ") +
                                      letter);
        row.button->setAccessibleDescription(
            recording ? QStringLiteral("Press Control, Alt and a letter. Escape cancels.")
                      : QStringLiteral("Click to change"));
        row.button->setToolTip(row.button->accessibleDescription());
        // When no hot key can work at all, the line below the rows says so once, and the rows do
        // not repeat it.
        const bool failed = available && hotKeys_ &&
                            std::find(hotKeys_->failed().begin(), hotKeys_->failed().end(), command) !=
                                hotKeys_->failed().end();
        row.failure->setText(failed ? QStringLiteral("Ctrl+Alt+") + letter +
                                          QStringLiteral(" is used by another app.")
                                    : QString());
        row.failure->setVisible(failed);
    }
    switch (reach) {
        // The text may stay as it is, since the line is hidden in this case.
        case HotKeyReach::grabbed:
            break;
        case HotKeyReach::desktopAsked:
            unavailable_->setText(askingLine);
            break;
        case HotKeyReach::desktopRegistered:
            unavailable_->setText(registeredLine);
            break;
        case HotKeyReach::desktopRefused:
            unavailable_->setText(refusedLine);
            break;
        case HotKeyReach::none:
            unavailable_->setText(unavailableLine);
            break;
    }
    unavailable_->setVisible(reach != HotKeyReach::grabbed);
    message_->setText(editor_->message().value_or(QString()));
    swap_->setVisible(editor_->swapPair().has_value());
    // Hides the swap button too, as it sits inside this box.
    messageBox_->setVisible(editor_->message().has_value());
}

void ShortcutsSettingsTab::recordingChanged() {
    if (!hotKeys_) return;
    if (!editor_->recording()) {
        resumeIfSuspendedHere();
        return;
    }
    // A centre suspended by someone else is left to them.
    if (!hotKeys_->isSuspended()) {
        // Keeps the application's own hot keys from acting on the letters pressed during
        // recording. The flag remembers that this tab must resume them.
        hotKeys_->suspend();
        suspendedHere_ = true;
    }
}

void ShortcutsSettingsTab::resumeIfSuspendedHere() {
    if (!suspendedHere_) return;
    // Cleared before resuming, so that a nested call finds nothing left to do. The letters are
    // read now, so the hot keys come back with what is stored at this moment.
    suspendedHere_ = false;
    if (hotKeys_) hotKeys_->resume(preferences_.shortcuts());
}

bool ShortcutsSettingsTab::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application, the filter sees the events of every object in it, so it lets
    // all of them through unless a recording is running.
    const bool press = event->type() == QEvent::KeyPress;
    if ((!press && event->type() != QEvent::ShortcutOverride) || !editor_->recording())
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A menu shortcut on the same keys must not take the press first.
    if (!press) {
        if (key->key() != Qt::Key_Escape && !letterOf(key->nativeScanCode(), key->modifiers()))
            return QWidget::eventFilter(watched, event);
        // Accepting the override makes Qt deliver the same keys as an ordinary press: Ctrl+Alt+K
        // passes here first, then returns as a KeyPress and is recorded below.
        event->accept();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        editor_->cancel();
        return true;
    }
    if (const auto letter = letterOf(key->nativeScanCode(), key->modifiers())) {
        editor_->record(QString(*letter));
        return true;
    }
    // Any other key goes to its usual receiver and recording continues, so pressing Ctrl alone on
    // the way to a combination does no harm.
    return QWidget::eventFilter(watched, event);
}

void ShortcutsSettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can arrive repeatedly, for instance when the window is restored; the flag keeps
    // installing and removing the filter in pairs.
    if (!capturing_) {
        qApp->installEventFilter(this);
        capturing_ = true;
    }
}

void ShortcutsSettingsTab::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A recording must not outlast the visible page: without the filter nothing could finish it,
    // and the hot keys would stay suspended.
    stopCapture();
    editor_->cancel();
    resumeIfSuspendedHere();
}

void ShortcutsSettingsTab::stopCapture() {
    if (!capturing_) return;
    qApp->removeEventFilter(this);
    capturing_ = false;
}

}  // namespace vantel
