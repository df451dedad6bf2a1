// Record ids: random UUIDs as upper-case text without braces.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <optional>

namespace vantel {

QString newUUIDString();
QString uuidString(const QUuid& uuid);                    // upper-case, no braces
std::optional<QUuid> parseUUID(const QString& text);      // either letter case; nothing if not a UUID
std::optional<QUuid> parseUUIDUtf8(QByteArrayView utf8);  // the same, from the text's UTF-8 bytes

}  // namespace vantel
