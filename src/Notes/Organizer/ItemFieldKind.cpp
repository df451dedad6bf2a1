/*
 * Checks a typed value against the kind of its field and rewrites it to the form that is stored.
 * normalized collapses white space and applies the length limit for every kind, then hands an
 * amount to normalizedAmount, which checks its shape before roundedAmount rounds it. The rounding
 * works on digit characters and not on floating point, so no binary error can enter.
 */
#include "Notes/Organizer/ItemFieldKind.h"

#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/RecordLimits.h"
#include "Support/Text.h"
#include "Support/TextRegex.h"

namespace vantel {

namespace {

constexpr qsizetype maxValueLength = RecordLimits::fieldValue.most;

// The decimal text rounded to two places, half away from zero, without leading zeros;
// `text` is an optional "-", 1 to 15 ASCII digits and optionally "." and digits.
QString roundedAmount(const QString& text) {
    const bool negative = text.startsWith(u'-');
    const QString unsigned_ = negative ? text.mid(1) : text;
    const qsizetype point = unsigned_.indexOf(u'.');
    QString whole = point < 0 ? unsigned_ : unsigned_.left(point);
    const QString fraction = point < 0 ? QString() : unsigned_.mid(point + 1);
    // The padding makes the last two digits the hundredths whatever was typed: 12 becomes 1200 and
    // 12.5 becomes 1250.
    QString digits = whole + (fraction + QStringLiteral("00")).left(2);  // hundredths, exact
    // The third decimal alone tells whether the rest is at least half a hundredth. A carry runs
    // left over the nines: 9.995 starts as 999, turns to 000 with i at -1, and gets a 1 in front,
    // giving 1000, written 10.00.
    if (fraction.size() > 2 && fraction[2] >= u'5') {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == u'9') digits[i--] = u'0';
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    while (digits.size() > 3 && digits[0] == u'0') digits.remove(0, 1);
    while (digits.size() < 3) digits.prepend(u'0');
    // An amount that rounds to zero loses its sign: -0.004 is written 0.00.
    const bool zero = digits.count(u'0') == digits.size();
    return (negative && !zero ? QStringLiteral("-") : QString()) + digits.left(digits.size() - 2) + u'.' +
           digits.right(2);
}

std::optional<QString> normalizedAmount(QString text) {
    static const TextRegex grouped(QStringLiteral("-?[0-9]{1,3}(?:,[0-9]{3})+(?:\\.[0-9]+)?"));
    static const TextRegex plain(QStringLiteral("-?[0-9]{1,15}(?:\\.[0-9]+)?"));
    text.remove(u' ');
    if (text.contains(u',')) {
        // Commas must part groups of three, so 1,234 passes and 12,34 is refused.
        if (!grouped.matchesWhole(text)) return std::nullopt;
        text.remove(u',');
    }
    // Checked after the commas are gone as well, because the grouped pattern sets no limit on the
    // number of groups; this one holds the whole part to 15 digits.
    if (!plain.matchesWhole(text)) return std::nullopt;
    return roundedAmount(text);
}

}  // namespace

QString rawValue(ItemFieldKind kind) {
    switch (kind) {
        case ItemFieldKind::text:
            return QStringLiteral("text");
        case ItemFieldKind::amount:
            return QStringLiteral("amount");
        case ItemFieldKind::date:
            return QStringLiteral("date");
        case ItemFieldKind::person:
            return QStringLiteral("person");
    }
    return {};
}

std::optional<ItemFieldKind> itemFieldKindFromRaw(const QString& raw) {
    for (ItemFieldKind kind :
         {ItemFieldKind::text, ItemFieldKind::amount, ItemFieldKind::date, ItemFieldKind::person})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::optional<QString> normalized(ItemFieldKind kind, const QString& value) {
    const QString collapsed = Text::collapseWhitespace(value);
    if (collapsed.isEmpty() || Text::characterCount(collapsed) > maxValueLength ||
        Text::scalarCount(collapsed) > maxValueLength)
        return std::nullopt;
    switch (kind) {
        case ItemFieldKind::text:
            return collapsed;
        case ItemFieldKind::person:
            if (collapsed.contains(u'@')) return std::nullopt;
            return collapsed;
        case ItemFieldKind::date:
            if (!OrganizerNaming::isValidDay(collapsed)) return std::nullopt;
            return collapsed;
        case ItemFieldKind::amount:
            return normalizedAmount(collapsed);
    }
    return std::nullopt;
}

}  // namespace vantel
