// The digest stored in dataSha256: SHA-256 over a canonical byte stream of the payload
// that ignores JSON spacing, key order and number form, so a re-encoded file keeps it.
#pragma once

#include "Backup/BackupDocument.h"
#include "Backup/BackupStoredPayload.h"

#include <string>

namespace vantel {

class BackupChecksum {
public:
    // 64 lower-case hexadecimal characters.
    static std::string hex(const BackupDocument::Payload& payload);
    // The same of a payload left in the store, which it reads once.
    static std::string hex(const StoredPayload& payload);
};

}  // namespace vantel
