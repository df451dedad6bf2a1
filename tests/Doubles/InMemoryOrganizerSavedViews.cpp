// Saved views in memory, with the store's rules: cleaned names with unique keys, the
// stored JSON form, sort keys appended, times in whole milliseconds.
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/SavedViews/SavedViewCoding.h"
#include "Support/Uuid.h"

#include <algorithm>
#include <tuple>

namespace vantel {

namespace {

QString cleanViewName(const QString& name) {
    const std::optional<QString> cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw OrganizerError(OrganizerError::Case::invalidName);
    return *cleaned;
}

// Turns the coding layer's error into the organiser's own. Callers encode before they change
// savedViews_, so a refused definition leaves the list as it was.
QString encodeView(const SavedViewDefinition& definition) {
    try {
        return SavedViewCoding::encode(definition);
    } catch (const SavedViewDefinitionError&) {
        throw OrganizerError(OrganizerError::Case::invalidViewDefinition);
    }
}

}  // namespace

// The definition is decoded from its stored text on every read. Text that cannot be decoded yields
// unreadable content instead of an exception, so one such view does not stop savedViews() from
// listing the others.
SavedViewRecord InMemoryOrganizer::savedViewRecord(const SavedView& view) {
    SavedViewRecord record = view.record;
    try {
        record.content = SavedViewCoding::decode(view.definition);
    } catch (const SavedViewDefinitionError&) {
        record.content = SavedViewContent::unreadable();
    }
    record.missingTagCount = 0;
    // Missing tags are counted against the tags that exist now, so deleting a tag changes the
    // count at the next read. Content that is not supported keeps a count of 0.
    if (record.content.kind == SavedViewContent::Kind::supported) {
        QSet<QUuid> existing;
        for (const auto& [tag, key] : tags_) existing.insert(tag.id);
        record.missingTagCount = missingTagCount(record.content.definition, existing);
    }
    return record;
}

std::vector<SavedViewRecord> InMemoryOrganizer::savedViews() {
    enter();
    // Pointers are sorted so the stored order stays untouched; they hold because savedViews_ does
    // not change during this call.
    std::vector<const SavedView*> ordered;
    for (const SavedView& view : savedViews_) ordered.push_back(&view);
    const auto order = [](const SavedView* view) {
        // The id text breaks the last tie, which keeps the order the same from call to call.
        return std::make_tuple(view->record.sortKey, view->nameKey, uuidString(view->record.id));
    };
    std::sort(ordered.begin(), ordered.end(),
              [&](const SavedView* a, const SavedView* b) { return order(a) < order(b); });
    std::vector<SavedViewRecord> records;
    for (const SavedView* view : ordered) records.push_back(savedViewRecord(*view));
    return records;
}

SavedViewRecord InMemoryOrganizer::createSavedView(const QString& name,
                                                   const SavedViewDefinition& definition) {
    enter();
    const QString cleaned = cleanViewName(name);
    const QString key = OrganizerNaming::nameKey(cleaned);
    const QString text = encodeView(definition);
    // Names clash by key, not by their displayed spelling.
    for (const SavedView& view : savedViews_)
        if (view.nameKey == key) throw OrganizerError(OrganizerError::Case::nameTaken);
    std::int64_t sortKey = 0;
    // New views go last: existing keys 0, 1 and 4 give 5, and an empty list gives 0.
    for (const SavedView& view : savedViews_) sortKey = std::max(sortKey, view.record.sortKey + 1);
    // The round trip through milliseconds drops any finer part of the clock's time.
    const Clock::WallTime now = wallTimeFromMilliseconds(millisecondsSince1970(clock_->now()));
    SavedView view{SavedViewRecord{QUuid::createUuid(), cleaned, {}, sortKey, now, now, 0}, key, text};
    savedViews_.push_back(view);
    // Returned through savedViewRecord because the record built above has empty content; the
    // caller gets what the stored text decodes to.
    return savedViewRecord(view);
}

SavedViewRecord InMemoryOrganizer::renameSavedView(const QUuid& id, const QString& name) {
    enter();
    const QString cleaned = cleanViewName(name);
    const QString key = OrganizerNaming::nameKey(cleaned);
    // The view's own id is exempt, so a new spelling with the same key is allowed. The clash is
    // checked before the id is looked up, so a taken name with an unknown id reports nameTaken.
    for (const SavedView& view : savedViews_)
        if (view.nameKey == key && view.record.id != id)
            throw OrganizerError(OrganizerError::Case::nameTaken);
    for (SavedView& view : savedViews_)
        if (view.record.id == id) {
            view.record.name = cleaned;
            view.nameKey = key;
            view.record.updatedAt = wallTimeFromMilliseconds(millisecondsSince1970(clock_->now()));
            return savedViewRecord(view);
        }
    throw OrganizerError(OrganizerError::Case::notFound);
}

// The definition is encoded first, so an invalid one is reported ahead of an unknown id. Name and
// sort key stay as they are.
SavedViewRecord InMemoryOrganizer::updateSavedView(const QUuid& id, const SavedViewDefinition& definition) {
    enter();
    const QString text = encodeView(definition);
    for (SavedView& view : savedViews_)
        if (view.record.id == id) {
            view.definition = text;
            view.record.updatedAt = wallTimeFromMilliseconds(millisecondsSince1970(clock_->now()));
            return savedViewRecord(view);
        }
    throw OrganizerError(OrganizerError::Case::notFound);
}

// An unknown id is not an error here, unlike in rename and update; it gives false.
bool InMemoryOrganizer::deleteSavedView(const QUuid& id) {
    enter();
    const auto before = savedViews_.size();
    std::erase_if(savedViews_, [&](const SavedView& view) { return view.record.id == id; });
    return savedViews_.size() != before;
}

}  // namespace vantel
