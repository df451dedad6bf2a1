// A Mac for shared-tracker tests: its own migrated database, clock and store, and the
// rows of trackers written directly, as the tracker operations would write them.
#pragma once

#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "OrganizerStoreFixture.h"
#include "Support/StrictJson.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <ostream>

// Readable failures for the texts these tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vantel::test {

// Owns everything one test needs and hands out the ids of the rows it writes, so tests can chain
// tracker, stage, item and check. The add functions bypass the store's own operations, but
// database triggers still see their writes.
struct SharingMac {
    // The inner block closes the migrating connection before the store opens the same file, so the
    // store starts on a finished schema.
    SharingMac() : path(folder.file(QStringLiteral("vantel.sqlite"))) {
        {
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        store = std::make_unique<OrganizerStore>(path, clock);
    }

    // The store's own connection, so raw SQL in a test and the store's methods see the same state.
    SQLiteDatabase& db() { return store->database(); }
    // The first argument is whatever follows FROM, including a WHERE with placeholders. The
    // fallback of -1 can never equal a real count, so a missing result fails the comparison.
    std::int64_t count(const QString& from, const SQLValues& values = {}) {
        return db().scalarInt(QStringLiteral("SELECT COUNT(*) FROM ") + from, values).value_or(-1);
    }
    std::optional<QString> text(const QString& sql, const SQLValues& values = {}) {
        return store->firstText(sql, values);
    }

    // A given team marks the tracker as shared straight away, without the queueing that
    // shareTracker does; without one team_id is NULL. COALESCE gives the sort key 1 when the table
    // is empty.
    QString addTracker(const QString& name, const std::optional<QString>& team = std::nullopt,
                       QString id = newUUIDString()) {
        db().run(QStringLiteral(
                     "INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) VALUES (?, ?, "
                     "'custom', (SELECT COALESCE(MAX(sort_key), 0) + 1 FROM trackers), 0, ?)"),
                 {id, name, SQLValue(team)});
        return id;
    }
    // The sort key doubles as the creation time.
    QString addStage(const QString& tracker, const QString& name, int sortKey, QString id = newUUIDString()) {
        db().run(QStringLiteral(
                     "INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) VALUES (?, ?, "
                     "?, ?, ?)"),
                 {id, tracker, name, sortKey, sortKey});
        return id;
    }
    QString addField(const QString& tracker, const QString& name, int sortKey = 0,
                     QString id = newUUIDString()) {
        db().run(QStringLiteral(
                     "INSERT INTO tracker_fields (id, tracker_id, name, kind, sort_key, created_at) VALUES "
                     "(?, ?, ?, 'text', ?, 0)"),
                 {id, tracker, name, sortKey});
        return id;
    }
    // The keys are lower-cased forms, for example "name:acme" for Acme. Values in braces are
    // evaluated from left to right, so created is raised first and both timestamps get the same
    // new number; later items are therefore always newer.
    QString addItem(const QString& tracker, const QString& company, const QString& role, const QString& stage,
                    QString id = newUUIDString()) {
        db().run(QStringLiteral(
                     "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
                     "stage, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, tracker, QStringLiteral("name:") + company.toLower(), company, role, role.toLower(),
                  stage, ++created, created});
        return id;
    }
    QString addCheck(const QString& item, const QString& text, int sortKey = 0,
                     QString id = newUUIDString()) {
        db().run(QStringLiteral(
                     "INSERT INTO item_checklist (id, application_id, text, done, sort_key, created_at, "
                     "updated_at) VALUES (?, ?, ?, 0, ?, 0, 0)"),
                 {id, item, text, sortKey});
        return id;
    }
    // Setting the same field of the same item twice updates the one row instead of failing on the
    // duplicate.
    void setValue(const QString& item, const QString& field, const QString& value) {
        db().run(QStringLiteral(
                     "INSERT INTO item_field_values (application_id, field_id, value, updated_at) VALUES "
                     "(?, ?, ?, 0) ON CONFLICT(application_id, field_id) DO UPDATE SET value = "
                     "excluded.value"),
                 {item, field, value});
    }
    // Stores the text unchecked, which lets tests plant approvers that cannot be read; nullopt
    // removes the guard.
    void setApproversText(const QString& stage, const std::optional<QString>& json) {
        db().run(QStringLiteral("UPDATE custom_stages SET approvers = ? WHERE id = ?"),
                 {SQLValue(json), stage});
    }
    // A column name cannot be bound as a parameter, so it is pasted into the SQL and must be a
    // literal from the test. A NULL column and a missing item both read as "<null>".
    QString itemColumn(const QString& item, const QString& column) {
        return text(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM applications WHERE id = ?"),
                    {item})
            .value_or(QStringLiteral("<null>"));
    }

    // The order of these members matters: the path is built from the folder, and destruction runs
    // backwards, so the store goes before the clock it reads and the folder that holds its file.
    TemporaryFolder folder;
    QString path;
    ManualClock clock;
    std::unique_ptr<OrganizerStore> store;
    std::int64_t created = 0;
};

// Builds the text form in which an item's stage columns refer to a custom stage.
inline QString custom(const QString& stageID) {
    return QStringLiteral("custom:") + stageID;
}

// Dereferences the parse result unchecked, so pass nothing but well-formed ids.
inline QUuid uuid(const QString& text) {
    return *parseUUID(text);
}

}  // namespace vantel::test
