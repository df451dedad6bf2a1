/*
 * Turns a stage into text and back: a built-in stage's raw value, or the custom prefix followed by
 * a UUID.
 */
#include "Notes/Chains/StageRef.h"

#include "Support/Uuid.h"

namespace vantel {

namespace {

const QString customPrefix = QStringLiteral("custom:");

}  // namespace

std::optional<StageRef> StageRef::fromRaw(const QString& raw) {
    if (const std::optional<ApplicationStage> stage = applicationStageFromRaw(raw)) return builtin(*stage);
    if (!raw.startsWith(customPrefix)) return std::nullopt;
    if (const std::optional<QUuid> id = parseUUID(raw.mid(customPrefix.size()))) return custom(*id);
    return std::nullopt;
}

QString StageRef::raw() const {
    if (const ApplicationStage* stage = builtinStage()) return rawValue(*stage);
    // A ref that is not built-in must hold a custom id here.
    return customPrefix + uuidString(*customID());
}

}  // namespace vantel
