// How a stored email reference recognises its email: the identity_method column.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

enum class IdentityMethod { rfcMessageID, compositeFingerprint };

QString rawValue(IdentityMethod method);
std::optional<IdentityMethod> identityMethodFromRaw(const QString& raw);

}  // namespace vantel
