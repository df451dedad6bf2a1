// What a note template's or reply snippet's body must be before it is stored: some text
// besides white space, and at most 100,000 Unicode scalars counted untrimmed (the table
// checks 400,000 bytes of UTF-8, which such a body never exceeds).
#pragma once

#include "Notes/RecordLimits.h"

#include <QString>

namespace vantel {

class NoteTemplateRules {
public:
    static constexpr qsizetype maxBodyScalars = RecordLimits::templateBody.most;

    static bool isValidBody(const QString& body);
};

}  // namespace vantel
