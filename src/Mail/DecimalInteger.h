// Decimal integers as the mail readers write them: an optional sign, then ASCII
// digits only, nothing else (no blanks, no exponent), within the 64-bit range.
#pragma once

#include <QStringView>

#include <optional>

namespace vantel {

std::optional<long long> parseDecimalInteger(QStringView text);

}  // namespace vantel
