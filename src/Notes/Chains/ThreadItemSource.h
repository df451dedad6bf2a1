// How an email joined its company thread: filed by the recorder, or moved by the user.
#pragma once

#include <QString>

namespace vantel {

enum class ThreadItemSource { automatic, manual };

// "auto" and "manual"; any other text reads as automatic.
inline QString rawValue(ThreadItemSource source) {
    return source == ThreadItemSource::manual ? QStringLiteral("manual") : QStringLiteral("auto");
}
inline ThreadItemSource threadItemSourceFromRaw(const QString& raw) {
    return raw == QLatin1String("manual") ? ThreadItemSource::manual : ThreadItemSource::automatic;
}

}  // namespace vantel
