// The one stored form of a saved-view definition: compact JSON with sorted keys,
// format 1, or 2 when it holds "withinDays". The organiser store, the backup and the
// restore all read and write it through these two functions. Pure; any thread.
#pragma once

#include "Notes/SavedViews/SavedViewContent.h"
#include "Notes/SavedViews/SavedViewDefinitionError.h"

#include <QString>

namespace vantel {

namespace SavedViewCoding {

constexpr qsizetype maximumBytes = 4096;

// Throws SavedViewDefinitionError (the validation errors, tooLarge).
QString encode(const SavedViewDefinition& definition);

// supported or unsupported; throws SavedViewDefinitionError for everything else.
SavedViewContent decode(const QString& text);

}  // namespace SavedViewCoding

}  // namespace vantel
