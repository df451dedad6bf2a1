/*
 * Turns an identity method into its column text and back; the reverse lookup tries the forward
 * mapping, so both directions share one spelling.
 */
#include "Notes/IdentityMethod.h"

namespace vantel {

QString rawValue(IdentityMethod method) {
    switch (method) {
        case IdentityMethod::rfcMessageID:
            return QStringLiteral("rfc_message_id");
        case IdentityMethod::compositeFingerprint:
            return QStringLiteral("composite_fingerprint");
    }
    // Reached only by a value outside the enum.
    return {};
}

std::optional<IdentityMethod> identityMethodFromRaw(const QString& raw) {
    for (IdentityMethod method : {IdentityMethod::rfcMessageID, IdentityMethod::compositeFingerprint})
        if (rawValue(method) == raw) return method;
    return std::nullopt;
}

}  // namespace vantel
