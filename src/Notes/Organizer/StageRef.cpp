/*
 * Turns a stage reference into its text and back, and hashes it. raw and fromRaw share one prefix,
 * so text written by the one is read by the other.
 */
#include "Notes/Organizer/StageRef.h"

#include "Support/Uuid.h"

namespace vantel {

namespace {

const QString customPrefix = QStringLiteral("custom:");

}  // namespace

std::optional<StageRef> StageRef::fromRaw(const QString& raw) {
    if (const std::optional<ApplicationStage> stage = applicationStageFromRaw(raw)) return builtin(*stage);
    if (!raw.startsWith(customPrefix)) return std::nullopt;
    const QString text = raw.mid(customPrefix.size());
    if (text.size() != 36) return std::nullopt;  // parseUUID lets a trailing line feed through
    if (const std::optional<QUuid> id = parseUUID(text)) return custom(*id);
    return std::nullopt;
}

size_t qHash(const StageRef& ref, size_t seed) noexcept {
    if (const ApplicationStage* stage = ref.builtinStage()) return ::qHash(static_cast<int>(*stage), seed);
    // A reference holds either a stage or an id, so the id is there once the first test fails; the
    // changed seed sets the two kinds apart.
    return ::qHash(*ref.customID(), seed ^ 0x9e3779b9u);
}

QString StageRef::raw() const {
    if (const ApplicationStage* stage = builtinStage()) return rawValue(*stage);
    return customPrefix + uuidString(*customID());
}

}  // namespace vantel
