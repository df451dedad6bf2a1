// The strict decode of a backup document, straight from the JSON text into the records
// by a SAX pass, and the lenient header read before it.
#pragma once

#include "Backup/BackupDocument.h"

#include <QByteArray>

#include <optional>
#include <streambuf>
#include <string>

namespace vantel {

struct BackupHeader {
    enum class Checksum { text, absent, unusable };
    std::optional<std::string> format;
    std::optional<std::int64_t> schemaVersion;
    Checksum checksum = Checksum::absent;
    std::string checksumText;
};

// Nothing when the bytes are not JSON or their top level is not an object. A member of
// the wrong type reads as missing (format, schemaVersion) or unusable (dataSha256).
std::optional<BackupHeader> decodeBackupHeader(const QByteArray& bytes);

// The whole document; nothing when a required member is missing or null, a value has
// the wrong type (a fraction or exponent where an integer belongs, an integer outside
// int64), or objects and arrays nest deeper than 32. Unknown keys are skipped.
std::optional<BackupDocument> decodeBackupDocument(const QByteArray& bytes);

// Both of the above from one pass over the bytes, each exactly as its own call gives it.
struct DecodedBackup {
    std::optional<BackupHeader> header;
    std::optional<BackupDocument> document;
};
DecodedBackup decodeBackup(const QByteArray& bytes);
// The same from a text read as it is parsed, so that the whole text is never held: the
// stream is read up to where the parse ends, which is the end when it succeeds.
DecodedBackup decodeBackup(std::streambuf& text);

}  // namespace vantel
