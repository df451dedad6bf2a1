// The two sheets of the Teams page that show a secret once: an invite code to pass on
// (to an invited person, or to one's own other computer) and a new team's recovery key.
// Both show the text selectable in a monospaced box and copy it marked as a secret, so
// clipboard managers leave it out of their history. Main thread only.
#pragma once

#include "Teams/Model/TeamsModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace vantel {

class Announcer;
class VantelSheet;

namespace TeamsSheets {

inline constexpr int width = 440;
inline constexpr const char* passwordManagerHint = "x-kde-passwordManagerHint";

// Plain text with the clipboard managers' secret hint; the caller owns it.
QMimeData* secretText(const QString& text);
// Clears the clipboard, then puts `text` on it as a secret.
void copySecret(const QString& text);

// Whether the pair is this account's own code (its address is the session's).
bool isOwnCode(const std::optional<TeamsModel::InviteCode>& pair, const std::optional<QString>& sessionEmail);
QString inviteCodeTitle(const std::optional<TeamsModel::InviteCode>& pair,
                        const std::optional<QString>& sessionEmail);
QString inviteCodeExplanation(bool ownCode);

// `done` runs on "Done" (the presenter also runs it when the sheet closes otherwise).
VantelSheet* inviteCodeSheet(const std::optional<TeamsModel::InviteCode>& pair,
                             const std::optional<QString>& sessionEmail, std::function<void()> done,
                             Announcer& announcer);
VantelSheet* recoverySheet(const std::optional<QString>& key, std::function<void()> saved,
                           Announcer& announcer);

}  // namespace TeamsSheets

}  // namespace vantel
