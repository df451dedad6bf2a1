// The digest stored in dataSha256: SHA-256 over a canonical byte stream of the payload
// that ignores JSON spacing, key order and number form, so a re-encoded file keeps it.
#pragma once

#include "Backup/BackupDocument.h"

#include <string>

namespace vantel {

class BackupChecksum {
public:
    // 64 lower-case hexadecimal characters.
    static std::string hex(const BackupDocument::Payload& payload);
};

}  // namespace vantel
