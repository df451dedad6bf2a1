// Bridges between QString and ICU's UnicodeString. Both are UTF-16, so an alias
// reads the QString's buffer without copying; it must not outlive that QString.
#pragma once

#include <QString>

#include <unicode/unistr.h>

namespace vantel {

inline icu::UnicodeString icuAlias(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace vantel
