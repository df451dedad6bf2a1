#include "Appearance/ScanRange.h"

#include "Support/StrictJson.h"

namespace vantel {

QByteArray ScanRange::encoded() const {
    return compactJson({{"amount", amount}, {"unit", jsonText(rawValue(unit))}, {"all", all}});
}

std::optional<ScanRange> ScanRange::decode(const QByteArray& data) {
    try {
        const nlohmann::json document = parseJson(data);
        requireObject(document, {"amount", "unit", "all"});
        const auto unit = fromRawValue<ScanUnit>(requireString(document["unit"]));
        if (!unit) return std::nullopt;
        return ScanRange{requireInteger(document["amount"]), *unit, requireBool(document["all"])};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

}  // namespace vantel
