/*
 * Converts statuses to raw words, display words and JSON strings, and reads raw words and JSON
 * back. rawValue alone sets the raw spelling: trackerStatusFromRaw compares with it and both JSON
 * functions go through these two, so a word changed there changes reading and writing together.
 */
#include "Notes/Organizer/TrackerStatus.h"

#include <nlohmann/json.hpp>

namespace vantel {

QString rawValue(TrackerStatus status) {
    switch (status) {
        case TrackerStatus::open:
            return QStringLiteral("open");
        case TrackerStatus::waiting:
            return QStringLiteral("waiting");
        case TrackerStatus::done:
            return QStringLiteral("done");
    }
    return {};
}

QString displayWord(TrackerStatus status) {
    switch (status) {
        case TrackerStatus::open:
            return QStringLiteral("Open");
        case TrackerStatus::waiting:
            return QStringLiteral("Waiting");
        case TrackerStatus::done:
            return QStringLiteral("Done");
    }
    return {};
}

std::optional<TrackerStatus> trackerStatusFromRaw(const QString& raw) {
    // The match is exact, so "open" is found and "Open" is not.
    for (TrackerStatus status : allTrackerStatuses)
        if (rawValue(status) == raw) return status;
    return std::nullopt;
}

void to_json(nlohmann::json& json, TrackerStatus status) {
    json = rawValue(status).toStdString();
}

// Throws before assigning, so on failure the caller's status keeps its value.
void from_json(const nlohmann::json& json, TrackerStatus& status) {
    if (!json.is_string()) throw nlohmann::json::type_error::create(302, "a status must be a string", &json);
    const std::optional<TrackerStatus> read =
        trackerStatusFromRaw(QString::fromStdString(json.get<std::string>()));
    if (!read) throw nlohmann::json::other_error::create(501, "unknown status", &json);
    status = *read;
}

}  // namespace vantel
