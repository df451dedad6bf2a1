// The passphrase guidance the export sheet shows under its fields.
#pragma once

#include "Backup/SecretBytes.h"

#include <QString>

namespace vantel::EncryptionWording {

inline const QString& lengthGuidance() {
    static const QString text =
        QStringLiteral("Use at least ") + QString::number(BackupPassphrasePolicy::minimumLength) +
        QStringLiteral(
            " characters. Longer is better. Several unrelated words are easier to remember and harder "
            "to guess than a short word with symbols. Vantel cannot check how guessable your "
            "passphrase is.");
    return text;
}

}  // namespace vantel::EncryptionWording
