// Searches through the folded copy in memory and through the cache file beside the store,
// against the statement that folds every row, on random data and random queries: each must
// give the same list every time.
#include "OrganizerStoreFixture.h"

#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/EmailSearchCache.h"
#include "Notes/Stores/NoteStore.h"
#include "Support/Uuid.h"

#include <QFile>
#include <QScopedValueRollback>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

namespace vantel::test {
namespace {

// Pieces of texts and queries: case and composition pairs, final sigma, the LIKE and
// quoting characters, a ligature and short pieces.
const char* const pieces[] = {"Straße",    "STRASSE",    "strasse",   "ΣΊΣΥΦΟΣ", "σίσυφος", "ς",
                              "caf\u00e9", "cafe\u0301", "CAFÉ",      "%",       "_",       "\\",
                              "'",         "\"",         "100%",      "a_b",     "Résumé",  "résumé",
                              "\ufb01le",  "file",       "İstanbul",  "ab",      "x",       " ",
                              "Offer",     "offer",      "interview", "Initech", "ß",       "é"};

// The parameter: whether searches go through the cache file (else the copy in memory).
class SearchIndexTest : public OrganizerStoreTest, public ::testing::WithParamInterface<bool> {
protected:
    SearchIndexTest() { useCache(*store); }
    void useCache(OrganizerStore& on) {
        on.setSearchCacheFrom(GetParam() ? 0 : std::numeric_limits<std::size_t>::max());
    }

    std::mt19937 random{20261215};

    int below(int n) { return int(random() % unsigned(n)); }
    bool chance(int percent) { return below(100) < percent; }
    QString piece() { return QString::fromUtf8(pieces[below(int(std::size(pieces)))]); }
    QString text(int most) {
        QString result;
        const int count = 1 + below(most);
        for (int i = 0; i < count; ++i) result += piece() + (chance(60) ? QStringLiteral(" ") : QString());
        return result.trimmed().isEmpty() ? QStringLiteral("x") : result;
    }

    void fill(int emails) {
        QStringList threads, tags;
        for (int i = 0; i < 6; ++i) {
            threads << (i == 0 ? QStringLiteral("thread-0") : newUUIDString());
            db().run(
                QStringLiteral("INSERT INTO threads (id, name, created_at, updated_at) VALUES (?, ?, 0, 0)"),
                {threads.back(), text(2)});
        }
        for (int i = 0; i < 5; ++i) {
            tags << newUUIDString();
            db().run(
                QStringLiteral(
                    "INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, 0, 0)"),
                {tags.back(), text(2), QStringLiteral("key %1").arg(i)});
        }
        for (int e = 0; e < emails; ++e) {
            // Some ids in another spelling than the store's own.
            const QString id = chance(10) ? newUUIDString().toLower() : newUUIDString();
            // Few distinct times, so ties fall back to the id.
            db().run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', ?, 0)"),
                {id, QStringLiteral("m%1").arg(e), std::int64_t(below(8))});
            if (chance(90))
                db().run(QStringLiteral(
                             "INSERT INTO email_labels (email_reference_id, title, sender_key, mail_date, "
                             "updated_at) VALUES (?, ?, ?, ?, 0)"),
                         {id, text(4), chance(30) ? SQLValue(QString(64, QLatin1Char('a'))) : SQLValue(),
                          chance(80) ? SQLValue(std::int64_t(below(8))) : SQLValue()});
            if (chance(40)) noteFor(id, text(6));
            if (chance(50))
                db().run(QStringLiteral(
                             "INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                             "VALUES (?, ?, 'auto', 0)"),
                         {id, threads[below(int(threads.size()))]});
            for (int t = below(3); t > 0; --t)
                db().run(
                    QStringLiteral("INSERT OR IGNORE INTO email_tags (email_reference_id, tag_id, added_at) "
                                   "VALUES (?, ?, 0)"),
                    {id, tags[below(int(tags.size()))]});
            if (chance(30))
                db().run(
                    QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) "
                                   "VALUES (?, ?, 0, 0)"),
                    {id, chance(50) ? QStringLiteral("open") : QStringLiteral("done")});
            if (chance(20))
                db().run(
                    QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, updated_at) "
                                   "VALUES (?, 100, 0)"),
                    {id});
        }
        fingerprintReference();
    }

    // A word: a piece of a stored text (any case), a short piece, or a piece of the pool.
    QString word() {
        if (chance(50)) {
            const auto texts =
                db().query(QStringLiteral("SELECT title FROM email_labels UNION ALL SELECT content "
                                          "FROM notes UNION ALL SELECT name FROM threads UNION ALL "
                                          "SELECT name FROM tags ORDER BY 1"),
                           {}, [](const SQLiteDatabase::Row& row) { return *row.text(0); });
            const QString& source = texts[std::size_t(below(int(texts.size())))];
            const int start = below(int(source.size()));
            QString part = source.mid(start, 1 + below(6));
            return chance(50) ? part.toUpper() : part;
        }
        if (chance(20)) return piece().left(1 + below(2));
        return piece();
    }

    SearchQuery query() {
        SearchQuery query;
        for (int i = 1 + below(3); i > 0; --i) query.words << word();
        if (chance(15)) query.status = chance(50) ? TrackerStatus::open : TrackerStatus::done;
        if (chance(10)) query.hasReminder = true;
        if (chance(10)) query.after = wallTimeFromMilliseconds(below(8));
        if (chance(10)) query.before = wallTimeFromMilliseconds(below(8));
        if (chance(5)) query.senderKey = QString(64, QLatin1Char('a'));
        return query;
    }

    // Today's statement, every row folded.
    std::vector<QUuid> folding(const SearchQuery& query, int limit) {
        SQLValues values;
        const QString sql = OrganizerStore::searchSQL(query, values, limit);
        std::vector<QUuid> ids;
        for (const auto& item : store->emailRows(sql, values)) ids.insert(ids.begin(), item.id);
        return ids;
    }
    std::vector<QUuid> indexed(const SearchQuery& query, int limit) {
        std::vector<QUuid> ids;
        for (const auto& item : store->searchEmails(query, limit)) ids.push_back(item.id);
        return ids;
    }
    // The search log's last row, and the last the cache file holds.
    std::int64_t logEnd() {
        return db().scalarInt(QStringLiteral("SELECT max(seq) FROM search_log")).value_or(0);
    }
    std::int64_t fileMark() {
        SQLiteDatabase file(EmailSearchCache::pathFor(path), true);
        return file.scalarInt(QStringLiteral("SELECT value FROM meta WHERE key = 'log'")).value_or(-1);
    }
    std::vector<QUuid> titled(const char* word, int limit = 500) {
        SearchQuery query;
        query.words << QString::fromUtf8(word);
        return indexed(query, limit);
    }
    void agreeOn(int queries) {
        for (int i = 0; i < queries; ++i) {
            const SearchQuery q = query();
            const int limit = chance(50) ? 1 + below(10) : 200;
            ASSERT_EQ(indexed(q, limit), folding(q, limit))
                << q.words.join(QStringLiteral(" | ")).toStdString();
        }
    }
};

TEST_P(SearchIndexTest, AgreesWithFoldingEveryRow) {
    fill(300);
    agreeOn(400);
    // An empty word is in every text; a word longer than any text is in none.
    for (const QStringList& words : {QStringList{QString()}, QStringList{QString(), QStringLiteral("x")},
                                     QStringList{QString(300, QLatin1Char('x'))}}) {
        SearchQuery q;
        q.words = words;
        EXPECT_EQ(indexed(q, 500), folding(q, 500));
    }
}

// after: and before: bound the copy's list by the dates it is sorted by: every pair of
// bounds, with and without a word and another filter, around emails whose creation time
// lies in the range but that have no mail date.
TEST_P(SearchIndexTest, DateBoundsAgreeWithFoldingEveryRow) {
    fill(300);
    for (int after = -1; after <= 8; ++after)
        for (int before = -1; before <= 8; ++before)
            for (const int variant : {0, 1, 2}) {
                SearchQuery q;
                q.words << (variant == 0 ? QString() : word());
                if (after >= 0) q.after = wallTimeFromMilliseconds(after);
                if (before >= 0) q.before = wallTimeFromMilliseconds(before);
                if (variant == 2) q.status = TrackerStatus::open;
                const int limit = chance(50) ? 1 + below(10) : 200;
                ASSERT_EQ(indexed(q, limit), folding(q, limit)) << after << ' ' << before << ' ' << variant;
            }
}

// A filter that holds few emails starts the search from its rows, one that holds many
// from the words: the lists agree either way, around the limit between the two as well.
TEST_P(SearchIndexTest, AgreesWhicheverSideStarts) {
    fill(300);
    for (const std::size_t rows : {std::size_t(0), std::size_t(1), std::size_t(40), std::size_t(100'000)}) {
        SCOPED_TRACE(rows);
        store->setFilterStartRows(rows);
        agreeOn(150);
    }
}

// The copy is read again after the store's own writes and after another connection's.
TEST_P(SearchIndexTest, FollowsChangesFromAnyConnection) {
    fill(120);
    agreeOn(50);
    store->tagEmail(rfc(QStringLiteral("m1")), std::nullopt, QStringLiteral("Zebra tag"));
    SearchQuery zebra;
    zebra.words << QStringLiteral("zebra");
    EXPECT_EQ(store->searchEmails(zebra, 10).size(), 1u);
    {
        SQLiteDatabase other(path);
        other.run(QStringLiteral("UPDATE threads SET name = 'Zebra Corp'"));
        other.run(QStringLiteral("UPDATE email_labels SET title = 'Wombat' WHERE rowid % 7 = 0"));
    }
    EXPECT_GT(store->searchEmails(zebra, 500).size(), 1u);
    agreeOn(50);
    {
        SQLiteDatabase other(path);
        other.run(QStringLiteral("DELETE FROM email_tags"));
        other.run(QStringLiteral("UPDATE threads SET name = 'Corp'"));
    }
    EXPECT_TRUE(store->searchEmails(zebra, 10).empty());
    agreeOn(50);
}

// is: and has:reminder searches walk the emails of their status or with a reminder, which
// follow another connection's changes of those as they follow its texts.
TEST_P(SearchIndexTest, StatusAndReminderSearchesFollowChangesFromAnyConnection) {
    fill(300);
    const auto agreeOnFilters = [&] {
        for (const auto status : {std::optional(TrackerStatus::open), std::optional(TrackerStatus::done),
                                  std::optional<TrackerStatus>()})
            for (const bool reminder : {false, true})
                for (int i = 0; i < 8; ++i) {
                    if (!status && !reminder) continue;
                    SearchQuery q;
                    q.words << (i == 0 ? QString() : word());
                    q.status = status;
                    q.hasReminder = reminder;
                    if (i == 7) q.after = wallTimeFromMilliseconds(3);
                    const int limit = i % 2 ? 3 : 200;
                    ASSERT_EQ(indexed(q, limit), folding(q, limit))
                        << q.words.join(QStringLiteral(" | ")).toStdString();
                }
    };
    agreeOnFilters();
    {
        SQLiteDatabase other(path);
        // Rewriting the values the copy already has logs nothing for it to take.
        const auto logged = [&] {
            return *other.scalarInt(QStringLiteral("SELECT count(*) FROM search_log"));
        };
        const auto before = logged();
        other.run(QStringLiteral("UPDATE email_status SET status = status, updated_at = updated_at + 1"));
        other.run(
            QStringLiteral("UPDATE email_reminders SET remind_at = remind_at, updated_at = updated_at + 1"));
        EXPECT_EQ(logged(), before);
        other.run(QStringLiteral("UPDATE email_status SET status = 'done' WHERE rowid % 3 = 0"));
        other.run(QStringLiteral("DELETE FROM email_reminders WHERE rowid % 2 = 0"));
        other.run(QStringLiteral(
            "INSERT OR IGNORE INTO email_status (email_reference_id, status, since, updated_at) SELECT id, "
            "'open', 0, 0 FROM email_references WHERE identity_method = 'rfc_message_id' AND rowid % 5 = 0"));
        other.run(QStringLiteral(
            "INSERT OR IGNORE INTO email_reminders (email_reference_id, remind_at, updated_at) SELECT id, "
            "100, "
            "0 FROM email_references WHERE identity_method = 'rfc_message_id' AND rowid % 7 = 0"));
    }
    agreeOnFilters();
    store->setEmailStatus(
        TrackerStatus::done, std::nullopt,
        *parseUUID(
            *db().query(
                     QStringLiteral(
                         "SELECT email_reference_id FROM email_status "
                         "WHERE status = 'open' AND email_reference_id = upper(email_reference_id) LIMIT 1"),
                     {}, [](const SQLiteDatabase::Row& row) { return *row.text(0); })
                 .begin()));
    agreeOnFilters();
}

// from: searches walk the sender's emails in list order: they follow another connection's
// change of a sender key as they follow its texts, staged, once the file took them, and for
// a key the file never held.
TEST_P(SearchIndexTest, FromSearchesFollowSenderChangesFromAnyConnection) {
    fill(300);
    const QString keys[] = {QString(64, QLatin1Char('a')), QString(64, QLatin1Char('b')),
                            QString(64, QLatin1Char('c')), QString(64, QLatin1Char('d'))};
    const auto agreeOnSenders = [&](const char* what) {
        SCOPED_TRACE(what);
        for (const QString& key : keys)
            for (int i = 0; i < 6; ++i) {
                SearchQuery q;
                q.senderKey = key;
                q.words << (i == 0 ? QString() : word());
                if (i == 2) q.status = TrackerStatus::open;
                if (i == 3) q.hasReminder = true;
                if (i == 4) q.after = wallTimeFromMilliseconds(3);
                for (const int limit : {3, 200})
                    ASSERT_EQ(indexed(q, limit), folding(q, limit))
                        << key.left(1).toStdString() << ' ' << i << ' ' << limit;
            }
    };
    agreeOnSenders("as filled");
    SQLiteDatabase other(path);
    // Every label: more than are staged, so the file takes them at once.
    other.run(QStringLiteral("UPDATE email_labels SET sender_key = CASE rowid % 3 WHEN 0 THEN ? WHEN 1 "
                             "THEN ? ELSE ? END"),
              {keys[0], keys[1], keys[2]});
    agreeOnSenders("all changed");
    other.run(QStringLiteral("UPDATE email_labels SET sender_key = ? WHERE rowid % 5 = 0"), {keys[1]});
    other.run(QStringLiteral("UPDATE email_labels SET sender_key = NULL WHERE rowid % 7 = 0"));
    other.run(QStringLiteral("UPDATE email_labels SET sender_key = ? WHERE rowid % 11 = 0"), {keys[3]});
    agreeOnSenders("some changed, staged");
    store->releaseSearchCache();
    agreeOnSenders("some changed, in the file");
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    agreeOnSenders("opened again");
}

// Random writes on the store's own connection between searches: the copy takes them in
// place and must still agree, cascades (deleted emails, threads and tags) included.
TEST_P(SearchIndexTest, FollowsRandomWritesInPlace) {
    fill(200);
    const auto anyOf = [&](const char* sql) {
        const auto ids = db().query(QString::fromUtf8(sql), {},
                                    [](const SQLiteDatabase::Row& row) { return *row.text(0); });
        return ids.empty() ? QString() : ids[std::size_t(below(int(ids.size())))];
    };
    const auto email = [&] {
        return anyOf("SELECT id FROM email_references WHERE identity_method = 'rfc_message_id'");
    };
    for (int step = 0; step < 120; ++step) {
        for (int writes = 1 + below(3); writes > 0; --writes) {
            const QString id = email();
            // A write the schema refuses is rolled back; the copy must not keep it either.
            try {
                switch (below(12)) {
                    case 0:
                        db().run(
                            QStringLiteral("UPDATE email_labels SET title = ? WHERE email_reference_id = ?"),
                            {text(4), id});
                        break;
                    case 1:
                        db().run(QStringLiteral(
                                     "UPDATE email_labels SET mail_date = ? WHERE email_reference_id = ?"),
                                 {std::int64_t(below(8)), id});
                        break;
                    case 2:
                        db().run(QStringLiteral("DELETE FROM notes WHERE email_reference_id = ?"), {id});
                        noteFor(id, text(6));
                        break;
                    case 3:
                        db().run(QStringLiteral("UPDATE notes SET content = ? WHERE email_reference_id = ?"),
                                 {text(6), id});
                        break;
                    case 4:
                        db().run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {id});
                        break;
                    case 5:
                        ensure(QStringLiteral("new%1").arg(step), text(4));
                        break;
                    case 6:
                        store->tagEmail(rfc(QStringLiteral("m%1").arg(below(200))), std::nullopt, text(2));
                        break;
                    case 7:
                        db().run(QStringLiteral("UPDATE tags SET name = ? WHERE id = ?"),
                                 {text(2), anyOf("SELECT id FROM tags")});
                        break;
                    case 8:
                        if (chance(30))
                            db().run(QStringLiteral("DELETE FROM tags WHERE id = ?"),
                                     {anyOf("SELECT id FROM tags")});
                        break;
                    case 9:
                        db().run(QStringLiteral("UPDATE threads SET name = ? WHERE id = ?"),
                                 {text(2), anyOf("SELECT id FROM threads")});
                        break;
                    case 10:
                        db().run(
                            QStringLiteral(
                                "INSERT OR REPLACE INTO thread_items (email_reference_id, thread_id, source, "
                                "added_at) VALUES (?, ?, 'manual', 0)"),
                            {id, anyOf("SELECT id FROM threads")});
                        break;
                    default:
                        if (chance(20))
                            db().run(QStringLiteral("DELETE FROM threads WHERE id = ?"),
                                     {anyOf("SELECT id FROM threads")});
                        else
                            db().run(QStringLiteral("DELETE FROM email_tags WHERE email_reference_id = ?"),
                                     {id});
                        break;
                }
            } catch (const SQLiteError&) {
            } catch (const OrganizerError&) {
            }
        }
        agreeOn(3);
    }
}

// Notes saved through the note store's own connection: the next search finds them by
// reading just those rows again. A commit of a connection that shares nothing, in the same
// interval as note saves, still makes the copy read everything. (The note store's first
// commit follows what it did while opening, which nobody watched: read with everything.)
TEST_P(SearchIndexTest, FollowsNoteStoreSavesByTheirRows) {
    fill(150);
    agreeOn(20);
    NoteStore notes(path);
    notes.save(QStringLiteral("opened"), rfc(QStringLiteral("m0")));
    agreeOn(1);
    SearchQuery quokka;
    quokka.words << QStringLiteral("QUOKKA");
    // Whether the email of the note store's note for `messageID` is among the hits.
    const auto found = [&](const QString& messageID) {
        const auto note = notes.note(rfc(messageID));
        const auto email =
            note ? db().query(QStringLiteral("SELECT email_reference_id FROM notes WHERE id = ?"),
                              {uuidString(note->id)},
                              [](const SQLiteDatabase::Row& row) { return *row.text(0); })
                 : std::vector<QString>{};
        const auto items = store->searchEmails(quokka, 500);
        return !email.empty() && std::any_of(items.begin(), items.end(), [&](const ThreadItem& item) {
            return QUuid::fromString(email.front()) == item.id;
        });
    };
    const std::size_t readings = store->searchCopyReadings();
    for (int step = 0; step < 12; ++step) {
        const QString messageID = QStringLiteral("m%1").arg(below(150));
        notes.save(text(3) + QStringLiteral(" quokka ") + text(3), rfc(messageID));
        EXPECT_TRUE(found(messageID));
        agreeOn(3);
        notes.save(text(4), rfc(messageID));
        EXPECT_FALSE(found(messageID));
        agreeOn(3);
    }
    // A note for an email the organizer never saw, and one deleted.
    notes.save(QStringLiteral("quokka"), rfc(QStringLiteral("brand-new")));
    EXPECT_TRUE(found(QStringLiteral("brand-new")));
    EXPECT_TRUE(notes.deleteNote(rfc(QStringLiteral("brand-new"))));
    EXPECT_FALSE(found(QStringLiteral("brand-new")));
    agreeOn(5);
    EXPECT_EQ(store->searchCopyReadings(), readings);

    // Saves mixed with the store's own writes and with another connection's.
    for (int step = 0; step < 6; ++step) {
        notes.save(QStringLiteral("quokka %1").arg(step), rfc(QStringLiteral("m%1").arg(below(150))));
        store->tagEmail(rfc(QStringLiteral("m%1").arg(below(150))), std::nullopt, text(2));
        if (step % 2 == 1) {
            SQLiteDatabase other(path);
            other.run(
                QStringLiteral("UPDATE email_labels SET title = 'Quokka ' || title WHERE rowid % 9 = ?"),
                {std::int64_t(step)});
        }
        notes.save(text(2), rfc(QStringLiteral("m%1").arg(below(150))));
        EXPECT_EQ(indexed(quokka, 500), folding(quokka, 500));
        agreeOn(5);
    }
    // The other connection's rows came from the search log, not from a whole reading.
    EXPECT_EQ(store->searchCopyReadings(), readings);
}

// Note saves, the store's own writes and lookups that write nothing, in any order: each
// commit comes straight after the one before, so the copy takes them all in place. A write
// of a connection that is not watched, anywhere among them, is taken from the search log.
TEST_P(SearchIndexTest, TakesInterleavedWatchedCommitsInPlace) {
    fill(120);
    agreeOn(5);
    NoteStore notes(path);
    const auto step = [&](bool outside) {
        const QString messageID = QStringLiteral("m%1").arg(below(120));
        // A write the schema or the store refuses is rolled back; the copy must not keep it.
        try {
            switch (below(outside ? 5 : 4)) {
                case 0:
                    notes.save(text(4), rfc(messageID));
                    break;
                case 1:
                    notes.note(rfc(messageID));
                    break;
                case 2:
                    store->tagEmail(rfc(messageID), std::nullopt, text(2));
                    break;
                case 3:
                    db().run(QStringLiteral("UPDATE email_labels SET title = ? WHERE rowid = ?"),
                             {text(3), std::int64_t(1 + below(100))});
                    break;
                default: {
                    SQLiteDatabase other(path);
                    other.run(QStringLiteral("UPDATE notes SET content = ? WHERE rowid = ?"),
                              {text(3), std::int64_t(1 + below(40))});
                }
            }
        } catch (const SQLiteError&) {
        } catch (const OrganizerError&) {
        }
    };
    // The note store opened after the copy was read, and its first commits follow ones it
    // never saw: read with everything, once.
    notes.save(QStringLiteral("first"), rfc(QStringLiteral("m0")));
    store->tagEmail(rfc(QStringLiteral("m0")), std::nullopt, QStringLiteral("First"));
    notes.save(QStringLiteral("second"), rfc(QStringLiteral("m0")));
    agreeOn(1);
    const std::size_t readings = store->searchCopyReadings();
    for (int round = 0; round < 150; ++round) {
        for (int writes = below(4); writes > 0; --writes) step(false);
        agreeOn(1);
    }
    EXPECT_EQ(store->searchCopyReadings(), readings) << "watched commits were read with everything";
    for (int round = 0; round < 100; ++round) {
        for (int writes = below(4); writes > 0; --writes) step(true);
        agreeOn(1);
    }
    EXPECT_EQ(store->searchCopyReadings(), readings) << "unwatched commits were read with everything";
}

// Another connection's writes, of any kind, reach the copy through the search log; a copy
// so far behind that the log no longer reaches back to it reads everything, and agrees.
TEST_P(SearchIndexTest, TakesUnwatchedCommitsFromTheLogUntilItIsPruned) {
    fill(150);
    agreeOn(5);
    const std::size_t readings = store->searchCopyReadings();
    const char* const writes[] = {
        "UPDATE email_labels SET title = 'Numbat ' || title WHERE rowid % 5 = 0",
        "UPDATE notes SET content = content || ' numbat' WHERE rowid % 3 = 0",
        "DELETE FROM email_references WHERE rowid % 11 = 0",
        "UPDATE threads SET name = 'Numbat works' WHERE rowid = 2",
        "UPDATE tags SET name = 'numbat' WHERE rowid = 1",
        "DELETE FROM email_tags WHERE rowid % 2 = 0",
        "UPDATE email_labels SET mail_date = 3 WHERE rowid % 4 = 1",
        "DELETE FROM threads WHERE rowid = 3",
    };
    SearchQuery numbat;
    numbat.words << QStringLiteral("numbat");
    for (const char* sql : writes) {
        {
            SQLiteDatabase other(path);
            other.exec(QStringLiteral("BEGIN IMMEDIATE"));
            other.run(QString::fromUtf8(sql));
            other.exec(QStringLiteral("COMMIT"));
        }
        EXPECT_EQ(indexed(numbat, 500), folding(numbat, 500)) << sql;
        agreeOn(5);
    }
    EXPECT_EQ(store->searchCopyReadings(), readings);
    // A commit of rows nothing searches (a reminder) costs no reading either.
    {
        SQLiteDatabase other(path);
        other.run(QStringLiteral("UPDATE email_reminders SET remind_at = 200"));
    }
    agreeOn(1);
    EXPECT_EQ(store->searchCopyReadings(), readings);

    // Far behind: the log keeps at most 8,192 rows.
    {
        SQLiteDatabase other(path);
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        for (int round = 0; round < 40; ++round)
            other.run(QStringLiteral("UPDATE email_labels SET title = ? || title"),
                      {QStringLiteral("r%1 ").arg(round)});
        other.exec(QStringLiteral("COMMIT"));
        EXPECT_LE(other.scalarInt(QStringLiteral("SELECT count(*) FROM search_log")), 8192);
    }
    agreeOn(5);
    EXPECT_EQ(store->searchCopyReadings(), readings + 1);
}

// The note store saves on its own thread and another connection writes now and then, while
// searches run here: whatever a search raced, once the writes stop the copy agrees again.
TEST_P(SearchIndexTest, AgreesAgainAfterConcurrentWrites) {
    fill(100);
    agreeOn(3);
    std::atomic<bool> stop = false;
    std::atomic<int> failures = 0;
    std::mutex failedMutex;
    QStringList failed;
    const auto fail = [&](const QString& what) {
        ++failures;
        const std::lock_guard lock(failedMutex);
        failed << what;
    };
    std::thread saving([&] {
        try {
            NoteStore notes(path);
            std::mt19937 own(7);
            for (int n = 0; !stop; ++n) {
                const QString messageID = QStringLiteral("m%1").arg(own() % 100);
                notes.save(
                    QStringLiteral("quokka %1 ").arg(n) + (own() % 2 ? QStringLiteral("résumé") : QString()),
                    rfc(messageID));
                if (n % 3 == 0) notes.note(rfc(QStringLiteral("m%1").arg(own() % 100)));
            }
        } catch (const std::exception& error) {
            fail(QStringLiteral("note store: ") + QString::fromUtf8(error.what()));
        } catch (...) {
            fail(QStringLiteral("note store"));
        }
    });
    std::atomic<int> outsideWrites = 0;
    std::thread outside([&] {
        try {
            SQLiteDatabase other(path);
            for (int n = 0; !stop; ++n) {
                try {
                    other.run(
                        QStringLiteral("UPDATE email_labels SET title = 'Quokka ' || ? WHERE rowid = ?"),
                        {std::int64_t(n), std::int64_t(1 + n % 90)});
                    ++outsideWrites;
                } catch (const SQLiteError& error) {
                    // The note store saves and checkpoints without a pause here, which can
                    // keep a writer that polls for the lock out past its timeout on a busy
                    // machine; such a writer tries again, as another program would.
                    if (error.code() != SQLITE_BUSY) throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(7));
            }
        } catch (const std::exception& error) {
            fail(QStringLiteral("other connection: ") + QString::fromUtf8(error.what()));
        } catch (...) {
            fail(QStringLiteral("other connection"));
        }
    });
    SearchQuery quokka;
    quokka.words << QStringLiteral("quokka");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        try {
            store->searchEmails(quokka, 50);
            if (chance(30))
                store->tagEmail(rfc(QStringLiteral("m%1").arg(below(100))), std::nullopt, text(1));
        } catch (const OrganizerError&) {
        } catch (const SQLiteError&) {
        }
    }
    stop = true;
    saving.join();
    outside.join();
    EXPECT_EQ(failures, 0) << failed.join(QStringLiteral("; ")).toStdString();
    EXPECT_GT(outsideWrites, 0) << "no write of the other connection came through";
    EXPECT_EQ(indexed(quokka, 500), folding(quokka, 500));
    agreeOn(20);
}

TEST_P(SearchIndexTest, FilteredSearchesReachPastManyDroppedMatches) {
    // 3000 matches of which only the oldest carries the status: the batches must go on.
    for (int i = 0; i < 3000; ++i) ensure(QStringLiteral("m%1").arg(i), QStringLiteral("match"));
    const QString oldest = *store->findReference(rfc(QStringLiteral("m0")).primary);
    db().run(QStringLiteral(
                 "UPDATE email_labels SET mail_date = CASE email_reference_id WHEN ? THEN 0 ELSE 5 END"),
             {oldest});
    db().run(
        QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) VALUES (?, "
                       "'waiting', 0, 0)"),
        {oldest});
    SearchQuery query;
    query.words << QStringLiteral("MATCH");
    query.status = TrackerStatus::waiting;
    // From the words (the batches) and from the filter's one row.
    for (const std::size_t rows : {std::size_t(0), std::size_t(2048)}) {
        store->setFilterStartRows(rows);
        const auto found = store->searchEmails(query, 200);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(uuidString(found.front().id), oldest);
    }
}

// Over many groups of blocks, a common word beside a rare one that is in a few titles and
// in a company's name: whichever word leads the scan, the list is the statement's.
TEST_P(SearchIndexTest, CommonAndRareWordsAgreeOverManyGroups) {
    const QString thread = newUUIDString();
    db().run(QStringLiteral(
                 "INSERT INTO threads (id, name, created_at, updated_at) VALUES (?, 'Company 4711', 0, 0)"),
             {thread});
    for (int i = 0; i < 3000; ++i) {
        const QString id =
            ensure(QStringLiteral("m%1").arg(i),
                   i % 997 == 5 ? QStringLiteral("offer 4711") : QStringLiteral("offer %1").arg(i));
        if (i % 401 == 7)
            db().run(
                QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                               "VALUES (?, ?, 'auto', 0)"),
                {id, thread});
    }
    for (const QStringList& words : {QStringList{QStringLiteral("offer"), QStringLiteral("4711")},
                                     QStringList{QStringLiteral("4711"), QStringLiteral("OFFER")},
                                     QStringList{QStringLiteral("offer"), QStringLiteral("company")},
                                     QStringList{QStringLiteral("offer"), QStringLiteral("zyzzyva")}}) {
        SearchQuery q;
        q.words = words;
        const auto found = indexed(q, 200);
        EXPECT_EQ(found, folding(q, 200)) << words.join(QLatin1Char(' ')).toStdString();
        if (words.contains(QStringLiteral("4711"))) EXPECT_EQ(found.size(), 12u);
    }
}

// A word's index entries only choose candidates: texts that hold its pieces apart (here
// every trigram of "offer" and "interview" but "ffe" and "nte") are read and left out, for
// one word, for two common ones walked together and beside a rare one.
TEST_P(SearchIndexTest, LeavesOutTextsThatHoldAWordsPiecesApart) {
    for (int i = 0; i < 300; ++i) {
        ensure(QStringLiteral("hit %1").arg(i), QStringLiteral("Offer interview %1").arg(i));
        ensure(QStringLiteral("apart %1").arg(i), QStringLiteral("off the ferry, int erv iew %1").arg(i));
    }
    noteFor(ensure(QStringLiteral("split"), QStringLiteral("off")), QStringLiteral("fer"));
    ensure(QStringLiteral("rare"), QStringLiteral("a quokka offer"));
    ensure(QStringLiteral("rare apart"), QStringLiteral("quo kka offer"));
    const struct {
        QStringList words;
        std::size_t found;
    } cases[] = {
        {{QStringLiteral("offer")}, 302},
        {{QStringLiteral("interview")}, 300},
        {{QStringLiteral("offer"), QStringLiteral("interview")}, 300},
        {{QStringLiteral("quokka"), QStringLiteral("offer")}, 1},
    };
    for (const auto& [words, found] : cases) {
        SearchQuery q;
        q.words = words;
        const auto ids = indexed(q, 500);
        EXPECT_EQ(ids, folding(q, 500)) << words.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(ids.size(), found) << words.join(QLatin1Char(' ')).toStdString();
    }
}

// Words in most emails, each with far more hits than a few: the cache asks its index for the
// rarer ones only, and a candidate without one of the others, a word in nearly every email
// included, is still left out.
TEST_P(SearchIndexTest, WordsInMostEmailsAreStillRequired) {
    for (int i = 0; i < 1800; ++i) {
        QString title = QStringLiteral("mail %1").arg(i);
        if (i % 2 == 0) title += QStringLiteral(" offer");
        if (i % 3 == 0) title += QStringLiteral(" interview");
        const QString id = ensure(QStringLiteral("m%1").arg(i), title);
        if (i % 50 != 6) noteFor(id, QStringLiteral("Company notes, send and call back"));
    }
    const struct {
        QStringList words;
        std::size_t found;
    } cases[] = {
        {{QStringLiteral("offer"), QStringLiteral("company")}, 900 - 36},
        {{QStringLiteral("company"), QStringLiteral("interview"), QStringLiteral("offer")}, 300 - 12},
        {{QStringLiteral("offer"), QStringLiteral("interview"), QStringLiteral("company"),
          QStringLiteral("notes"), QStringLiteral("send"), QStringLiteral("call"), QStringLiteral("back")},
         300 - 12},
    };
    for (const auto& [words, found] : cases) {
        SearchQuery q;
        q.words = words;
        const auto ids = indexed(q, 1000);
        EXPECT_EQ(ids, folding(q, 1000)) << words.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(ids.size(), found) << words.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(indexed(q, 200), folding(q, 200)) << words.join(QLatin1Char(' ')).toStdString();
    }
}

// A filter's emails tested in the cache: plain ids are placed together, any other (one that
// JSON would not carry as it is) alone; a row edited since the file took it answers from its
// staged texts, and the file's rows of edited and deleted emails are hidden.
TEST_P(SearchIndexTest, TestsListedEmailsOfAnyIdInTheCache) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    const QStringList ids{newUUIDString(), QStringLiteral("odd\"id\\"), newUUIDString().toLower(),
                          QStringLiteral("id \u00e9\n")};
    for (qsizetype i = 0; i < ids.size(); ++i) {
        db().run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                                "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', ?, 0)"),
                 {ids[i], QStringLiteral("m%1").arg(i), std::int64_t(i)});
        db().run(QStringLiteral(
                     "INSERT INTO email_labels (email_reference_id, title, updated_at) VALUES (?, ?, 0)"),
                 {ids[i], QStringLiteral("Offer %1").arg(i)});
    }
    const auto cache = EmailSearchCache::openOrBuild(path + QStringLiteral(".listed"), db());
    ASSERT_TRUE(cache);
    std::vector<QByteArray> listed;
    for (const QString& id : ids) listed.push_back(id.toUtf8());
    listed.push_back(QByteArrayLiteral("not an email"));
    listed.push_back(listed.front());
    const auto among = [&](const char* word, std::size_t count) {
        return cache->matchesAmong({QByteArray(word)}, listed, count);
    };
    const std::vector<QByteArray> newestFirst{listed[3], listed[2], listed[1], listed[0]};
    EXPECT_EQ(among("offer", 10), newestFirst);
    EXPECT_EQ(among("offer", 2), std::vector<QByteArray>(newestFirst.begin(), newestFirst.begin() + 2));
    EXPECT_TRUE(among("numbat", 10).empty());
    for (const qsizetype edited : {0, 1}) {
        db().run(QStringLiteral("UPDATE email_labels SET title = 'Numbat' WHERE email_reference_id = ?"),
                 {ids[edited]});
    }
    db().run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {ids[2]});
    cache->refresh(db());
    EXPECT_EQ(among("offer", 10), std::vector<QByteArray>{listed[3]});
    EXPECT_EQ(among("numbat", 10), (std::vector<QByteArray>{listed[1], listed[0]}));
}

// The texts are read on a thread of their own: meanwhile the store answers and writes, and
// what it and another connection wrote after the reading's snapshot is in the first search.
TEST_P(SearchIndexTest, TakesWritesMadeWhileTheTextsWereRead) {
    fill(150);
    std::promise<void> read;
    std::future<void> readDone = read.get_future();
    std::promise<void> go;
    std::shared_future<void> going = go.get_future().share();
    store->setSearchReadPause([&read, going] {
        read.set_value();
        going.wait();
    });
    store->prepareSearch();
    ASSERT_EQ(readDone.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_FALSE(store->allEmails(10).empty());
    store->tagEmail(rfc(QStringLiteral("m3")), std::nullopt, QStringLiteral("Wallaby"));
    {
        SQLiteDatabase other(path);
        other.run(QStringLiteral("UPDATE notes SET content = 'wallaby ' || content WHERE rowid % 4 = 0"));
        other.run(QStringLiteral("UPDATE threads SET name = 'Wallaby Works' WHERE rowid = 2"));
        other.run(QStringLiteral("DELETE FROM email_references WHERE rowid % 13 = 0"));
    }
    go.set_value();
    SearchQuery wallaby;
    wallaby.words << QStringLiteral("wallaby");
    const auto found = indexed(wallaby, 500);
    EXPECT_EQ(found, folding(wallaby, 500));
    EXPECT_GT(found.size(), 1u);
    agreeOn(30);
    EXPECT_EQ(store->searchCopyReadings(), 1u);
}

// Dates that are no integer (a real, a text, as another program may write them) sort as
// SQLite sorts mixed types, beside the integers and the emails without a date.
TEST_P(SearchIndexTest, AgreesOverDatesOfOtherTypes) {
    fill(200);
    db().run(QStringLiteral("UPDATE email_labels SET mail_date = mail_date + 0.5 WHERE rowid % 5 = 0"));
    db().run(QStringLiteral("UPDATE email_labels SET mail_date = 'soon' WHERE rowid % 7 = 0"));
    agreeOn(150);
}

// Emails of one date are kept in the order of their ids, each new one placed between its
// neighbours; when no place is left between them, the date's emails are placed again.
TEST_P(SearchIndexTest, KeepsEmailsOfOneDateInTheOrderOfTheirIds) {
    const auto add = [&](const QString& id, const QString& title) {
        db().run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                                "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 5, 0)"),
                 {id, QStringLiteral("m-") + id});
        db().run(QStringLiteral(
                     "INSERT INTO email_labels (email_reference_id, title, updated_at) VALUES (?, ?, 0)"),
                 {id, title});
    };
    add(QStringLiteral("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), QStringLiteral("Kangaroo last"));
    add(QStringLiteral("00000000-0000-0000-0000-000000000000"), QStringLiteral("Kangaroo first"));
    add(QStringLiteral("00000000-0000-0000-0000-00000000000A"), QStringLiteral("Other date"));
    db().run(QStringLiteral("UPDATE email_references SET created_at = 4 WHERE id LIKE '%A'"));
    SearchQuery kangaroo;
    kangaroo.words << QStringLiteral("kangaroo");
    ASSERT_EQ(indexed(kangaroo, 500), folding(kangaroo, 500));
    // Each new id just above the last: the place left before the greatest halves each time.
    for (int i = 1; i <= 40; ++i) {
        add(QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0')),
            QStringLiteral("Kangaroo %1").arg(i));
        ASSERT_EQ(indexed(kangaroo, 500), folding(kangaroo, 500)) << i;
        ASSERT_EQ(indexed(kangaroo, 3), folding(kangaroo, 3)) << i;
        SearchQuery dated = kangaroo;
        dated.before = wallTimeFromMilliseconds(6);
        ASSERT_EQ(indexed(dated, 500), folding(dated, 500)) << i;
    }
    EXPECT_EQ(indexed(kangaroo, 500).size(), 42u);
}

// A cache file is used only when it is whole, of this version and of this store, and the
// search log still reaches back to it; else it is built again. Either way the answers agree.
TEST_P(SearchIndexTest, BuildsAgainACacheItCannotTrust) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    fill(120);
    agreeOn(3);
    const QString cache = EmailSearchCache::pathFor(path);
    ASSERT_TRUE(QFile::exists(cache));
    EXPECT_TRUE(store->searchesThroughCache());
    EXPECT_EQ(QFile::permissions(cache) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    // Another store's cache, of fewer emails.
    TemporaryFolder elsewhere;
    const QString otherPath = elsewhere.file(QStringLiteral("other.sqlite"));
    {
        SQLiteDatabase other(otherPath);
        MigrationRunner().migrate(other);
    }
    {
        OrganizerStore other(otherPath, clock);
        other.setSearchCacheFrom(0);
        other.ensureEmail(rfc(QStringLiteral("x1")), QStringLiteral("Other store"));
        SearchQuery q;
        q.words << QStringLiteral("other");
        ASSERT_EQ(other.searchEmails(q, 10).size(), 1u);
    }
    const auto inCache = [&](const char* sql) {
        SQLiteDatabase file(cache);
        file.run(QString::fromUtf8(sql));
    };
    const auto elsewhereWrite = [&](const char* sql) {
        SQLiteDatabase other(path);
        other.run(QString::fromUtf8(sql));
    };
    struct Damage {
        const char* what;
        std::function<void()> apply;
        bool builtAgain;
    };
    const Damage damages[] = {
        {"intact", [] {}, false},
        {"written while closed",
         [&] { elsewhereWrite("UPDATE email_labels SET title = 'Dingo' WHERE rowid % 3 = 0"); }, false},
        {"not complete", [&] { inCache("DELETE FROM meta WHERE key = 'complete'"); }, true},
        {"another version", [&] { inCache("UPDATE meta SET value = 0 WHERE key = 'version'"); }, true},
        {"not a database",
         [&] {
             QFile file(cache);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, 'z'));
         },
         true},
        {"missing", [&] { QFile::remove(cache); }, true},
        {"another store's",
         [&] {
             QFile::remove(cache);
             ASSERT_TRUE(QFile::copy(EmailSearchCache::pathFor(otherPath), cache));
         },
         true},
        {"behind the log",
         [&] {
             SQLiteDatabase other(path);
             other.exec(QStringLiteral("BEGIN IMMEDIATE"));
             for (int round = 0; round < 40; ++round)
                 other.run(QStringLiteral("UPDATE email_labels SET title = ? || title"),
                           {QStringLiteral("r%1 ").arg(round)});
             other.exec(QStringLiteral("COMMIT"));
         },
         true},
    };
    SearchQuery dingo;
    dingo.words << QStringLiteral("dingo");
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        store.reset();
        damage.apply();
        store = std::make_unique<OrganizerStore>(path, clock);
        useCache(*store);
        EXPECT_EQ(indexed(dingo, 500), folding(dingo, 500));
        agreeOn(10);
        EXPECT_TRUE(store->searchesThroughCache());
        EXPECT_EQ(store->searchCopyReadings(), damage.builtAgain ? 1u : 0u);
    }
}

// A store below the size that takes a cache searches through the copy and removes a cache
// file an earlier, larger store left; at that size it makes one.
TEST_P(SearchIndexTest, ChoosesTheCacheBySize) {
    if (GetParam()) GTEST_SKIP() << "both sizes in one run";
    fill(20);
    const QString cache = EmailSearchCache::pathFor(path);
    {
        QFile stale(cache);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    store->setSearchCacheFrom(21);
    agreeOn(3);
    EXPECT_FALSE(store->searchesThroughCache());
    EXPECT_FALSE(QFile::exists(cache));
    store = std::make_unique<OrganizerStore>(path, clock);
    store->setSearchCacheFrom(20);
    agreeOn(3);
    EXPECT_TRUE(store->searchesThroughCache());
    EXPECT_TRUE(QFile::exists(cache));
}

// A quit cuts the reading at once and leaves no cache half made; the next search reads again.
TEST_P(SearchIndexTest, AQuitCutsTheReadingAndTheNextSearchReadsAgain) {
    fill(300);
    const auto quitting = std::make_shared<std::atomic<bool>>(true);
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    store->endReadsWhen(quitting);
    store->prepareSearch();
    SearchQuery offer;
    offer.words << QStringLiteral("offer");
    EXPECT_THROW(store->searchEmails(offer, 10), OrganizerError);
    const QString cache = EmailSearchCache::pathFor(path);
    EXPECT_FALSE(QFile::exists(cache));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral(".part")));
    *quitting = false;
    EXPECT_EQ(indexed(offer, 200), folding(offer, 200));
    agreeOn(10);
    EXPECT_EQ(QFile::exists(cache), GetParam());
}

// While a large store's cache is still being built, a search answers from the store
// itself, the same list, without waiting for the build; once built, the cache answers.
TEST_P(SearchIndexTest, AnswersFromTheStoreWhileTheCacheIsBuilt) {
    if (!GetParam()) GTEST_SKIP() << "the copy is read, not built";
    fill(300);
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    store->setSearchFromStoreWhileBuildingFrom(0);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> buildEnded = false;
    // The build's last step holds until the search answered (or, waited for, gives up).
    store->setSearchReadPause([released, &buildEnded] {
        released.wait_for(std::chrono::seconds(10));
        buildEnded = true;
    });
    SearchQuery offer;
    offer.words << QStringLiteral("offer");
    const auto during = indexed(offer, 200);
    EXPECT_FALSE(buildEnded) << "the search waited for the build";
    EXPECT_FALSE(store->searchesThroughCache());
    EXPECT_EQ(during, folding(offer, 200));
    release.set_value();
    // The build ends on its own thread; until then each search still answers from the store.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!store->searchesThroughCache() && std::chrono::steady_clock::now() < until) {
        EXPECT_EQ(indexed(offer, 200), folding(offer, 200));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    agreeOn(5);
    EXPECT_TRUE(store->searchesThroughCache());
}

// Meanwhile a search walks the store's emails newest first, a step at a time, until it has
// its rows: with steps of any size (one date's ties split across steps and across the dated
// and the undated emails, ids in either spelling), several words and filters, its lists are
// the statement's, and once the cache is whole the cache gives the same lists. Past its
// bound, the matches read table by table give the same lists too (emails without a label,
// words only in a thread's or a tag's name).
TEST_P(SearchIndexTest, AnswersWhileBuildingAsTheWholeCacheDoes) {
    if (!GetParam()) GTEST_SKIP() << "the copy is read, not built";
    fill(300);
    // Some emails first seen after every mail date, as nearly all are in a real store.
    db().run(QStringLiteral("UPDATE email_references SET created_at = created_at + 8 WHERE id < '8'"));
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    store->setSearchFromStoreWhileBuildingFrom(0);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> buildEnded = false;
    store->setSearchReadPause([released, &buildEnded] {
        released.wait_for(std::chrono::seconds(30));
        buildEnded = true;
    });
    struct Asked {
        SearchQuery query;
        int limit;
        std::vector<QUuid> answer;
    };
    std::vector<Asked> asked;
    for (const std::size_t step : {1, 3, 40, 256}) {
        const QScopedValueRollback<std::size_t> stepping(OrganizerStore::searchWalkStep, step);
        for (int i = 0; i < 40; ++i) {
            SearchQuery q = query();
            if (i == 0) q = SearchQuery{};
            if (i == 0) q.words << QStringLiteral("x");
            const int limit = chance(50) ? 1 + below(10) : 200;
            const auto during = indexed(q, limit);
            ASSERT_EQ(during, folding(q, limit))
                << step << ": " << q.words.join(QStringLiteral(" | ")).toStdString();
            asked.push_back({q, limit, during});
        }
    }
    // Past its bound (at once, or after a few emails) the rest comes from each table of texts.
    for (const std::size_t bound : {0, 7}) {
        store->setSearchWalkWhileBuilding(bound);
        for (int i = 0; i < 40; ++i) {
            const SearchQuery q = query();
            const int limit = chance(50) ? 1 + below(10) : 200;
            const auto during = indexed(q, limit);
            ASSERT_EQ(during, folding(q, limit))
                << bound << ": " << q.words.join(QStringLiteral(" | ")).toStdString();
            asked.push_back({q, limit, during});
        }
    }
    EXPECT_FALSE(buildEnded) << "a search waited for the build";
    EXPECT_FALSE(store->searchesThroughCache());
    release.set_value();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!store->searchesThroughCache() && std::chrono::steady_clock::now() < until) {
        indexed(asked.front().query, asked.front().limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(store->searchesThroughCache());
    for (const Asked& earlier : asked)
        EXPECT_EQ(indexed(earlier.query, earlier.limit), earlier.answer)
            << earlier.query.words.join(QStringLiteral(" | ")).toStdString();
}

// A launch opens a whole cache beside its first reads, before any search asks; it builds
// none unasked. Only a whole cache of this version counts as one.
TEST_P(SearchIndexTest, AWholeCacheIsOpenedBeforeTheFirstSearch) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    fill(300);
    const QString cache = EmailSearchCache::pathFor(path);
    EXPECT_FALSE(EmailSearchCache::whole(cache));
    store->prepareSearchWhenCached();
    store = std::make_unique<OrganizerStore>(path, clock);
    EXPECT_FALSE(QFile::exists(cache));
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral(".part")));

    useCache(*store);
    agreeOn(1);
    EXPECT_TRUE(EmailSearchCache::whole(cache));
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    std::promise<void> opened;
    std::future<void> openedDone = opened.get_future();
    store->setSearchReadPause([&opened] { opened.set_value(); });
    store->prepareSearchWhenCached();
    ASSERT_EQ(openedDone.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    agreeOn(5);
    EXPECT_TRUE(store->searchesThroughCache());
    EXPECT_EQ(store->searchCopyReadings(), 0u) << "opened, not built again";

    store.reset();
    {
        SQLiteDatabase file(cache);
        file.run(QStringLiteral("UPDATE meta SET value = value + 1 WHERE key = 'version'"));
    }
    EXPECT_FALSE(EmailSearchCache::whole(cache));
    QFile::rename(cache, cache + QStringLiteral(".part"));
    EXPECT_FALSE(EmailSearchCache::whole(cache));
}

// A build a quit cut short goes on from its last committed step at the next build rather
// than starting over; an email written before that step and changed meanwhile, its date
// too, is found once as it is now, and the cache then agrees with the store.
TEST_P(SearchIndexTest, ABuildCutShortGoesOnFromItsLastStep) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    fill(400);
    const QScopedValueRollback<std::int64_t> step(EmailSearchCache::buildStep, 50);
    const QString cache = EmailSearchCache::pathFor(path);
    int calls = 0;
    const auto cutAfter = [&calls](int most) { return [&calls, most] { return ++calls > most; }; };
    {
        SQLiteDatabase reader(path);
        EXPECT_THROW(EmailSearchCache::openOrBuild(cache, reader, cutAfter(250)), SQLiteError);
    }
    ASSERT_TRUE(QFile::exists(cache + QStringLiteral(".part")));
    ASSERT_FALSE(QFile::exists(cache));
    db().run(
        QStringLiteral("UPDATE email_labels SET title = 'zqxresumed' WHERE email_reference_id = (SELECT "
                       "l.email_reference_id "
                       "FROM email_labels l JOIN email_references r ON r.id = l.email_reference_id ORDER BY "
                       "coalesce(l.mail_date, r.created_at), r.id LIMIT 1)"));
    // Another moved past every date: written early, it now belongs after the cut.
    db().run(QStringLiteral(
        "UPDATE email_labels SET title = 'zqxmoved', mail_date = 100 WHERE email_reference_id = "
        "(SELECT l.email_reference_id FROM email_labels l JOIN email_references r ON r.id = "
        "l.email_reference_id ORDER BY coalesce(l.mail_date, r.created_at), r.id LIMIT 1 OFFSET 1)"));

    const auto wentOn = [&] {
        SQLiteDatabase reader(path);
        calls = 0;
        EXPECT_TRUE(EmailSearchCache::openOrBuild(cache, reader, cutAfter(std::numeric_limits<int>::max())));
        return calls;
    };
    const int resumed = wentOn();
    EXPECT_FALSE(QFile::exists(cache + QStringLiteral(".part")));
    EXPECT_EQ(titled("zqxresumed").size(), 1u);
    EXPECT_EQ(titled("zqxmoved").size(), 1u);
    agreeOn(20);
    store.reset();
    EmailSearchCache::remove(path);
    const int whole = wentOn();
    EXPECT_LT(resumed, whole * 3 / 4) << "the second build went over every email again";
}

// Another connection's commit is answered from rows staged in memory, over the file's: the
// edited text found and the old not, a deleted email gone, the file and its mark untouched
// until the store is idle, then both at once.
TEST_P(SearchIndexTest, AnswersAnotherConnectionsCommitBeforeTheFileTakesIt) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    fill(120);
    db().run(QStringLiteral("UPDATE email_labels SET title = 'Wombat one' WHERE rowid = 3"));
    // Nothing else keeps it: it can be deleted.
    const QString gone = newUUIDString();
    db().run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                            "created_at, updated_at) VALUES (?, 'acct', 'gone', 'rfc_message_id', 3, 0)"),
             {gone});
    db().run(QStringLiteral("INSERT INTO email_labels (email_reference_id, title, updated_at) VALUES (?, "
                            "'Quokka gone', 0)"),
             {gone});
    ASSERT_EQ(titled("wombat").size(), 1u);
    ASSERT_EQ(titled("quokka").size(), 1u);
    store->releaseSearchCache();
    const std::int64_t taken = fileMark();
    ASSERT_EQ(taken, logEnd());
    {
        SQLiteDatabase other(path);
        other.run(QStringLiteral("UPDATE email_labels SET title = 'Numbat one' WHERE rowid = 3"));
        other.run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {gone});
        // Emails of a date others have, and one moved to another date.
        for (int i = 0; i < 6; ++i)
            other.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 3, 0)"),
                {newUUIDString(), QStringLiteral("new %1").arg(i)});
        other.run(
            QStringLiteral("UPDATE email_labels SET mail_date = 6, title = 'Numbat moved' WHERE rowid = 9"));
        other.run(QStringLiteral("UPDATE threads SET name = 'Numbat Corp' WHERE id = 'thread-0'"));
    }
    SearchQuery numbat;
    numbat.words << QStringLiteral("numbat");
    EXPECT_EQ(indexed(numbat, 500), folding(numbat, 500));
    EXPECT_GE(titled("numbat").size(), 2u);
    EXPECT_TRUE(titled("wombat").empty());
    EXPECT_TRUE(titled("quokka").empty());
    agreeOn(30);
    EXPECT_EQ(fileMark(), taken) << "nothing written before the store is idle";
    store->releaseSearchCache();
    EXPECT_EQ(fileMark(), logEnd());
    {
        SQLiteDatabase file(EmailSearchCache::pathFor(path), true);
        EXPECT_EQ(
            file.scalarInt(QStringLiteral("SELECT count(*) FROM texts WHERE title LIKE '%wombat%' OR title "
                                          "LIKE '%quokka%'")),
            0);
        EXPECT_EQ(file.scalarInt(QStringLiteral("SELECT count(*) FROM texts WHERE title LIKE '%numbat%'")),
                  2);
        EXPECT_EQ(file.scalarInt(QStringLiteral("SELECT value FROM meta WHERE key = 'emails'")).value_or(-1),
                  count(QStringLiteral("email_references WHERE identity_method = 'rfc_message_id'")));
    }
    agreeOn(20);
    // Opened again after the take: the file is current, nothing is read again.
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    agreeOn(20);
    EXPECT_EQ(store->searchCopyReadings(), 0u);
}

// Staged rows of one date take their places among the file's by id: an edit keeps its place,
// a new email goes between its neighbours, and when none is left the file takes them all.
TEST_P(SearchIndexTest, StagedRowsKeepTheOrderOfTheirIdsAmongTheFilesRows) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    int added = 0;
    const auto add = [&](SQLiteDatabase& on, const QString& id, const QString& title) {
        on.run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                              "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 5, 0)"),
               {id, QStringLiteral("m-") + id});
        // Two senders in turn, so the file's rows numbered again keep theirs.
        on.run(QStringLiteral("INSERT INTO email_labels (email_reference_id, title, sender_key, updated_at) "
                              "VALUES (?, ?, ?, 0)"),
               {id, title, QString(64, added++ % 2 ? QLatin1Char('a') : QLatin1Char('b'))});
    };
    // Ids in the order of (n, after).
    const auto idOf = [](int n, int after = 0) {
        return QStringLiteral("00000000-0000-0000-0000-%1%2")
            .arg(n, 10, 10, QLatin1Char('0'))
            .arg(after, 2, 10, QLatin1Char('0'));
    };
    for (const int n : {10, 20, 30, 40}) add(db(), idOf(n), QStringLiteral("Kangaroo %1").arg(n));
    SearchQuery kangaroo;
    kangaroo.words << QStringLiteral("kangaroo");
    SearchQuery filtered = kangaroo;
    filtered.status = TrackerStatus::open;
    ASSERT_EQ(indexed(kangaroo, 500), folding(kangaroo, 500));
    const std::int64_t taken = fileMark();
    const auto agree = [&](const char* what) {
        SCOPED_TRACE(what);
        for (const int limit : {1, 2, 3, 500})
            EXPECT_EQ(indexed(kangaroo, limit), folding(kangaroo, limit)) << limit;
        SearchQuery dated = kangaroo;
        dated.before = wallTimeFromMilliseconds(6);
        EXPECT_EQ(indexed(dated, 500), folding(dated, 500));
        EXPECT_EQ(indexed(filtered, 500), folding(filtered, 500));
        SearchQuery from = kangaroo;
        from.senderKey = QString(64, QLatin1Char('a'));
        EXPECT_EQ(indexed(from, 500), folding(from, 500));
    };
    SQLiteDatabase other(path);
    other.run(
        QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) SELECT id, "
                       "'open', 0, 0 FROM email_references"));
    agree("status of all");
    other.run(
        QStringLiteral("UPDATE email_labels SET title = 'Kangaroo edited' WHERE email_reference_id = ?"),
        {idOf(20)});
    agree("an edit");
    add(other, idOf(25), QStringLiteral("Kangaroo between"));
    add(other, idOf(5), QStringLiteral("Kangaroo first"));
    add(other, idOf(45), QStringLiteral("Kangaroo last"));
    other.run(
        QStringLiteral("INSERT INTO email_status (email_reference_id, status, since, updated_at) SELECT id, "
                       "'open', 0, 0 FROM email_references WHERE true ON CONFLICT DO NOTHING"));
    agree("new ones between, first and last");
    other.run(QStringLiteral("DELETE FROM email_status WHERE email_reference_id = ?"), {idOf(30)});
    other.run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {idOf(30)});
    add(other, idOf(30), QStringLiteral("Kangaroo again"));
    agree("deleted and made again");
    EXPECT_EQ(fileMark(), taken);
    // Each new id just above the last after 25: the place below 30 halves each time until none is left.
    for (int i = 1; i <= 20; ++i) {
        add(other, idOf(25, i), QStringLiteral("Kangaroo"));
        ASSERT_EQ(indexed(kangaroo, 500), folding(kangaroo, 500)) << i;
    }
    EXPECT_GT(fileMark(), taken) << "a full place between neighbours is numbered again in the file";
    agree("after the file took them");
    EXPECT_EQ(indexed(kangaroo, 500).size(), 27u);
}

// Past the limit the staged rows are written at once, with their mark; below it not.
TEST_P(SearchIndexTest, WritesAStagedSetAboveTheLimit) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    fill(int(EmailSearchCache::stagedLimit) + 80);
    agreeOn(3);
    constexpr std::size_t limit = EmailSearchCache::stagedLimit;
    for (const std::size_t edited : {std::size_t(10), limit - 20, limit + 1}) {
        SCOPED_TRACE(edited);
        const std::int64_t taken = fileMark();
        {
            SQLiteDatabase other(path);
            other.run(
                QStringLiteral("UPDATE email_labels SET title = title || ' emu' WHERE rowid IN (SELECT rowid "
                               "FROM email_labels ORDER BY rowid DESC LIMIT ?)"),
                {std::int64_t(edited)});
        }
        agreeOn(3);
        // 10, then 236 emails (those 10 among them): not past the limit yet; 257 are.
        EXPECT_EQ(fileMark() == logEnd(), edited > limit - 20);
        EXPECT_EQ(fileMark() == taken, edited <= limit - 20);
    }
    // One email edited again and again: one staged, from far back in the log.
    const std::int64_t taken = fileMark();
    const auto editOne = [&](int times) {
        SQLiteDatabase other(path);
        other.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < times; ++i)
            other.run(QStringLiteral("UPDATE email_labels SET title = ? WHERE rowid = 1"),
                      {QStringLiteral("emu %1").arg(i)});
        other.exec(QStringLiteral("COMMIT"));
        agreeOn(3);
    };
    editOne(100);
    EXPECT_EQ(fileMark(), taken);
    editOne(int(EmailSearchCache::stagedLogLimit));
    ASSERT_GT(logEnd() - taken, EmailSearchCache::stagedLogLimit);
    EXPECT_EQ(fileMark(), logEnd());
    agreeOn(5);
}

// A store closed with rows staged leaves them to its file; one that never took them (a crash,
// or another store of the file beside it) brings the file current from the log, and a store
// whose file another wrote reads it again instead of writing older rows over it.
TEST_P(SearchIndexTest, ACacheNotTakenIsBroughtCurrentFromTheLog) {
    if (!GetParam()) GTEST_SKIP() << "the copy keeps no file";
    fill(120);
    agreeOn(3);
    const auto otherWrites = [&](const char* title, int every) {
        SQLiteDatabase other(path);
        other.run(QStringLiteral("UPDATE email_labels SET title = ? WHERE rowid % ? = 0"),
                  {QString::fromUtf8(title), every});
    };
    otherWrites("Dingo", 5);
    agreeOn(10);
    const std::int64_t taken = fileMark();
    ASSERT_LT(taken, logEnd());
    // Beside it, with the file's mark behind: taken from the log, nothing read whole.
    std::unique_ptr<OrganizerStore> first = std::move(store);
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    agreeOn(20);
    EXPECT_EQ(store->searchCopyReadings(), 0u);
    EXPECT_EQ(fileMark(), taken);
    // The first writes its rows as it closes; the second finds the file written by another.
    first.reset();
    EXPECT_EQ(fileMark(), logEnd());
    otherWrites("Dingo again", 7);
    agreeOn(20);
    store->releaseSearchCache();
    EXPECT_EQ(fileMark(), logEnd());
    store = std::make_unique<OrganizerStore>(path, clock);
    useCache(*store);
    agreeOn(20);
    EXPECT_EQ(store->searchCopyReadings(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, SearchIndexTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Cache" : "Copy");
                         });

}  // namespace
}  // namespace vantel::test
