/*
 * Runs the recording of a new letter for a command, from startRecording() to record() or cancel().
 * record() puts the letter to ShortcutRules and either stores it or leaves a message; for a letter
 * held by another command it also keeps a pair that swap() can exchange. Letters are read and
 * written through the functions in access_, each of which may be empty.
 */
#include "App/Automation/HotKeys/ShortcutEditor.h"

#include "Mail/ChosenMailClient.h"

namespace vantel {

ShortcutEditor::ShortcutEditor(Access access, ShortcutRules::Tables tables, QObject* parent)
    : QObject(parent), access_(std::move(access)), tables_(std::move(tables)) {}

void ShortcutEditor::startRecording(VantelCommand command) {
    // Choosing another command while recording emits changed() alone, because the recording state
    // stays on.
    const bool wasIdle = !recording_;
    recording_ = command;
    message_.reset();
    swapPair_.reset();
    Q_EMIT changed();
    if (wasIdle) Q_EMIT recordingChanged();
    if (access_.announce)
        access_.announce(QStringLiteral("Press Control, Alt and a letter for ") +
                         VantelCommands::title(command) + QStringLiteral(". Escape cancels."));
}

void ShortcutEditor::record(const QString& letter) {
    if (!recording_) return;
    const QString upper = letter.toUpper();
    // An empty letter leaves the recording running; a longer text counts by its first character.
    if (upper.isEmpty()) return;
    const QChar chosen = upper[0];
    const QString shown(chosen);
    const VantelCommand command = *recording_;
    // Recording ends whatever the verdict, so after a rejected letter startRecording() is needed
    // again.
    recording_.reset();
    swapPair_.reset();
    ShortcutLetters letters = access_.get ? access_.get() : ShortcutLetters{};
    const ShortcutCheck verdict = ShortcutRules::check(chosen, command, letters, tables_);
    switch (verdict.which) {
        case ShortcutCheck::Case::reserved:
            message_ = QStringLiteral("Ctrl+Alt+") + shown + QStringLiteral(" belongs to the desktop (") +
                       verdict.function + QStringLiteral("). Pick another letter.");
            break;
        case ShortcutCheck::Case::taken:
            message_ = QStringLiteral("Ctrl+Alt+") + shown + QStringLiteral(" is already ") +
                       VantelCommands::title(verdict.holder) + QStringLiteral(".");
            // Nothing is stored yet; the pair waits for swap() and is dropped when a new recording
            // starts.
            swapPair_ = std::pair(command, verdict.holder);
            break;
        case ShortcutCheck::Case::mail:
            // The mail program's claim only brings a warning; the letter is stored as for a free
            // one.
            VantelCommands::setLetter(letters, command, shown);
            if (access_.set) access_.set(letters);
            message_ = QStringLiteral("%1 also uses Ctrl+Alt+").arg(ChosenMailClient::name()) + shown +
                       QStringLiteral(" (") + verdict.mailItem +
                       QStringLiteral("). Vantel's will win while it's running.");
            break;
        case ShortcutCheck::Case::free:
            VantelCommands::setLetter(letters, command, shown);
            if (access_.set) access_.set(letters);
            message_.reset();
            break;
    }
    Q_EMIT changed();
    // Sent after the letters are stored, so a listener that resumes the hot keys here can read the
    // new ones.
    Q_EMIT recordingChanged();
    if (access_.announce)
        access_.announce(message_.value_or(VantelCommands::title(command) +
                                           QStringLiteral(" is now Control Alt ") + shown +
                                           QStringLiteral(".")));
}

void ShortcutEditor::cancel() {
    if (!recording_) return;
    recording_.reset();
    Q_EMIT changed();
    Q_EMIT recordingChanged();
}

void ShortcutEditor::swap() {
    if (!swapPair_) return;
    // Reads the letters afresh, so changes made since the verdict are not overwritten with old
    // values.
    ShortcutLetters letters = access_.get ? access_.get() : ShortcutLetters{};
    ShortcutRules::swap(swapPair_->first, swapPair_->second, letters);
    if (access_.set) access_.set(letters);
    swapPair_.reset();
    message_.reset();
    Q_EMIT changed();
    if (access_.announce) access_.announce(QStringLiteral("Swapped."));
}

}  // namespace vantel
