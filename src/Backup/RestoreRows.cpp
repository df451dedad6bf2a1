// Small rules every restore writer shares: keys, ids, numbered names and the sort keys
// appended after a hand-ordered list.
#include "Backup/RestoreWriters.h"

#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

#include <limits>

namespace vantel::restore {

// The byte count is passed along, so a NUL inside the text does not end it early.
QString q(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string s(const QString& text) {
    return text.toStdString();
}

std::int64_t count(Db& db, const QString& sql, const SQLValues& values) {
    return db.scalarInt(sql, values).value_or(0);
}

std::vector<std::string> texts(Db& db, const QString& sql, const SQLValues& values) {
    return db.query(sql, values,
                    [](const Db::Row& row) { return row.text(0).value_or(QString()).toStdString(); });
}

std::string nameKey(const std::string& name) {
    return s(OrganizerNaming::nameKey(q(name)));
}
std::string roleKey(const std::string& role) {
    return s(OrganizerStore::roleKey(q(role)));
}

std::string identityKey(const BackupReference& reference) {
    // The reader's own function builds the key, so a reference compared here and one compared by
    // the reader agree on what counts as the same message.
    return BackupReader::identityKey(reference.accountKey, reference.messageId,
                                     reference.fallbackFingerprint);
}

std::string freshId() {
    return s(newUUIDString());
}

std::string idOrFresh(const std::string& id, IdSet& taken) {
    // The id used joins the set at once, so a second row with the same id later in the run gets a
    // fresh one.
    std::string chosen = taken.contains(id) ? freshId() : id;
    taken.insert(chosen);
    return chosen;
}

// The reference points into the map and stays good while that entry exists; inserting other
// entries does not move it.
const std::string& translated(const IdMap& map, const std::string& id) {
    const auto found = map.find(id);
    if (found == map.end()) throw BackupError(BackupError::Case::restoreFailed);
    return found->second;
}

std::string numberedName(const std::string& name, int n) {
    if (n <= 1) return name;
    const QString suffix = QStringLiteral(" ") + QString::number(n);
    // Cutting happens on whole code points, so a character outside the basic plane is never left
    // as half a surrogate pair.
    QList<uint> scalars = q(name).toUcs4();
    // For n = 12 the suffix " 12" takes 3 of the 80 scalars, so at most 77 of the name remain.
    const qsizetype room = OrganizerNaming::maxNameScalars - suffix.size();
    if (scalars.size() > room) scalars.resize(room);
    QString base = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size());
    while (!base.isEmpty() && base.back().isSpace()) base.chop(1);
    return s(base + suffix);
}

// MARK: SortKeys

SortKeys::SortKeys(Db& db, QString table, QString where, SQLValues values, std::int64_t bound, QString order)
    : db_(db),
      table_(std::move(table)),
      where_(std::move(where)),
      order_(std::move(order)),
      values_(std::move(values)),
      bound_(bound) {}

std::int64_t SortKeys::next() {
    if (!started_) {
        started_ = true;
        // `where_` is glued straight after the table name, so it must be empty or bring its own
        // leading space and WHERE.
        const auto largest =
            db_.scalarInt(QStringLiteral("SELECT MAX(sort_key) FROM ") + table_ + where_, values_);
        if (!largest) {
            // The maximum is tested before 1 is added, as the addition would overflow.
            next_ = 0;
        } else if (*largest == std::numeric_limits<std::int64_t>::max() || *largest + 1 > bound_) {
            renumber();
        } else {
            // A largest key far below the range is lifted into it: with a bound of 1000, a largest
            // key of -1005 gives -1000, not -1004.
            next_ = std::max<std::int64_t>(*largest + 1, -bound_);
        }
    }
    // Appending itself can pass the bound. Renumbering sees only rows already in the table, so
    // write each key's row before asking for the next key.
    if (next_ > bound_) renumber();
    return next_++;
}

void SortKeys::renumber() {
    const auto rows = db_.query(QStringLiteral("SELECT rowid FROM ") + table_ + where_ +
                                    QStringLiteral(" ORDER BY sort_key, ") + order_,
                                values_, [](const Db::Row& row) { return row.int64(0).value_or(0); });
    // The row ids were all read before the first update, so changing sort keys cannot disturb the
    // order being read. Keys 5, 5, 9 become 0, 1, 2, and the next key is 3.
    Statement update(
        db_, (QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET sort_key = ? WHERE rowid = ?"))
                 .toUtf8()
                 .constData());
    std::int64_t key = 0;
    for (const std::int64_t rowid : rows) put(update, key++, rowid);
    next_ = key;
}

}  // namespace vantel::restore
