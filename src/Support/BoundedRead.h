// Reading a file the user chose without trusting what it is: opened without blocking, so
// a FIFO or a device never holds the application; only a regular file is read, and never
// more than one byte past the limit, which also catches a file that grew meanwhile.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantel {

// The file's bytes, or nothing when it cannot be opened, is not a regular file, holds
// more than `limit` bytes or belongs to the open notes database (never opened then).
std::optional<QByteArray> readRegularFile(const QString& path, qsizetype limit);

// The same, decoded as UTF-8; nothing when the bytes are not valid UTF-8.
std::optional<QString> readUtf8File(const QString& path, qsizetype limit);

}  // namespace vantel
