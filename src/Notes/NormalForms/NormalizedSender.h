// A sender reduced to what the system keeps of it: the SHA-256 key of the
// normalized address (the address itself is never stored) and the sender's domain.
#pragma once

#include <QString>

namespace vantel {

struct NormalizedSender {
    QString senderKey;  // 64 lower-case hexadecimal digits
    QString domain;     // lower-case, composed, without one trailing "."; never empty

    bool operator==(const NormalizedSender&) const = default;
};

}  // namespace vantel
