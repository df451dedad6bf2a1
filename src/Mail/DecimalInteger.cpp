/*
 * Reads an optional sign and then digit by digit, giving up at the first other character or at the
 * step that would leave the 64-bit range.
 */
#include "Mail/DecimalInteger.h"

#include <limits>

namespace vantel {

std::optional<long long> parseDecimalInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // Empty text or a lone sign has no digits.
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the 64-bit minimum is reachable.
    long long value = 0;
    constexpr long long minimum = std::numeric_limits<long long>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580
        // a digit 8 still fits, reaching the minimum exactly; a 9 does not.
        if (value < (minimum + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart.
        if (value == minimum) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace vantel
