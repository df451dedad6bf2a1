// Names of received records: free variants so storing never breaks a uniqueness rule,
// and settling a field name or item role that two records claim, by id, the same way on
// every Mac. Runs inside applyRemote's write, where the change capture is silent.
#include "Notes/Organizer/OrganizerStore.h"

#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/RemoteChangeRules.h"
#include "Notes/RecordLimits.h"
#include "Support/Text.h"

#include <functional>

namespace vantel {

namespace {

// The name, or the first of "name (2)", "name (3)", ... that is not taken, the name cut
// at a character boundary so that the variant stays within its length.
QString freeVariant(const QString& name, const RecordLimits::Length& length,
                    const std::function<bool(const QString&)>& taken) {
    // The name is tried unchanged first, so a name without a clash is stored exactly as received
    // and is never shortened here.
    if (!taken(name)) return name;
    for (qint64 n = 2;; ++n) {
        // With "Stage" and "Stage (2)" taken, n = 2 fails and n = 3 gives "Stage (3)". Each pass
        // starts again from the full name, because the suffix grows, for instance from " (9)" to "
        // (10)", and the room left for the base shrinks with it.
        const QString suffix = QStringLiteral(" (") + QString::number(n) + QStringLiteral(")");
        QString base = name;
        while (!base.isEmpty() && !RecordLimits::fits(length, base + suffix))
            base = Text::characterPrefix(base, Text::characterCount(base) - 1);
        // The base is trimmed after the cut, since a cut that ends just after a space would
        // otherwise leave two spaces before the bracket. Trimming only shortens, so the length
        // check above still holds.
        const QString candidate = Text::trimmed(base, Text::isWhiteSpace) + suffix;
        if (!taken(candidate)) return candidate;
    }
}

// Whether another row of `names` (id, name) has the name's key, as a backup compares them.
bool nameKeyTaken(const std::vector<std::pair<std::optional<QString>, QString>>& names,
                  const QString& candidate, const QString& except) {
    // The names are compared by key and not by their text, so two spellings with the same key
    // count as one name.
    const QString wanted = OrganizerNaming::nameKey(candidate);
    // The row whose id is `except` is passed over, so a record does not clash with the name it
    // already holds.
    for (const auto& [id, name] : names)
        if (id != except && OrganizerNaming::nameKey(name) == wanted) return true;
    return false;
}

}  // namespace

QString OrganizerStore::freeTrackerName(const QString& name, const QString& except) {
    // The names are read once and every candidate is then checked in memory, however many variants
    // it takes.
    const auto names =
        db_->query(QStringLiteral("SELECT id, name FROM trackers"), {}, [](const SQLiteDatabase::Row& row) {
            return std::make_pair(row.text(0), row.text(1).value_or(QString()));
        });
    return freeVariant(name, RecordLimits::name,
                       [&](const QString& candidate) { return nameKeyTaken(names, candidate, except); });
}

QString OrganizerStore::freeFieldName(const QString& name, const QString& tracker, const QString& except) {
    const auto names = db_->query(QStringLiteral("SELECT id, name FROM tracker_fields WHERE tracker_id = ?"),
                                  {tracker}, [](const SQLiteDatabase::Row& row) {
                                      return std::make_pair(row.text(0), row.text(1).value_or(QString()));
                                  });
    return freeVariant(name, RecordLimits::name,
                       [&](const QString& candidate) { return nameKeyTaken(names, candidate, except); });
}

QString OrganizerStore::freeRole(const QString& role, const QString& tracker, const QString& companyKey,
                                 const QString& except) {
    // A role has to be free only within one tracker and one company key, so the same role may
    // stand under another company. Each candidate costs one query, on the stored role_key.
    return freeVariant(role, RecordLimits::role, [&](const QString& candidate) {
        return db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM applications WHERE tracker_id = ? AND "
                                             "company_key = ? AND role_key = ? AND id <> ?"),
                              {tracker, companyKey, RemoteChangeRules::roleKey(candidate), except})
                   .value_or(0) >= 1;
    });
}

std::optional<QString> OrganizerStore::fieldNamed(const QString& name, const QString& tracker,
                                                  const QString& except) {
    const QString wanted = OrganizerNaming::nameKey(name);
    // The key is computed in code, so the rows are filtered here and not in the SQL. The order by
    // id makes the smallest matching id the answer when several rows share the key.
    const auto ids = db_->query(
        QStringLiteral("SELECT id, name FROM tracker_fields WHERE tracker_id = ? AND id <> ? ORDER BY id"),
        {tracker, except}, [&](const SQLiteDatabase::Row& row) -> std::optional<QString> {
            if (OrganizerNaming::nameKey(row.text(1).value_or(QString())) != wanted) return std::nullopt;
            return row.text(0);
        });
    for (const auto& id : ids)
        if (id) return id;
    return std::nullopt;
}

void OrganizerStore::settleClash(const SyncSchema::Table& table, const SyncOp& op, const QString& team,
                                 const std::optional<QString>& value) {
    const bool item = table.kind == QLatin1String("item");
    const QString column = item ? QStringLiteral("role") : QStringLiteral("name");
    // A clash can be settled only inside a known tracker and for a value that is present, so an
    // operation without a parent or with a cleared value changes nothing.
    if (!op.parent || !value) return;
    const QString& tracker = *op.parent;

    const auto companyKeyOf = [&](const QString& id) {
        return firstText(QStringLiteral("SELECT company_key FROM applications WHERE id = ?"), {id})
            .value_or(QString());
    };
    // For an item the company key comes from the stored row of op.id, so that row must already
    // exist when this runs.
    const std::optional<QString> rival =
        item ? firstText(
                   QStringLiteral("SELECT id FROM applications WHERE tracker_id = ? AND company_key = ? AND "
                                  "role_key = ? AND id <> ?"),
                   {tracker, companyKeyOf(op.id), RemoteChangeRules::roleKey(*value), op.id})
             : fieldNamed(*value, tracker, op.id);
    if (!rival) return;

    // Comparing the ids gives the same keeper whichever record arrived first: of "3f" and "a1",
    // "3f" keeps the name. The yielding row is first parked under a control character plus its own
    // id, so the two rows do not hold the same name at any step. Once the keeper has the value,
    // the search for a free variant finds it taken, so "Engineer" becomes "Engineer (2)" or a
    // later number.
    const QString keeper = std::min(op.id, *rival);
    const QString yielding = std::max(op.id, *rival);
    // A role and its role_key are written together, because the lookups above go by the key.
    const auto set = [&](const QString& id, const QString& text) {
        if (item)
            db_->run(QStringLiteral("UPDATE applications SET role = ?, role_key = ? WHERE id = ?"),
                     {text, RemoteChangeRules::roleKey(text), id});
        else
            db_->run(QStringLiteral("UPDATE tracker_fields SET name = ? WHERE id = ?"), {text, id});
    };
    set(yielding, QChar(0x0001) + yielding);
    set(keeper, *value);
    set(yielding, item ? freeRole(*value, tracker, companyKeyOf(yielding), yielding)
                       : freeFieldName(*value, tracker, yielding));
    // Both rows are queued by hand, whichever of them was received, so that the settled names are
    // sent on as well.
    for (const QString& id : {keeper, yielding})
        db_->run(
            QStringLiteral("INSERT INTO sync_outbox (team_id, tracker_id, kind, record_id, parent_id, col) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            {team, tracker, table.kind, id, tracker, column});
}

}  // namespace vantel
