#include "Notes/Organizer/NoteTemplateRules.h"

#include "Support/Text.h"

namespace vantel {

bool NoteTemplateRules::isValidBody(const QString& body) {
    // Cheap bound first: each scalar takes one or two UTF-16 units.
    if (body.size() > 2 * maxBodyScalars) return false;
    if (body.trimmed().isEmpty()) return false;
    return Text::scalarCount(body) <= maxBodyScalars;
}

}  // namespace vantel
