// The writers a restore runs inside its one immediate transaction, on its own
// connection. Every writer throws the SQLiteError of a failing statement unchanged and
// BackupError::restoreFailed for a row it cannot translate; the restore rolls back on
// either. Rows of one shape go through one statement prepared once and stepped per row.
// Ids, texts and names are UTF-8 as the validated backup holds them.
#pragma once

#include "Backup/BackupReader.h"
#include "Backup/RestoreResult.h"
#include "Notes/Database/SQLiteDatabase.h"
#include "Notes/Database/SQLiteStatement.h"
#include "Support/Clock.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantel::restore {

using Db = SQLiteDatabase;
using Statement = SQLiteStatement;
// Backup id to the id of the live row it became.
using IdMap = std::unordered_map<std::string, std::string>;
using IdSet = std::unordered_set<std::string>;

// MARK: Values

inline void bind(Statement& s, int at, const std::string& text) {
    s.bindText(at, text);
}
inline void bind(Statement& s, int at, const char* text) {
    s.bindText(at, text);
}
inline void bind(Statement& s, int at, std::int64_t number) {
    s.bindInt(at, number);
}
inline void bind(Statement& s, int at, int number) {
    s.bindInt(at, number);
}
inline void bind(Statement& s, int at, const OptText& text) {
    text ? s.bindText(at, *text) : s.bindNull(at);
}
inline void bind(Statement& s, int at, const OptInt& number) {
    number ? s.bindInt(at, *number) : s.bindNull(at);
}
inline void bind(Statement& s, int at, std::nullptr_t) {
    s.bindNull(at);
}

// Note-like text as the note store binds it: a blob of its bytes when it starts with NUL.
struct Content {
    const std::string& text;
};
inline void bind(Statement& s, int at, Content content) {
    if (!content.text.empty() && content.text.front() == '\0')
        s.bindBlob(at, QByteArray(content.text.data(), static_cast<qsizetype>(content.text.size())));
    else
        s.bindText(at, content.text);
}

// Binds the values at 1, 2, ... and steps; the change count.
template <typename... Values>
std::int64_t put(Statement& s, const Values&... values) {
    int at = 1;
    (bind(s, at++, values), ...);
    return s.run();
}

QString q(const std::string& text);
std::string s(const QString& text);
// Column 0 of the first row as an integer; 0 without a row or for NULL.
std::int64_t count(Db& db, const QString& sql, const SQLValues& values = {});
// Column 0 of every row as text.
std::vector<std::string> texts(Db& db, const QString& sql, const SQLValues& values = {});

// MARK: Keys and ids

// The organiser's name key: case-folded without locale rules, then composed.
std::string nameKey(const std::string& name);
std::string roleKey(const std::string& role);
std::string identityKey(const BackupReference& reference);
// A new random id, upper-case.
std::string freshId();
// `id`, or a fresh id when `taken` holds it; the id used joins `taken`.
std::string idOrFresh(const std::string& id, IdSet& taken);
// The live id a backup id maps to; restoreFailed when the map lacks it.
const std::string& translated(const IdMap& map, const std::string& id);

// `name` for n = 1, else the name, a space and n, the name cut (at a scalar, trailing
// white space dropped) so the whole stays within the 80 scalars a name may have.
std::string numberedName(const std::string& name, int n);

// MARK: Sort keys

// The keys appended after the rows of one hand-ordered list. The reader refuses a key
// beyond ±bound, so a key past the bound (or past the 64-bit end) never gets written:
// the list is first renumbered densely from 0, order kept, and appending goes on after it.
class SortKeys {
public:
    // `table` and `where` (with its values) select the list's rows; `order` breaks ties
    // of sort_key when renumbering (a column or "rowid").
    SortKeys(Db& db, QString table, QString where, SQLValues values, std::int64_t bound,
             QString order = "id");
    // The key for one more row: the largest live key plus 1, then one more each call.
    std::int64_t next();
    // Gives a key back that next() returned and that was not used.
    void unuse() { --next_; }

private:
    void renumber();
    Db& db_;
    QString table_, where_, order_;
    SQLValues values_;
    std::int64_t bound_;
    bool started_ = false;
    std::int64_t next_ = 0;
};

inline constexpr std::int64_t listBound = 1'000'000'000'000'000;  // lists, saved views, templates
inline constexpr std::int64_t smallBound = 1'000'000'000;         // snippets, trackers, stages

// MARK: Writers shared by both modes

inline constexpr const char* insertReferenceSQL =
    "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, identity_method, "
    "created_at, updated_at)\nVALUES (?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char* insertNoteSQL =
    "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES (?, ?, ?, ?, ?)";
void insertReference(Statement& statement, const BackupReference& reference, const std::string& id);

// Email statuses, reminders and pins; reference ids through `refMap` when given.
void putFormat7(const ValidatedBackup& backup, const IdMap* refMap, Db& db);
// Note versions, attachments, email views, person cards and company summaries. Without
// maps every row keeps its ids; with them a summary goes to the live company its backup
// company became, and one whose company is not in `companyMap` is left out.
void putFormat8(const ValidatedBackup& backup, const IdMap* refMap, const IdMap* companyMap, Db& db);
// A saved-view definition with its tag ids mapped; the text unchanged when nothing maps
// or it cannot be read or written again.
std::string remappedDefinition(const std::string& definition, const IdMap& tagMap);

// MARK: Replace

struct BeforeCounts {
    std::int64_t notes = 0, chains = 0, chainItems = 0, emailLabels = 0, tags = 0;
};
// Replaces what the backup's level holds; keeps lists and tags of a format-1 backup and
// saved views and templates below format 3. Ends with `added`.
void replaceAll(const ValidatedBackup& backup, Db& db, RestoreResult& result, const BeforeCounts& before);
// After the note-count check: every table's count, then the sync tables emptied.
void verifyReplace(const ValidatedBackup& backup, Db& db, const RestoreResult& result,
                   const BeforeCounts& before);
void replaceNotesKeepingOrganiser(const ValidatedBackup& backup, Db& db, RestoreResult& result);
void repointKeptViews(const IdMap& oldTagKeys, const std::vector<BackupTag>& newTags, Db& db);

// MARK: Merge

void merge(const ValidatedBackup& backup, Db& db, RestoreResult& result, const Clock& clock);

struct ThreadMerge {
    std::int64_t added = 0;
    IdMap companies;  // backup company id to live company id
};
ThreadMerge mergeThreads(const ValidatedBackup& backup, const IdMap& refMap, Db& db);

enum class OrderedTable { savedViews, noteTemplates, replySnippets };
struct OrderedRecord {
    std::string id, name, text;
    std::int64_t sortKey = 0, createdAt = 0, updatedAt = 0;
};
// A record whose id is live lands on that record (taking its name and content only when
// strictly newer); the others are appended after the live ones. A record whose name is
// taken is left out when the holder has the same content, else added under the first
// free numbered name.
std::int64_t mergeOrdered(OrderedTable table, std::vector<OrderedRecord> records, Db& db);

std::int64_t mergeApplications(const ValidatedBackup& backup, const IdMap& refMap, Db& db,
                               const Clock& clock);
void mergeItemData(const ValidatedBackup& backup, const IdMap& appMap, const IdMap& trackerMap, Db& db);

}  // namespace vantel::restore
