// A store over a freshly migrated temporary database, a manual clock and helpers that
// write the rows other stores own (notes, email statuses, reminders, pins) directly.
#pragma once

#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/ExpectOrganizerError.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantel::test {

// The default account is the same 'acct' that fingerprintReference writes.
inline ResolvedIdentity rfc(const QString& messageID, const QString& account = QStringLiteral("acct")) {
    return ResolvedIdentity{MessageIdentity::rfc(account, messageID), std::nullopt};
}

// Without a date the label stays undated, and such emails are placed by when their reference was
// created. The sender is the raw header text.
inline MessageLabel label(const QString& title, std::optional<std::int64_t> mailDateMs = std::nullopt,
                          std::optional<QString> sender = std::nullopt) {
    MessageLabel result{title, sender, std::nullopt};
    if (mailDateMs) result.mailDate = wallTimeFromMilliseconds(*mailDateMs);
    return result;
}

class OrganizerStoreTest : public ::testing::Test {
protected:
    OrganizerStoreTest() : path(folder.file(QStringLiteral("vantel.sqlite"))) {
        {
            // The inner scope closes this connection before the store opens the file, which must
            // already have the schema by then.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        store = std::make_unique<OrganizerStore>(path, clock);
    }

    // This is the store's own connection, so rows written through it inside store->write belong to
    // the same transaction. It must not be used once a test has moved the store away.
    SQLiteDatabase& db() { return store->database(); }
    // The text is pasted after FROM, so it may carry a WHERE clause whose placeholders are bound
    // from values. -1 can never equal a real count.
    std::int64_t count(const QString& from, const SQLValues& values = {}) {
        return db().scalarInt(QStringLiteral("SELECT COUNT(*) FROM ") + from, values).value_or(-1);
    }
    std::int64_t nowMs() const { return store->nowMilliseconds(); }

    // The reference id of a Message-ID email, made known with a title.
    QString ensure(const QString& messageID, const QString& title = QStringLiteral("Subject")) {
        return uuidString(store->ensureEmail(rfc(messageID), title));
    }
    QString noteFor(const QString& referenceID, const QString& content, std::int64_t updatedAt = 1000) {
        const QString id = newUUIDString();
        db().run(QStringLiteral(
                     "INSERT INTO notes (id, email_reference_id, content, created_at, updated_at) VALUES "
                     "(?, ?, ?, ?, ?)"),
                 {id, referenceID, content, updatedAt, updatedAt});
        return id;
    }
    // A reference without a Message-ID, for checking what the store refuses or hides.
    QString fingerprintReference() {
        const QString id = newUUIDString();
        db().run(
            QStringLiteral("INSERT INTO email_references (id, account_key, message_id, fallback_fingerprint, "
                           "identity_method, created_at, updated_at) VALUES (?, 'acct', NULL, 'digest', "
                           "'composite_fingerprint', 0, 0)"),
            {id});
        return id;
    }
    void advance(std::chrono::milliseconds by) { clock.advance(by); }

    // The order matters: path is built from folder, and store, declared last, is destroyed first,
    // before the clock it reads and the folder holding its file.
    TemporaryFolder folder;
    QString path;
    ManualClock clock;
    std::unique_ptr<OrganizerStore> store;
};

}  // namespace vantel::test
