// The built-in stages of a tracker item, in stage order (saved first, rejected last).
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vantel {

enum class ApplicationStage { saved, applied, assessment, interview, offer, rejected };

inline constexpr std::array<ApplicationStage, 6> allApplicationStages{
    ApplicationStage::saved,     ApplicationStage::applied, ApplicationStage::assessment,
    ApplicationStage::interview, ApplicationStage::offer,   ApplicationStage::rejected};

QString rawValue(ApplicationStage stage);
std::optional<ApplicationStage> applicationStageFromRaw(const QString& raw);
// The name a built-in stage has until the user renames it.
QString defaultStageName(ApplicationStage stage);

}  // namespace vantel
