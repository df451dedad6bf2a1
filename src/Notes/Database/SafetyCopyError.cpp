/*
 * Turns each error case into two texts: a fixed one for what() and a sentence for the window.
 * what() returns only string literals, so it allocates nothing and the pointer outlives the
 * exception.
 */
#include "Notes/Database/SafetyCopyError.h"

namespace vantel {

const char* SafetyCopyError::what() const noexcept {
    switch (case_) {
        case Case::notAFolder:
            return "the safety copies location is not a plain folder";
        case Case::cannotRead:
            return "the safety copies folder could not be read";
        case Case::nothingSelected:
            return "no safety copy is selected";
        case Case::notASafetyCopy:
            return "the selection names something that is not a listed safety copy";
        case Case::verificationFailed:
            return "the safety copy could not be verified";
    }
    // Reached only if `case_` holds a value outside the enum; a new case needs its own branch in
    // both switches.
    return "safety copy error";
}

std::optional<QString> SafetyCopyError::sentence() const {
    switch (case_) {
        case Case::notAFolder:
            return QStringLiteral(
                "The Backups location is not a plain folder, so Vantel won't look inside it.");
        case Case::cannotRead:
            return QStringLiteral("The Backups folder could not be read.");
        case Case::nothingSelected:
            return QStringLiteral("No copy is selected.");
        case Case::notASafetyCopy:
            return QStringLiteral("The selection includes a file that is not a listed safety copy.");
        case Case::verificationFailed:
            // No sentence exists for this case, so callers must handle an empty optional.
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vantel
