/*
 * Checks a definition against its limits and gives each kind of refusal a fixed message. validate
 * changes nothing and stops at the first failure, going from text length to control characters,
 * tag count, repeated tags and days, so only the earliest fault is reported.
 */
#include "Notes/SavedViews/SavedViewDefinition.h"

#include "Notes/SavedViews/SavedViewDefinitionError.h"

namespace vantel {

namespace {

// Covers U+0000 to U+001F and U+007F to U+009F. Tabs and line feeds are among them, so a view's
// text cannot hold either.
bool isControl(uint scalar) {
    return scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F);
}

}  // namespace

void SavedViewDefinition::validate() const {
    using Error = SavedViewDefinitionError;
    // Scalars, not characters: an emoji sequence counts each of its parts.
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() > maximumTextScalars) throw Error(Error::Case::textTooLong);
    for (const uint scalar : scalars)
        if (isControl(scalar)) throw Error(Error::Case::invalidText);
    if (tagIDs.size() > maximumTags) throw Error(Error::Case::tooManyTags);
    // A set drops repeats, so three tags with one given twice leave two entries and the sizes
    // differ.
    const std::set<QUuid> distinct(tagIDs.cbegin(), tagIDs.cend());
    if (distinct.size() != static_cast<std::size_t>(tagIDs.size())) throw Error(Error::Case::repeatedTag);
    if (withinDays && (*withinDays < 1 || *withinDays > maximumWithinDays))
        throw Error::invalidValue(QStringLiteral("withinDays"));
}

const char* SavedViewDefinitionError::what() const noexcept {
    switch (case_) {
    case Case::unknownField: return "saved view: unknown field";
    case Case::invalidValue: return "saved view: invalid value";
    case Case::tooLarge: return "saved view: text too large";
    case Case::malformed: return "saved view: malformed";
    case Case::missingVersion: return "saved view: missing version";
    case Case::textTooLong: return "saved view: text too long";
    case Case::invalidText: return "saved view: invalid text";
    case Case::tooManyTags: return "saved view: too many tags";
    case Case::repeatedTag: return "saved view: repeated tag";
    }
    // Reached only by a value outside the listed cases.
    return "saved view: error";
}

}  // namespace vantel
