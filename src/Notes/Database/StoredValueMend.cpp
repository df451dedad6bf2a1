/*
 * Rewrites unusable ids, colours and stages in place, one table at a time, through the connection
 * the caller passes. `apply` first puts a row in `sync_applying`, which keeps the capture triggers
 * quiet, and takes it out after the last step. Ids go before stages, because a stage text can
 * contain a stage id and `mendStages` looks that id up in `custom_stages`. No transaction is
 * opened here: the caller must hold one, so that a failure halfway also undoes the `sync_applying`
 * row.
 */
#include "Notes/Database/StoredValueMend.h"

#include "Support/Sha256.h"
#include "Support/Uuid.h"

#include <QHash>
#include <QSet>

#include <array>
#include <utility>
#include <vector>

namespace vantel::StoredValueMend {

namespace {

using Row = SQLiteDatabase::Row;

// The tables whose rows carry an id of their own, and the kind their shared changes use.
struct Owner {
    // Needs a text column named `id`, which `mendIDs` reads and rewrites.
    const char* table;
    const char* syncKind;  // nullptr: never shared
};
constexpr std::array<Owner, 16> owners{{
    {"email_references", nullptr},
    {"notes", nullptr},
    {"chains", nullptr},
    {"tags", nullptr},
    {"saved_views", nullptr},
    {"note_templates", nullptr},
    {"reply_snippets", nullptr},
    {"threads", nullptr},
    {"trackers", "tracker"},
    {"custom_stages", "stage"},
    {"tracker_fields", "field"},
    {"applications", "item"},
    {"item_checklist", "check"},
    {"item_events", nullptr},
    {"note_versions", nullptr},
    {"note_attachments", nullptr},
}};

// Names the eight tag colours are known by, and the text each is stored as.
constexpr std::array<std::pair<const char*, const char*>, 8> colourNames{{
    {"red", "#FF3B30"},
    {"orange", "#FF9500"},
    {"yellow", "#FFCC00"},
    {"green", "#34C759"},
    {"teal", "#30B0C7"},
    {"blue", "#007AFF"},
    {"purple", "#AF52DE"},
    {"gray", "#8E8E93"},
}};

// Stage texts stored bare, without the "custom:" prefix. `mendStages` accepts them only in a
// tracker of kind 'internships'.
const std::array<const char*, 6> builtInStages{"saved",     "applied", "assessment",
                                               "interview", "offer",   "rejected"};

// Table and column names cannot be bound as parameters, so they are quoted into the SQL. An inner
// quote is doubled: a"b becomes "a""b".
QString quoted(const QString& identifier) {
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// Parses the text and prints it again; only a text that comes back unchanged passes. A UUID in
// lower case parses but prints in upper case, so it fails here and is renamed.
bool isRecordID(const QString& text) {
    const auto id = parseUUID(text);
    return id && uuidString(*id) == text;
}

// The length is tested first, so an empty text never reaches `text[0]`. Both cases of the letters
// pass: "#ff3b30" is kept as it is, while "#FFF" fails on its length.
bool isColour(const QString& text) {
    if (text.size() != 7 || text[0] != u'#') return false;
    for (qsizetype i = 1; i < 7; ++i) {
        const QChar c = text[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    }
    return true;
}

// Every (table, column) whose values point to `parent`'s ids, from the declared keys.
std::vector<std::pair<QString, QString>> pointersTo(SQLiteDatabase& db, const QString& parent) {
    const auto tables = db.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"),
        {}, [](const Row& row) { return row.text(0).value_or(QString()); });
    std::vector<std::pair<QString, QString>> pointers;
    for (const QString& table : tables)
        db.query(QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?)"),
                 {table}, [&](const Row& row) {
                     // SQLite reports no target column when a key names only its parent table;
                     // such a key points to the primary key, taken here to be `id`.
                     const QString to = row.text(2).value_or(QStringLiteral("id"));
                     if (row.text(0) == parent && to == QLatin1String("id"))
                         pointers.emplace_back(table, row.text(1).value_or(QString()));
                     // The callback works by filling `pointers`; the value it returns for each row
                     // is dropped.
                     return 0;
                 });
    return pointers;
}

// For each table, settles every new id first and only then writes. The row is renamed before the
// rows that point to it, so until the inner loop is done those point to an id that is gone:
// foreign keys must cascade, be deferred or be off.
void mendIDs(SQLiteDatabase& db) {
    for (const Owner& owner : owners) {
        const QString table = QString::fromLatin1(owner.table);
        const auto ids = db.query(QStringLiteral("SELECT id FROM ") + quoted(table), {},
                                  [](const Row& row) { return row.text(0).value_or(QString()); });
        // Starts with every stored id, including those about to be renamed, so a new id cannot
        // land on a row that already exists.
        QSet<QString> taken(ids.begin(), ids.end());
        std::vector<std::pair<QString, QString>> renamed;
        for (const QString& id : ids) {
            if (isRecordID(id)) continue;
            // A UUID in lower case keeps its value; anything else takes one derived from it.
            QString wanted;
            if (const auto uuid = parseUUID(id)) wanted = uuidString(*uuid);
            // If one row holds a UUID in lower case and another the same UUID in upper case, the
            // first cannot simply be raised to upper case: it would collide with the second, so it
            // takes a derived id.
            if (wanted.isEmpty() || taken.contains(wanted)) wanted = mendedID(table, id);
            taken.insert(wanted);
            renamed.emplace_back(id, wanted);
        }
        // Spares a table with nothing to rename the walk through the whole schema for its
        // pointers.
        if (renamed.empty()) continue;
        const auto pointers = pointersTo(db, table);
        for (const auto& [from, to] : renamed) {
            db.run(QStringLiteral("UPDATE ") + quoted(table) + QStringLiteral(" SET id = ? WHERE id = ?"),
                   {to, from});
            for (const auto& [child, column] : pointers)
                db.run(QStringLiteral("UPDATE ") + quoted(child) + QStringLiteral(" SET ") + quoted(column) +
                           QStringLiteral(" = ? WHERE ") + quoted(column) + QStringLiteral(" = ?"),
                       {to, from});
            if (table == QLatin1String("custom_stages")) {
                // These texts hold the stage id behind a prefix, which no foreign key declares, so
                // `pointersTo` cannot find them. Without this step items would lose their stage.
                const QString before = QStringLiteral("custom:") + from,
                              after = QStringLiteral("custom:") + to;
                for (const char* column : {"stage", "pending_stage", "decision_stage"})
                    db.run(QStringLiteral("UPDATE applications SET %1 = ? WHERE %1 = ?")
                               .arg(QLatin1String(column)),
                           {after, before});
                for (const char* column : {"old", "new"})
                    db.run(QStringLiteral("UPDATE item_events SET \"%1\" = ? WHERE \"%1\" = ?")
                               .arg(QLatin1String(column)),
                           {after, before});
            }
            // Unsent changes go out under the new id; a teammate's tombstone still holds.
            if (owner.syncKind) {
                // The kind is matched because `record_id` holds ids from several tables, told
                // apart only by `kind`.
                db.run(
                    QStringLiteral("UPDATE sync_outbox SET record_id = ? WHERE record_id = ? AND kind = ?"),
                    {to, from, QString::fromLatin1(owner.syncKind)});
                db.run(QStringLiteral("UPDATE sync_tombstones SET record_id = ? WHERE record_id = ?"),
                       {to, from});
            }
            if (table == QLatin1String("trackers")) {
                db.run(QStringLiteral("UPDATE sync_outbox SET tracker_id = ? WHERE tracker_id = ?"),
                       {to, from});
                // `parent_id` is a tracker's id only for these three kinds; for 'check' and
                // 'value' it is an item's id, handled in the next branch.
                db.run(QStringLiteral("UPDATE sync_outbox SET parent_id = ? WHERE parent_id = ? AND kind IN "
                                      "('stage', 'field', 'item')"),
                       {to, from});
                db.run(QStringLiteral("UPDATE sync_left SET tracker_id = ? WHERE tracker_id = ?"),
                       {to, from});
            } else if (table == QLatin1String("applications")) {
                db.run(QStringLiteral("UPDATE sync_outbox SET parent_id = ? WHERE parent_id = ? AND kind IN "
                                      "('check', 'value')"),
                       {to, from});
            } else if (table == QLatin1String("tracker_fields")) {
                // A field value has no id of its own and is queued under its field's id. The step
                // for `syncKind` renamed only the rows of kind 'field', so these follow here.
                db.run(QStringLiteral(
                           "UPDATE sync_outbox SET record_id = ? WHERE record_id = ? AND kind = 'value'"),
                       {to, from});
            }
        }
    }
}

// Rows without a colour are not read and stay as they are.
void mendColours(SQLiteDatabase& db) {
    for (const char* table : {"chains", "tags"}) {
        const auto rows = db.query(
            QStringLiteral("SELECT id, color FROM %1 WHERE color IS NOT NULL").arg(QLatin1String(table)), {},
            [](const Row& row) {
                return std::make_pair(row.text(0).value_or(QString()), row.text(1).value_or(QString()));
            });
        for (const auto& [id, colour] : rows) {
            if (isColour(colour)) continue;
            // Stays absent when no name matches, and the colour is then cleared. " Teal " is
            // trimmed and matched in any case, giving "#30B0C7"; "#FFF" matches nothing and ends
            // as no colour.
            std::optional<QString> named;
            for (const auto& [name, hex] : colourNames)
                if (colour.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    named = QString::fromLatin1(hex);
            db.run(QStringLiteral("UPDATE %1 SET color = ? WHERE id = ?").arg(QLatin1String(table)),
                   {SQLValue(named), id});
        }
    }
}

// An item keeps its stage if its tracker has it, as a built-in name or as a custom stage;
// otherwise it moves to the start stage.
void mendStages(SQLiteDatabase& db) {
    struct Item {
        QString id, stage, tracker;
        bool builtInTracker;
    };
    // The join leaves out an item whose tracker row does not exist, so such an item is not
    // changed.
    const auto items = db.query(
        QStringLiteral("SELECT a.id, a.stage, a.tracker_id, t.kind = 'internships' FROM applications a JOIN "
                       "trackers t ON t.id = a.tracker_id"),
        {}, [](const Row& row) {
            return Item{row.text(0).value_or(QString()), row.text(1).value_or(QString()),
                        row.text(2).value_or(QString()), row.int64(3) == 1};
        });
    for (const Item& item : items) {
        bool held = false;
        if (item.builtInTracker)
            for (const char* stage : builtInStages) held = held || item.stage == QLatin1String(stage);
        // `mid(7)` cuts off "custom:" and leaves the stage id. The stage must belong to the item's
        // own tracker: an item in one tracker that names another tracker's stage is not held.
        if (!held && item.stage.startsWith(QLatin1String("custom:")))
            held = db.scalarInt(
                         QStringLiteral("SELECT COUNT(*) FROM custom_stages WHERE id = ? AND builtin IS NULL "
                                        "AND tracker_id = ?"),
                         {item.stage.mid(7), item.tracker})
                       .value_or(0) == 1;
        if (held) continue;
        std::optional<QString> start;
        if (item.builtInTracker) {
            start = QStringLiteral("applied");
        } else {
            // The id comes last in the order to settle ties in `sort_key` and `created_at`, so
            // copies with the same rows pick the same stage.
            const auto first =
                db.query(QStringLiteral(
                             "SELECT id FROM custom_stages WHERE tracker_id = ? AND builtin IS NULL ORDER BY "
                             "sort_key, created_at, id LIMIT 1"),
                         {item.tracker}, [](const Row& row) { return row.text(0); });
            if (!first.empty() && first.front()) start = QStringLiteral("custom:") + *first.front();
        }
        // A tracker with no stage of its own gives no start, and the item keeps the stage it had.
        if (start)
            db.run(QStringLiteral("UPDATE applications SET stage = ? WHERE id = ?"), {*start, item.id});
    }
}

}  // namespace

// Hashes a fixed label, the table and the old id. The zero bytes keep the parts apart, so "ab"
// with "c" and "a" with "bc" give different ids, and the table name gives equal ids in two tables
// different results. Changing any part would make computers derive different ids for one record.
QString mendedID(const QString& table, const QString& id) {
    QByteArray digest =
        Sha256::digest(QByteArrayLiteral("vantel.mended-id") + '\0' + table.toUtf8() + '\0' + id.toUtf8());
    digest.truncate(16);
    // Version 8 (a UUID whose bits are the maker's own) and the RFC variant.
    digest[6] = static_cast<char>((digest[6] & 0x0F) | 0x80);
    // Byte 6 keeps its low four bits and byte 8 its low six: 0xF7 becomes 0x87 in the first and
    // 0xB7 in the second.
    digest[8] = static_cast<char>((digest[8] & 0x3F) | 0x80);
    // Printed by the same function `isRecordID` compares with, so a mended id passes that test and
    // a second run leaves it alone.
    return uuidString(QUuid::fromRfc4122(digest));
}

void apply(SQLiteDatabase& db) {
    // Every computer of a team mends its copy alike, so nothing of this is sent.
    db.run(QStringLiteral("INSERT OR IGNORE INTO sync_applying (flag) VALUES (1)"));
    // Must come before `mendStages`, which would otherwise judge items by stage ids that are about
    // to change.
    mendIDs(db);
    mendColours(db);
    mendStages(db);
    db.run(QStringLiteral("DELETE FROM sync_applying"));
}

}  // namespace vantel::StoredValueMend
