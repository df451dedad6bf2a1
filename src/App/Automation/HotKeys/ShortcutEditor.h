// Records a new letter for one command on the keyboard-shortcut page: refuses the
// desktop's letters and other commands' letters (offering to swap with the holder),
// stores any other letter at once and says what happened, aloud as well.
//
// Main thread only. Idle while recording() is empty; startRecording moves it to recording
// a command, record() or cancel() back to idle.
#pragma once

#include "App/Automation/HotKeys/ShortcutRules.h"

#include <QObject>

#include <functional>
#include <optional>
#include <utility>

namespace vantel {

class ShortcutEditor final : public QObject {
    Q_OBJECT
public:
    struct Access {
        std::function<ShortcutLetters()> get;
        std::function<void(const ShortcutLetters&)> set;
        std::function<void(const QString&)> announce;
    };

    explicit ShortcutEditor(Access access, ShortcutRules::Tables tables = ShortcutRules::desktop(),
                            QObject* parent = nullptr);

    const std::optional<VantelCommand>& recording() const { return recording_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<std::pair<VantelCommand, VantelCommand>>& swapPair() const { return swapPair_; }

    void startRecording(VantelCommand command);
    // Ends recording with the first character of `letter`, upper-cased; nothing while idle
    // or for an empty string.
    void record(const QString& letter);
    // Ends recording and changes nothing else.
    void cancel();
    void swap();

Q_SIGNALS:
    void changed();
    // Only when recording starts or ends.
    void recordingChanged();

private:
    Access access_;
    ShortcutRules::Tables tables_;
    std::optional<VantelCommand> recording_;
    std::optional<QString> message_;
    std::optional<std::pair<VantelCommand, VantelCommand>> swapPair_;
};

}  // namespace vantel
