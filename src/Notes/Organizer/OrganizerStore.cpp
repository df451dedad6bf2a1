#include "Notes/Organizer/OrganizerStore.h"

#include "Notes/Organizer/EmailSearchIndex.h"
#include "Notes/Organizer/SearchReading.h"

#include "Markdown/Checklist.h"
#include "Markdown/MarkdownPlainText.h"
#include "Notes/NormalForms/SenderNormalizer.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Notes/RecordLimits.h"
#include "Support/RepeatedTexts.h"
#include "Support/Text.h"
#include "Support/Uuid.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

#include <sqlite3.h>

namespace vantel {

namespace {

// vantel_fold(text): full Unicode case folding then NFC, the same for a text forever.
// ASCII-only texts, the common case, skip ICU.
void foldFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int length = sqlite3_value_bytes(arguments[0]);
    if (bytes == nullptr) {
        sqlite3_result_text(context, "", 0, SQLITE_STATIC);
        return;
    }
    const QByteArray folded = EmailSearchIndex::fold(bytes, std::size_t(length));
    sqlite3_result_text(context, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// The unique index of email_references is on COALESCE(account_key, ''), so the lookup
// states that expression (the unary plus keeps SQLite from rewriting it away); the
// plain account_key condition alone would scan the whole table.
QString referenceLookup(const MessageIdentity& identity, SQLValues& values) {
    if (identity.which() == MessageIdentity::Case::rfc) {
        values = {*identity.account(), *identity.account(), *identity.messageID()};
        return QStringLiteral(
            "SELECT id FROM email_references WHERE COALESCE(account_key, '') = ? AND +account_key = ? "
            "AND message_id = ? AND identity_method = 'rfc_message_id'");
    }
    values = {*identity.messageID()};
    return QStringLiteral(
        "SELECT id FROM email_references WHERE COALESCE(account_key, '') = '' AND +account_key IS NULL "
        "AND message_id = ? AND identity_method = 'rfc_message_id'");
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

}  // namespace

// MARK: Time

Clock::WallTime wallTimeFromMilliseconds(std::int64_t milliseconds) {
    return wallTimeClampedOfMilliseconds(milliseconds);
}

Clock::WallTime wallTimeFromSeconds(std::int64_t seconds) {
    if (const auto time = wallTimeOf(seconds)) return *time;
    return seconds < 0 ? Clock::WallTime::min() : Clock::WallTime::max();
}

std::optional<std::int64_t> OrganizerStore::storableTime(const std::optional<Clock::WallTime>& time) {
    if (!time) return std::nullopt;
    const std::int64_t milliseconds = millisecondsSince1970(*time);
    if (!RecordLimits::isTime(milliseconds)) return std::nullopt;
    return milliseconds;
}

std::optional<CompanyIdentity> OrganizerStore::storableCompany(
    const std::optional<CompanyIdentity>& company) {
    if (!company || !RecordLimits::isKey(company->key)) return std::nullopt;
    const auto name = OrganizerNaming::cleanName(company->name);
    if (!name || !RecordLimits::isCompanyName(*name)) return std::nullopt;
    CompanyIdentity kept{company->key, *name, company->domain};
    if (kept.domain && !RecordLimits::isKey(*kept.domain)) kept.domain.reset();
    return kept;
}

std::int64_t millisecondsSince1970(Clock::WallTime time) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    std::int64_t milliseconds = nanoseconds / 1'000'000;
    const std::int64_t rest = nanoseconds % 1'000'000;
    if (rest >= 500'000) ++milliseconds;
    if (rest <= -500'000) --milliseconds;
    return milliseconds;
}

std::int64_t OrganizerStore::nowMilliseconds() const {
    return millisecondsSince1970(clock_->now());
}

QString OrganizerStore::searchFold(const QString& text) {
    return Text::nfc(Text::foldCase(text));
}

// MARK: Opening

OrganizerStore::OrganizerStore(const QString& path, const Clock& clock) : clock_(&clock), path_(path) {
    if (!QFileInfo(path).isFile()) throw OrganizerError::unsupportedSchema(0);
    try {
        db_ = std::make_unique<SQLiteDatabase>(path);
        const std::int64_t version = db_->scalarInt(QStringLiteral("PRAGMA user_version")).value_or(0);
        if (version != supportedSchemaVersion) {
            db_->close();
            throw OrganizerError::unsupportedSchema(static_cast<int>(version));
        }
        // Home's refresh walks the company and date indexes whole and probes six tables for
        // each followed email: about 55 MiB of pages in a store of 100,000 emails, which a
        // smaller cache reads from the file again on every refresh. Pages are only taken as
        // they are read, so a small store keeps a small cache. A store too large for that
        // cache (a million emails read several hundred MiB) gets a small one: its refresh
        // reads through the system's cache either way, and the full cache, with a sort's
        // memory of as much, was a third of the process's peak.
        const std::int64_t bytes = db_->scalarInt(QStringLiteral("PRAGMA page_count")).value_or(0) *
                                   db_->scalarInt(QStringLiteral("PRAGMA page_size")).value_or(0);
        db_->exec(bytes > boundedCacheFromBytes ? QStringLiteral("PRAGMA cache_size = -16384")
                                                : QStringLiteral("PRAGMA cache_size = -65536"));
        // The file is not mapped: a refresh at a million emails probes pages all over a file
        // of over a gigabyte, and mapped, each page read stays in the process's resident
        // memory (1.5 GB) and, in a memory limit, is fought over with the heap. Read through
        // the cache, the kernel keeps them as it keeps any file's pages; the refresh costs
        // the same when they are there (979 and 785 ms mapped, 939 and 981 ms not).
        const int registered = sqlite3_create_function_v2(
            db_->handle(), "vantel_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
            foldFunction, nullptr, nullptr, nullptr);
        if (registered != SQLITE_OK)
            throw SQLiteError(registered, QString::fromUtf8(sqlite3_errmsg(db_->handle())));
    } catch (const SQLiteError& error) {
        throw OrganizerError::database(error.code(), error.message());
    }
}

void OrganizerStore::endReadsWhen(std::shared_ptr<const std::atomic<bool>> now) {
    endReads_ = std::move(now);
    sqlite3_progress_handler(
        db_->handle(), 1000,
        [](void* self) -> int {
            const auto* store = static_cast<const OrganizerStore*>(self);
            // A write holds the write lock from its first steps (BEGIN IMMEDIATE in write()):
            // only what holds none is cut, the search copy's long read included.
            return store->endReads_->load(std::memory_order_relaxed) &&
                           sqlite3_txn_state(store->db_->handle(), nullptr) != SQLITE_TXN_WRITE
                       ? 1
                       : 0;
        },
        this);
}

OrganizerStore::~OrganizerStore() {
    if (db_ && db_->isOpen() && endReads_) sqlite3_progress_handler(db_->handle(), 0, nullptr, nullptr);
    stopSearchReading();
    if (db_ && db_->isOpen() && searchIndex_) searchIndex_->detach();
}

OrganizerError OrganizerStore::mapped(const SQLiteError& error) {
    if (error.message().contains(QLatin1String("rfc_message_id identity required")))
        return OrganizerError(OrganizerError::Case::requiresMessageID);
    if (error.code() == SQLITE_CONSTRAINT && error.message().contains(QLatin1String("name_key")))
        return OrganizerError(OrganizerError::Case::nameTaken);
    return OrganizerError::database(error.code(), error.message());
}

// MARK: References and labels

std::optional<QString> OrganizerStore::findReference(const MessageIdentity& identity) {
    if (identity.which() == MessageIdentity::Case::fingerprint)
        throw OrganizerError(OrganizerError::Case::requiresMessageID);
    SQLValues values;
    const QString sql = referenceLookup(identity, values);
    const auto rows = db_->query(sql, values, [](const SQLiteDatabase::Row& row) { return row.text(0); });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

QString OrganizerStore::findOrCreateReference(const MessageIdentity& identity, std::int64_t now) {
    if (auto found = findReference(identity)) return *found;
    const QString id = newUUIDString();
    db_->run(QStringLiteral(
                 "INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                 "identity_method, created_at, updated_at) VALUES (?, ?, ?, NULL, 'rfc_message_id', ?, ?)"),
             {id, SQLValue(identity.account()), *identity.messageID(), now, now});
    return id;
}

void OrganizerStore::insertLabelLocked(const QString& referenceID, const MessageLabel& label,
                                       std::int64_t now) {
    std::optional<QString> senderKey;
    if (label.sender)
        if (auto sender = SenderNormalizer::normalize(*label.sender)) senderKey = sender->senderKey;
    const std::optional<std::int64_t> mailDate = storableTime(label.mailDate);
    // A label made by a path that knew only the subject (a tag, a status) takes the
    // sender and mail date it lacks; what it has is kept.
    db_->run(QStringLiteral(
                 "INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, updated_at) "
                 "VALUES (?, ?, ?, ?, ?) ON CONFLICT (email_reference_id) DO UPDATE SET "
                 "sender_key = coalesce(email_labels.sender_key, excluded.sender_key), "
                 "mail_date = coalesce(email_labels.mail_date, excluded.mail_date) "
                 "WHERE (email_labels.sender_key IS NULL AND excluded.sender_key IS NOT NULL) "
                 "OR (email_labels.mail_date IS NULL AND excluded.mail_date IS NOT NULL)"),
             {referenceID, OrganizerNaming::cleanTitle(label.title), SQLValue(senderKey), SQLValue(mailDate),
              now});
}

void OrganizerStore::dropLabel(const QString& referenceID) {
    static const char* const keepers[] = {"email_tags", "email_status", "email_reminders", "email_pins",
                                          "note_attachments"};
    QStringList tests;
    SQLValues values{referenceID};
    for (const char* table : keepers) {
        tests << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE email_reference_id = ?)")
                     .arg(QLatin1String(table));
        values.push_back(referenceID);
    }
    db_->run(QStringLiteral("DELETE FROM email_labels WHERE email_reference_id = ? AND NOT (") +
                 tests.join(QStringLiteral(" OR ")) + QStringLiteral(")"),
             values);
}

void OrganizerStore::releaseReference(const QString& referenceID) {
    if (db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM chain_items WHERE email_reference_id = ?"),
                       {referenceID})
            .value_or(0) != 0)
        return;
    const std::int64_t held =
        db_->scalarInt(
               QStringLiteral("SELECT (SELECT COUNT(*) FROM thread_items WHERE email_reference_id = ?) + "
                              "(SELECT COUNT(*) FROM application_emails WHERE email_reference_id = ?) + "
                              "(SELECT COUNT(*) FROM application_ignored WHERE email_reference_id = ?)"),
               {referenceID, referenceID, referenceID})
            .value_or(0);
    if (held != 0) return;
    dropLabel(referenceID);
    db_->run(
        QStringLiteral("DELETE FROM email_references WHERE id = ? AND NOT EXISTS (SELECT 1 FROM notes WHERE "
                       "email_reference_id = ?)"),
        {referenceID, referenceID});
}

// MARK: Identity guards

void OrganizerStore::requireUsable(const ResolvedIdentity& identity) {
    requireThreadable(identity);
    const MessageIdentity& primary = identity.primary;
    if (auto account = primary.account(); account && Text::containsAsciiControl(*account))
        throw OrganizerError(OrganizerError::Case::ambiguousIdentity);
    if (Text::containsAsciiControl(*primary.messageID()))
        throw OrganizerError(OrganizerError::Case::ambiguousIdentity);
}

void OrganizerStore::requireThreadable(const ResolvedIdentity& identity) {
    const auto messageID = identity.primary.messageID();
    if (identity.primary.which() == MessageIdentity::Case::fingerprint || !messageID || messageID->isEmpty())
        throw OrganizerError(OrganizerError::Case::requiresMessageID);
}

// MARK: The shared email row

QString OrganizerStore::emailColumns() {
    return QStringLiteral(
        "r.account_key, r.message_id, l.title, l.mail_date, n.content, ti.source, "
        "(SELECT group_concat(et.tag_id) FROM email_tags et WHERE et.email_reference_id = r.id), "
        "es.status, es.due_on, es.since, COALESCE(er.snoozed_until, er.remind_at), ep.pinned_at IS NOT "
        "NULL\n");
}

QString OrganizerStore::emailJoins() {
    return QStringLiteral(
        "\nLEFT JOIN thread_items ti ON ti.email_reference_id = r.id\n"
        "LEFT JOIN email_labels l ON l.email_reference_id = r.id\n"
        "LEFT JOIN notes n ON n.email_reference_id = r.id\n"
        "LEFT JOIN email_status es ON es.email_reference_id = r.id\n"
        "LEFT JOIN email_reminders er ON er.email_reference_id = r.id\n"
        "LEFT JOIN email_pins ep ON ep.email_reference_id = r.id\n");
}

bool OrganizerStore::hasIndexes(const QStringList& names) {
    std::int64_t present = 0;
    for (const QString& name : names)
        present +=
            db_->scalarInt(
                   QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND name = ?"),
                   {name})
                .value_or(0);
    return present == names.size();
}

namespace {

// The tag ids of a group_concat of them, read from its bytes: a page of thousands of rows
// makes no text of its ids.
QList<QUuid> tagsOf(QByteArrayView joined) {
    QList<QUuid> tags;
    while (!joined.isEmpty()) {
        const qsizetype comma = joined.indexOf(',');
        if (auto tag = parseUUIDUtf8(comma < 0 ? joined : joined.first(comma))) tags.push_back(*tag);
        if (comma < 0) break;
        joined = joined.sliced(comma + 1);
    }
    return tags;
}

// The newest `limit` emails of two walks, each read by `make` from a row whose last column
// (`keyColumn`) is its list key: one down the mail dates, stopped at the limit (the index
// gives ties in id order), and one down the creation dates of the undated emails, only to
// the last mail date read; merged here, so no row is sorted or read twice.
template <typename Email, typename Make, typename IdOf>
std::vector<Email> newestOfTwoWalks(SQLiteDatabase& db, const QString& dated, const QString& undated,
                                    int limit, bool idsDescending, int keyColumn, Make make, IdOf idOf) {
    struct Keyed {
        std::int64_t key;
        Email email;
    };
    const auto read = [&](const QString& sql, const SQLValues& values) {
        std::vector<Keyed> rows;
        db.query(sql, values, [&](const SQLiteDatabase::Row& row) {
            std::optional<Email> email = make(row);
            if (!email) return false;
            rows.push_back(Keyed{row.integer(keyColumn), std::move(*email)});
            return true;
        });
        return rows;
    };
    const std::size_t count = std::size_t(std::max(limit, 1));
    std::vector<Keyed> byMail = read(dated, {std::int64_t(count)});
    // Fewer dated emails than the limit: every undated one may be among the newest.
    const std::int64_t edge =
        byMail.size() == count ? byMail.back().key : std::numeric_limits<std::int64_t>::min();
    std::vector<Keyed> byCreation = read(undated, {std::int64_t(count), edge});
    // Ids compare as their text does, which their bytes in order give.
    const auto before = [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key > b.key;
        const QByteArray left = idOf(a.email).toRfc4122(), right = idOf(b.email).toRfc4122();
        return idsDescending ? left > right : left < right;
    };
    std::vector<Email> emails;
    emails.reserve(std::min(count, byMail.size() + byCreation.size()));
    auto mail = byMail.begin(), creation = byCreation.begin();
    while (emails.size() < count && (mail != byMail.end() || creation != byCreation.end())) {
        const bool fromMail =
            creation == byCreation.end() || (mail != byMail.end() && before(*mail, *creation));
        emails.push_back(std::move((fromMail ? mail++ : creation++)->email));
    }
    return emails;
}

}  // namespace

std::optional<std::vector<ThreadedEmail>> OrganizerStore::newestEmails(const QString& condition, int limit,
                                                                       bool idsDescending) {
    if (!hasIndexes({QStringLiteral("ix_email_labels_newest"), QStringLiteral("ix_email_undated_created")}))
        return std::nullopt;
    const QString order = idsDescending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    const QString head =
        QStringLiteral("SELECT r.id, ") + emailColumns() + QStringLiteral(", ti.thread_id, ");
    const QString dated = head +
                          QStringLiteral(
                              "nl.mail_date FROM email_labels nl INDEXED BY ix_email_labels_newest CROSS "
                              "JOIN email_references r ON r.id = nl.email_reference_id") +
                          emailJoins() + QStringLiteral("WHERE nl.mail_date IS NOT NULL AND ") + condition +
                          QStringLiteral("\nORDER BY nl.mail_date DESC, nl.email_reference_id ") + order +
                          QStringLiteral(" LIMIT ?1");
    const QString undated =
        head +
        QStringLiteral(
            "u.created_at FROM email_undated u INDEXED BY ix_email_undated_created CROSS JOIN "
            "email_references r ON r.id = u.email_reference_id") +
        emailJoins() + QStringLiteral("WHERE u.created_at >= ?2 AND ") + condition +
        QStringLiteral("\nORDER BY u.created_at DESC, u.email_reference_id ") + order +
        QStringLiteral(" LIMIT ?1");
    return newestOfTwoWalks<ThreadedEmail>(
        *db_, dated, undated, limit, idsDescending, 14,
        [](const SQLiteDatabase::Row& row) -> std::optional<ThreadedEmail> {
            auto item = threadItem(row);
            if (!item) return std::nullopt;
            const auto thread = row.isNull(13) ? std::nullopt : parseUUIDUtf8(row.bytes(13));
            return ThreadedEmail{thread, std::move(*item)};
        },
        [](const ThreadedEmail& email) { return email.item.id; });
}

std::optional<std::vector<EmailKey>> OrganizerStore::allEmailKeys(int limit) {
    return wrap([&]() -> std::optional<std::vector<EmailKey>> {
        if (!hasIndexes(
                {QStringLiteral("ix_email_labels_newest"), QStringLiteral("ix_email_undated_created")}))
            return std::nullopt;
        // allEmails' two walks with the status, the due day and the tags only. A label hangs
        // only off a Message-ID email (its trigger refuses any other), so the dated walk
        // stays in the date index and looks up no email row.
        const QString keys = QStringLiteral(
            "es.status, es.due_on, (SELECT group_concat(et.tag_id) FROM email_tags et WHERE "
            "et.email_reference_id = ");
        const QString dated =
            QStringLiteral("SELECT nl.email_reference_id, ") + keys +
            QStringLiteral(
                "nl.email_reference_id), nl.mail_date, nl.mail_date FROM email_labels nl INDEXED BY "
                "ix_email_labels_newest LEFT JOIN email_status es ON es.email_reference_id = "
                "nl.email_reference_id WHERE nl.mail_date IS NOT NULL ORDER BY nl.mail_date DESC, "
                "nl.email_reference_id DESC LIMIT ?1");
        const QString undated =
            QStringLiteral("SELECT u.email_reference_id, ") + keys +
            QStringLiteral(
                "u.email_reference_id), NULL, u.created_at FROM email_undated u INDEXED BY "
                "ix_email_undated_created LEFT JOIN email_status es ON es.email_reference_id = "
                "u.email_reference_id WHERE u.created_at >= ?2 ORDER BY u.created_at DESC, "
                "u.email_reference_id DESC LIMIT ?1");
        std::vector<EmailKey> emails = newestOfTwoWalks<EmailKey>(
            *db_, dated, undated, limit, true, 5,
            [](const SQLiteDatabase::Row& row) -> std::optional<EmailKey> {
                const auto id = parseUUIDUtf8(row.bytes(0));
                if (!id) return std::nullopt;
                EmailKey key{*id, std::nullopt, std::nullopt, row.text(2), tagsOf(row.bytes(3))};
                if (const auto status = row.text(1)) key.status = trackerStatusFromRaw(*status);
                if (auto date = row.int64(4)) key.mailDate = wallTimeOfMilliseconds(*date);
                return key;
            },
            [](const EmailKey& key) { return key.id; });
        std::reverse(emails.begin(), emails.end());
        return emails;
    });
}

QString OrganizerStore::datedLabels() {
    // Without statistics SQLite looks a date up through the label table's key and row, so
    // the index is named; a file that could not take it yet reads through the key.
    const bool indexed =
        db_->scalarInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' "
                                      "AND name = 'ix_email_labels_date'"))
            .value_or(0) == 1;
    return indexed ? QStringLiteral("email_labels l INDEXED BY ix_email_labels_date")
                   : QStringLiteral("email_labels l");
}

std::optional<QString> OrganizerStore::firstLine(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString& content = *text;
    qsizetype start = 0;
    const qsizetype size = content.size();
    bool found = false;
    while (start < size) {
        qsizetype end = start;
        while (end < size && !isLineBreak(content[end])) ++end;
        if (end > start) {
            const QString line = Text::trimmedWhitespaceAndNewlines(content.mid(start, end - start));
            if (line.isEmpty() && !found) return std::nullopt;
            found = true;
            // Shown as text: a line of markers only ("---", an empty task box, a code fence)
            // gives way to the next line that reads as something.
            const QString plain =
                line.startsWith(QStringLiteral("```")) || line.startsWith(QStringLiteral("~~~"))
                    ? QString()
                    : MarkdownPlainText::line(line);
            if (!plain.isEmpty()) return plain.size() <= 200 ? plain : Text::characterPrefix(plain, 200);
        }
        start = end + 1;
    }
    // A note of markers only still has a note.
    if (found) return QString();
    return std::nullopt;
}

QList<QUuid> OrganizerStore::joinedTags(const std::optional<QString>& joined) {
    QList<QUuid> tags;
    if (joined)
        for (const QStringView piece : QStringView(*joined).split(u','))
            if (auto tag = parseUUID(piece.toString())) tags.push_back(*tag);
    return tags;
}

std::optional<ThreadItem> OrganizerStore::threadItem(const SQLiteDatabase::Row& row,
                                                     RepeatedTexts* repeated) {
    const auto id = parseUUIDUtf8(row.bytes(0));
    if (!id) return std::nullopt;

    ThreadItem item;
    item.id = *id;
    const auto account = repeated ? (*repeated)(row.text(1)) : row.text(1);
    const QString messageID = row.text(2).value_or(QString());
    item.identity =
        account ? MessageIdentity::rfc(*account, messageID) : MessageIdentity::unscopedRFC(messageID);
    item.title = row.text(3);
    if (auto date = row.int64(4)) item.mailDate = wallTimeOfMilliseconds(*date);
    if (const auto content = row.text(5)) {
        item.notePreview = firstLine(content);
        if (content->contains(QLatin1String("[ ]")))
            item.openTasks = int(Checklist::openLines(*content).size());
    }
    item.source =
        row.bytes(6) == QByteArrayView("manual") ? ThreadItemSource::manual : ThreadItemSource::automatic;
    item.tagIDs = tagsOf(row.bytes(7));
    if (const auto status = row.text(8)) item.status = trackerStatusFromRaw(*status);
    item.dueOn = repeated ? (*repeated)(row.text(9)) : row.text(9);
    if (auto since = row.int64(10)) item.statusSince = wallTimeOfMilliseconds(*since);
    // A reminder may lie beyond the clock (to 9999): the row then shows none.
    if (auto remind = row.int64(11)) item.remindAt = wallTimeOf(*remind);
    item.pinned = row.int64(12).value_or(0) != 0;
    return item;
}

std::vector<ThreadItem> OrganizerStore::emailRows(const QString& fromHead, const QString& rest,
                                                  const SQLValues& values) {
    return emailRows(QStringLiteral("SELECT r.id, ") + emailColumns() + fromHead + emailJoins() + rest,
                     values);
}

std::optional<QString> OrganizerStore::firstText(const QString& sql, const SQLValues& values) {
    const auto rows = db_->query(sql, values, [](const SQLiteDatabase::Row& row) { return row.text(0); });
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

std::vector<ThreadItem> OrganizerStore::emailRows(const QString& sql, const SQLValues& values) {
    std::vector<ThreadItem> items;
    RepeatedTexts repeated;
    db_->query(sql, values, [&](const SQLiteDatabase::Row& row) {
        if (auto item = threadItem(row, &repeated)) items.push_back(std::move(*item));
        return 0;
    });
    return items;
}

}  // namespace vantel
