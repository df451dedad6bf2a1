// A stage of a tracker: built-in, or a custom stage by id. Stored as its text form:
// the built-in stage's text, or "custom:" and the stage's upper-case UUID.
#pragma once

#include "Notes/Organizer/ApplicationStage.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

namespace vantel {

class StageRef {
public:
    static StageRef builtin(ApplicationStage stage) { return StageRef(stage); }
    static StageRef custom(const QUuid& id) { return StageRef(id); }
    // A built-in text first, then "custom:" and a UUID in either letter case.
    static std::optional<StageRef> fromRaw(const QString& raw);

    const ApplicationStage* builtinStage() const { return std::get_if<ApplicationStage>(&value_); }
    const QUuid* customID() const { return std::get_if<QUuid>(&value_); }
    QString raw() const;

    bool operator==(const StageRef&) const = default;

private:
    explicit StageRef(ApplicationStage stage) : value_(stage) {}
    explicit StageRef(const QUuid& id) : value_(id) {}
    std::variant<ApplicationStage, QUuid> value_;
};

// Consistent with equality: a built-in stage by its position, a custom stage by its id.
size_t qHash(const StageRef& ref, size_t seed = 0) noexcept;

}  // namespace vantel

template <>
struct std::hash<vantel::StageRef> {
    size_t operator()(const vantel::StageRef& ref) const noexcept { return vantel::qHash(ref, 0); }
};
