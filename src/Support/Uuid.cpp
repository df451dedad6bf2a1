#include "Support/Uuid.h"

#include <QRegularExpression>

namespace vantel {

QString uuidString(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QString newUUIDString() { return uuidString(QUuid::createUuid()); }

std::optional<QUuid> parseUUID(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // Exact length too: '$' would also match before a final line feed.
    if (text.size() != 36 || !form.match(text).hasMatch()) return std::nullopt;
    return QUuid::fromString(text);
}

}  // namespace vantel
