// The reader setting the diagnostics name. Both read the chosen client the same way, in
// typed readings.
#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace vantel {

enum class MailBackend { appleScript, pidHelper };

// Reads one string preference; the preferences store is plugged in here later.
using StringDefaultReader = std::function<std::optional<QString>(const QString& key)>;

// "TOBRENZ_BACKEND" in the environment wins over the "MailBackend" default; only the
// exact text "applescript" chooses the AppleScript backend.
MailBackend selectedMailBackend(const QMap<QString, QString>& environment,
                                const StringDefaultReader& defaults);

// The process environment as selectedMailBackend() takes it.
QMap<QString, QString> processEnvironment();

}  // namespace vantel
