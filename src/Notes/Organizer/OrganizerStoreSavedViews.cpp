// Saved views: named filters in saved_views, their definitions in the stored JSON form.
// Which chosen tags still exist is worked out against the tags table at every read.
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/RecordLimits.h"
#include "Notes/SavedViews/SavedViewCoding.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QSet>

#include <cstring>

namespace vantel {

// The coding's own bound is the one a backup's definition is read with.
static_assert(SavedViewCoding::maximumBytes == RecordLimits::savedViewDefinition.most);

namespace {

const QString viewColumns =
    QStringLiteral("SELECT id, name, definition, sort_key, created_at, updated_at FROM saved_views");

QSet<QUuid> existingTags(SQLiteDatabase& db) {
    QSet<QUuid> ids;
    db.query(QStringLiteral("SELECT id FROM tags"), {}, [&](const SQLiteDatabase::Row& row) {
        if (const std::optional<QUuid> id = parseUUIDUtf8(row.bytes(0))) ids.insert(*id);
        return 0;
    });
    return ids;
}

// Decoding is pure, and a listing reads the same few texts again and again: the contents
// of the texts seen last are kept, per thread (the store runs on one). A text already
// kept is looked up over the row's own bytes, without a copy.
const SavedViewContent& decoded(QByteArrayView text) {
    static constexpr qsizetype kept = 2048;
    thread_local QHash<QByteArray, SavedViewContent> contents;
    const QByteArray key = QByteArray::fromRawData(text.data(), text.size());
    if (const auto found = contents.constFind(key); found != contents.cend()) return *found;
    SavedViewContent content;
    try {
        content = SavedViewCoding::decode(QString::fromUtf8(text));
    } catch (const SavedViewDefinitionError&) {
        content = SavedViewContent::unreadable();
    }
    if (contents.size() >= kept) contents.clear();
    return *contents.insert(text.toByteArray(), content);
}

// A row as a listing read it: a row whose bytes are as they were takes the texts made from
// them then, without converting, hashing or looking up again.
struct SeenRow {
    QByteArray name, definition;
    QString nameText;
    SavedViewContent content;
    bool read = false;
};

bool same(const QByteArray& kept, QByteArrayView bytes) {
    return kept.size() == bytes.size() &&
           std::memcmp(kept.constData(), bytes.data(), std::size_t(bytes.size())) == 0;
}

// Nothing for a row without a UUID id; a definition that cannot be read is listed as such.
std::optional<SavedViewRecord> savedView(const SQLiteDatabase::Row& row, const QSet<QUuid>& tags,
                                         SeenRow& seen) {
    const std::optional<QUuid> id = parseUUIDUtf8(row.bytes(0));
    if (!id) return std::nullopt;
    // Each column read once (every call takes the connection's lock).
    const QByteArrayView name = row.bytes(1);
    const QByteArrayView definition = row.bytes(2);
    if (!seen.read || !same(seen.name, name)) {
        seen.name = name.toByteArray();
        seen.nameText = QString::fromUtf8(name);
    }
    // The stored bytes as they are: the text decoded from them is the same for the same bytes.
    if (!seen.read || !same(seen.definition, definition)) {
        seen.definition = definition.toByteArray();
        seen.content = decoded(definition);
    }
    seen.read = true;
    const SavedViewContent& content = seen.content;
    return SavedViewRecord{
        *id,
        seen.nameText,
        content,
        row.integer(3),
        wallTimeFromMilliseconds(row.integer(4)),
        wallTimeFromMilliseconds(row.integer(5)),
        content.kind == SavedViewContent::Kind::supported ? missingTagCount(content.definition, tags) : 0};
}

QString cleanedName(const QString& name) {
    const std::optional<QString> cleaned = OrganizerNaming::cleanName(name);
    if (!cleaned) throw OrganizerError(OrganizerError::Case::invalidName);
    return *cleaned;
}

QString encoded(const SavedViewDefinition& definition) {
    try {
        return SavedViewCoding::encode(definition);
    } catch (const SavedViewDefinitionError&) {
        throw OrganizerError(OrganizerError::Case::invalidViewDefinition);
    }
}

}  // namespace

std::vector<SavedViewRecord> OrganizerStore::savedViews() {
    return wrap([&] {
        const QSet<QUuid> tags = existingTags(database());
        // The last listing's rows, per thread (the store runs on one): views seldom change
        // between listings, and their order not at all.
        thread_local std::vector<SeenRow> seen;
        std::vector<SavedViewRecord> records;
        records.reserve(seen.size());
        std::size_t at = 0;
        database().query(viewColumns + QStringLiteral(" ORDER BY sort_key, name_key, id"), {},
                         [&](const SQLiteDatabase::Row& row) {
                             if (at == seen.size()) seen.emplace_back();
                             if (auto record = savedView(row, tags, seen[at++]))
                                 records.push_back(std::move(*record));
                             return 0;
                         });
        seen.resize(at);
        return records;
    });
}

SavedViewRecord OrganizerStore::requireSavedView(const QString& id) {
    const QSet<QUuid> tags = existingTags(database());
    SeenRow seen;
    const auto rows =
        database().query(viewColumns + QStringLiteral(" WHERE id = ?"), {id},
                         [&](const SQLiteDatabase::Row& row) { return savedView(row, tags, seen); });
    if (rows.empty() || !rows.front()) throw OrganizerError(OrganizerError::Case::notFound);
    return *rows.front();
}

SavedViewRecord OrganizerStore::createSavedView(const QString& name, const SavedViewDefinition& definition) {
    const QString cleaned = cleanedName(name);
    const QString key = OrganizerNaming::nameKey(cleaned);
    const QString text = encoded(definition);
    return write([&] {
        const QString id = newUUIDString();
        const std::int64_t now = nowMilliseconds();
        // At the bound a backup carries the views are renumbered first.
        const std::int64_t sortKey = nextSortKey(QStringLiteral("saved_views"), QStringLiteral("1"), {});
        database().run(QStringLiteral("INSERT INTO saved_views (id, name, name_key, definition, sort_key, "
                                      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {id, cleaned, key, text, sortKey, now, now});
        return requireSavedView(id);
    });
}

SavedViewRecord OrganizerStore::renameSavedView(const QUuid& id, const QString& name) {
    const QString cleaned = cleanedName(name);
    const QString key = OrganizerNaming::nameKey(cleaned);
    return write([&] {
        const QString idText = uuidString(id);
        if (database().run(
                QStringLiteral("UPDATE saved_views SET name = ?, name_key = ?, updated_at = ? WHERE id = ?"),
                {cleaned, key, nowMilliseconds(), idText}) == 0)
            throw OrganizerError(OrganizerError::Case::notFound);
        return requireSavedView(idText);
    });
}

SavedViewRecord OrganizerStore::updateSavedView(const QUuid& id, const SavedViewDefinition& definition) {
    const QString text = encoded(definition);
    return write([&] {
        const QString idText = uuidString(id);
        if (database().run(
                QStringLiteral("UPDATE saved_views SET definition = ?, updated_at = ? WHERE id = ?"),
                {text, nowMilliseconds(), idText}) == 0)
            throw OrganizerError(OrganizerError::Case::notFound);
        return requireSavedView(idText);
    });
}

bool OrganizerStore::deleteSavedView(const QUuid& id) {
    return write([&] {
        return database().run(QStringLiteral("DELETE FROM saved_views WHERE id = ?"), {uuidString(id)}) > 0;
    });
}

}  // namespace vantel
