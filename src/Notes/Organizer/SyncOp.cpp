/*
 * Converts one record change to compact JSON and back. Both readers end in the overload that takes
 * a parsed document, which reads the required members one after another, so the first one missing
 * or of the wrong type throws and no partly filled change is returned.
 */
#include "Notes/Organizer/SyncOp.h"

#include "Support/StrictJson.h"

namespace vantel {

QByteArray SyncOp::toJSON() const {
    // Set to an empty object because a default json value is null: a change without columns would
    // otherwise be written with null values, which fromJSON refuses.
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [column, value] : this->values)
        values[jsonText(column)] = value ? nlohmann::json(jsonText(*value)) : nlohmann::json(nullptr);
    nlohmann::json object = {{"tracker", jsonText(tracker)},
                             {"kind", jsonText(kind)},
                             {"id", jsonText(id)},
                             {"values", std::move(values)},
                             {"deleted", deleted}};
    if (parent) object["parent"] = jsonText(*parent);
    return compactJson(object);
}

SyncOp SyncOp::fromJSON(const QByteArray& json) {
    return fromJSON(parseJson(json));
}

SyncOp SyncOp::fromJSON(const nlohmann::json& document) {
    SyncOp op;
    op.tracker = requireString(requireMember(document, "tracker"));
    op.kind = requireString(requireMember(document, "kind"));
    op.id = requireString(requireMember(document, "id"));
    // A null "parent" reads as absent, as an optional member does for the other Macs.
    if (const auto parent = document.find("parent"); parent != document.end() && !parent->is_null())
        op.parent = requireString(*parent);
    const nlohmann::json& values = requireMember(document, "values");
    if (!values.is_object()) throw JsonError("expected a JSON object for \"values\"");
    // A null keeps its column as an entry without text, which differs from a column that isn't
    // listed.
    for (const auto& [column, value] : values.items()) {
        if (value.is_null())
            op.values[QString::fromStdString(column)] = std::nullopt;
        else
            op.values[QString::fromStdString(column)] = requireString(value);
    }
    op.deleted = requireBool(requireMember(document, "deleted"));
    return op;
}

}  // namespace vantel
