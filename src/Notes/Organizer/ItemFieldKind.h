// The kind of a tracker's custom field and the stored form of a value of that kind.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

enum class ItemFieldKind { text, amount, date, person };

QString rawValue(ItemFieldKind kind);
std::optional<ItemFieldKind> itemFieldKindFromRaw(const QString& raw);  // nothing for any other text

// The stored form of a typed value, or nothing when it does not fit the kind. White space
// is collapsed first; the result holds 1 to 200 characters (and scalars, as the schema
// counts). Amounts are exact decimals rounded half away from zero to two places, written
// without grouping; dates are real days "yyyy-MM-dd"; a person has no at sign.
std::optional<QString> normalized(ItemFieldKind kind, const QString& value);

}  // namespace vantel
