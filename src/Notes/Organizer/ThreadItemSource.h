// How an email joined its company thread: filed by the recorder, or moved by the user.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

enum class ThreadItemSource { automatic, manual };

// "auto" and "manual"; any other text reads as automatic.
inline QString rawValue(ThreadItemSource source) {
    return source == ThreadItemSource::manual ? QStringLiteral("manual") : QStringLiteral("auto");
}
inline ThreadItemSource threadItemSourceFromRaw(const QString& raw) {
    return raw == QLatin1String("manual") ? ThreadItemSource::manual : ThreadItemSource::automatic;
}

// Exactly "auto" or "manual" (no trimming, case-sensitive); any other text is no source.
inline std::optional<ThreadItemSource> threadItemSource(const QString& text) {
    if (text == QLatin1String("auto")) return ThreadItemSource::automatic;
    if (text == QLatin1String("manual")) return ThreadItemSource::manual;
    return std::nullopt;
}

}  // namespace vantel
