/*
 * Maps each built-in stage to a raw text and to a default display name, and a raw text back to its
 * stage. The way back searches allApplicationStages through rawValue, so a new stage needs a case
 * in both switches and an entry in that array.
 */
#include "Notes/Organizer/ApplicationStage.h"

namespace vantel {

QString rawValue(ApplicationStage stage) {
    switch (stage) {
        case ApplicationStage::saved:
            return QStringLiteral("saved");
        case ApplicationStage::applied:
            return QStringLiteral("applied");
        case ApplicationStage::assessment:
            return QStringLiteral("assessment");
        case ApplicationStage::interview:
            return QStringLiteral("interview");
        case ApplicationStage::offer:
            return QStringLiteral("offer");
        case ApplicationStage::rejected:
            return QStringLiteral("rejected");
    }
    return {};
}

std::optional<ApplicationStage> applicationStageFromRaw(const QString& raw) {
    // The comparison is exact, case included: "applied" finds its stage, "Applied" gives nothing.
    for (ApplicationStage stage : allApplicationStages)
        if (rawValue(stage) == raw) return stage;
    return std::nullopt;
}

// These names are no substitute for raw values: assessment reads "OA" here, which
// applicationStageFromRaw does not know.
QString defaultStageName(ApplicationStage stage) {
    switch (stage) {
        case ApplicationStage::saved:
            return QStringLiteral("Saved");
        case ApplicationStage::applied:
            return QStringLiteral("Applied");
        case ApplicationStage::assessment:
            return QStringLiteral("OA");
        case ApplicationStage::interview:
            return QStringLiteral("Interview");
        case ApplicationStage::offer:
            return QStringLiteral("Offer");
        case ApplicationStage::rejected:
            return QStringLiteral("Rejected");
    }
    return {};
}

}  // namespace vantel
