// The cleaning rules of tracker item data that a teammate's change must pass before it
// is stored, the same rules the local writers apply: roles, role keys, the name form of a
// company key and checklist texts. Pure functions.
#pragma once

#include "Notes/RecordLimits.h"

#include <QString>

#include <optional>

namespace vantel {

class RemoteChangeRules {
public:
    // White-space runs made one blank, case kept; nothing when empty or holding "@";
    // else its first 80 characters.
    static std::optional<QString> cleanRole(const std::optional<QString>& role);
    // The role lower-cased, split at white space, joined with single blanks.
    static QString roleKey(const QString& role);
    // "name:" and the company name case-folded (no locale) and composed.
    static QString companyKey(const QString& companyName);
    // White-space runs made one blank; 1 to 200 characters and at most 200 scalars, else
    // nothing. Local writers (OrganizerStore::cleanChecklistText) use this same rule.
    static constexpr qsizetype maxChecklistText = RecordLimits::checklistText.most;
    static std::optional<QString> cleanChecklistText(const std::optional<QString>& text);
};

}  // namespace vantel
