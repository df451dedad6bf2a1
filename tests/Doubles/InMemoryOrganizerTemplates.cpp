// Note templates and reply snippets kept in memory.
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Organizer/NoteTemplateRules.h"
#include "Notes/Organizer/OrganizerFailure.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Support/Uuid.h"

#include <algorithm>

namespace vantel {

namespace {

// Hands back two forms of the name: the cleaned one through the reference, for display, and its
// key as the result, for comparing. On a refused name it throws before cleaned is written.
QString keyOrThrow(const QString& name, QString& cleaned) {
    const auto result = OrganizerNaming::cleanName(name);
    if (!result) throw error(OrganizerError::Case::invalidName);
    cleaned = *result;
    return OrganizerNaming::nameKey(cleaned);
}

}  // namespace

// Sorts a copy, so the stored rows keep their order of creation. Equal sort keys fall back to the
// name key and then to the id text, which makes the order repeatable.
std::vector<NoteTemplateRecord> InMemoryOrganizer::listed(const TemplateRows& rows) {
    enter();
    auto sorted = rows;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.first.sortKey != b.first.sortKey) return a.first.sortKey < b.first.sortKey;
        if (a.second != b.second) return a.second < b.second;
        return uuidString(a.first.id) < uuidString(b.first.id);
    });
    std::vector<NoteTemplateRecord> records;
    for (const auto& row : sorted) records.push_back(row.first);
    return records;
}

// Checks run in the order name, body, duplicate, and nothing is stored until all pass. The
// duplicate check covers the given rows alone, so a template and a snippet may share a name.
NoteTemplateRecord InMemoryOrganizer::created(TemplateRows& rows, const QString& name, const QString& body) {
    enter();
    QString cleaned;
    const QString key = keyOrThrow(name, cleaned);
    if (!NoteTemplateRules::isValidBody(body)) throw error(OrganizerError::Case::invalidTemplate);
    if (std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.second == key; }))
        throw error(OrganizerError::Case::nameTaken);
    std::int64_t sortKey = 0;
    // One past the highest key puts the new row last: keys 0 and 3 give 4, and no rows give 0.
    for (const auto& row : rows) sortKey = std::max(sortKey, row.first.sortKey + 1);
    const auto now = clock_->now();
    // The key is stored beside the record, so later clash checks and sorting need not derive it
    // again.
    rows.emplace_back(NoteTemplateRecord{QUuid::createUuid(), cleaned, body, sortKey, now, now}, key);
    return rows.back().first;
}

NoteTemplateRecord InMemoryOrganizer::renamed(TemplateRows& rows, const QUuid& id, const QString& name) {
    enter();
    QString cleaned;
    const QString key = keyOrThrow(name, cleaned);
    // Skipping the row's own id lets a record change spelling while its key stays the same. The
    // clash test precedes the lookup, so it also wins over an unknown id.
    for (const auto& row : rows)
        if (row.second == key && row.first.id != id) throw error(OrganizerError::Case::nameTaken);
    // Bound by reference, so name and key change together in the stored row. Updating one without
    // the other would make later clash checks compare a stale key.
    for (auto& [record, recordKey] : rows)
        if (record.id == id) {
            record.name = cleaned;
            recordKey = key;
            record.updatedAt = clock_->now();
            return record;
        }
    throw error(OrganizerError::Case::notFound);
}

// The body is checked before the id, so an invalid body is reported even for an unknown record.
// The name, its key and the sort key are left alone.
NoteTemplateRecord InMemoryOrganizer::updated(TemplateRows& rows, const QUuid& id, const QString& body) {
    enter();
    if (!NoteTemplateRules::isValidBody(body)) throw error(OrganizerError::Case::invalidTemplate);
    for (auto& row : rows)
        if (row.first.id == id) {
            row.first.body = body;
            row.first.updatedAt = clock_->now();
            return row.first;
        }
    throw error(OrganizerError::Case::notFound);
}

// Reports whether a row was removed; an unknown id gives false instead of the notFound that
// renamed and updated throw.
bool InMemoryOrganizer::deleted(TemplateRows& rows, const QUuid& id) {
    enter();
    return std::erase_if(rows, [&](const auto& row) { return row.first.id == id; }) > 0;
}

// The public methods choose which rows to work on and leave the rest to the shared helpers,
// including the call to enter(), so it is not repeated here.
std::vector<NoteTemplateRecord> InMemoryOrganizer::templates() {
    return listed(templates_);
}
NoteTemplateRecord InMemoryOrganizer::createTemplate(const QString& name, const QString& body) {
    return created(templates_, name, body);
}
NoteTemplateRecord InMemoryOrganizer::renameTemplate(const QUuid& id, const QString& name) {
    return renamed(templates_, id, name);
}
NoteTemplateRecord InMemoryOrganizer::updateTemplate(const QUuid& id, const QString& body) {
    return updated(templates_, id, body);
}
bool InMemoryOrganizer::deleteTemplate(const QUuid& id) {
    return deleted(templates_, id);
}

// Snippets follow the same rules as templates but live in snippets_, with their own names and sort
// keys.
std::vector<NoteTemplateRecord> InMemoryOrganizer::snippets() {
    return listed(snippets_);
}
NoteTemplateRecord InMemoryOrganizer::createSnippet(const QString& name, const QString& body) {
    return created(snippets_, name, body);
}
NoteTemplateRecord InMemoryOrganizer::renameSnippet(const QUuid& id, const QString& name) {
    return renamed(snippets_, id, name);
}
NoteTemplateRecord InMemoryOrganizer::updateSnippet(const QUuid& id, const QString& body) {
    return updated(snippets_, id, body);
}
bool InMemoryOrganizer::deleteSnippet(const QUuid& id) {
    return deleted(snippets_, id);
}

}  // namespace vantel
