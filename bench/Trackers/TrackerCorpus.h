// One database of 2,000 items of the built-in tracker holding 20,000 filed emails, for
// the tracker benchmarks. Built once per program, on first use.
#pragma once

#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Uuid.h"

#include <QTemporaryDir>

#include <memory>
#include <random>

namespace vantel {
namespace {

constexpr int itemCount = 2'000;
// Emails are dealt out by `e % itemCount`, so each item gets 20,000 / 2,000 = 10 of them.
constexpr int emailCount = 20'000;

const char* const roles[] = {"Software Engineer Intern", "Data Analyst", "Barista", "Apprentice Electrician",
                             "Product Designer"};
// The order matters: "saved" must stay at index 0, because `fill` skips that index when it draws
// an email's stage.
const char* const stages[] = {"saved", "applied", "assessment", "interview", "offer", "rejected"};

class Corpus {
public:
    Corpus() {
        path_ = dir_.filePath(QStringLiteral("vantel.sqlite"));
        {
            // The inner scope ends this connection before the store opens the same file.
            SQLiteDatabase db(path_);
            MigrationRunner().migrate(db);
            fill(db);
        }
        store_ = std::make_unique<OrganizerStore>(path_);
    }
    OrganizerStore& store() { return *store_; }
    const QString& path() const { return path_; }

private:
    static void fill(SQLiteDatabase& db) {
        // The fixed seed repeats the same stages and dates on every run; the ids don't come from
        // it.
        std::mt19937 random(11);
        // One transaction holds all the inserts; without it SQLite would commit each of some
        // 62,000 statements by itself.
        db.exec(QStringLiteral("BEGIN"));
        QStringList items;
        for (int i = 0; i < itemCount; ++i) {
            items << newUUIDString();
            // `tracker_id` is left to the schema's default, on which queries filtering by tracker
            // depend.
            db.run(QStringLiteral(
                       "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, "
                       "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
                   {items.back(), QStringLiteral("company%1.com").arg(i), QStringLiteral("Company %1").arg(i),
                    QString::fromUtf8(roles[i % 5]), QString::fromUtf8(roles[i % 5]).toLower(),
                    QString::fromUtf8(stages[random() % 6]), std::int64_t(i)});
            if (i % 3 == 0)
                db.run(QStringLiteral("INSERT INTO item_checklist (id, application_id, text, done, sort_key, "
                                      "created_at, updated_at) VALUES (?, ?, 'Send transcript', 1, 0, 0, 0)"),
                       {newUUIDString(), items.back()});
        }
        for (int e = 0; e < emailCount; ++e) {
            const QString id = newUUIDString();
            const QString item = items[e % itemCount];
            // Whole seconds in milliseconds, at most 1'709'999'999'000, so every email is older
            // than the benchmarks' fixed now of 1'710'000'000'000. The cast comes before the
            // multiplication because the product can exceed 32 bits.
            const std::int64_t date = 1'700'000'000'000 + std::int64_t(random() % 10'000'000) * 1000;
            db.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {id, QStringLiteral("job-%1@example.com").arg(e)});
            db.run(QStringLiteral(
                       "INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) VALUES "
                       "(?, ?, ?, 0)"),
                   {id, QStringLiteral("Your application #%1").arg(e), date});
            // Indexes 1 to 5 only. The item's own stage was drawn separately and may differ from
            // its emails' stages.
            db.run(
                QStringLiteral("INSERT INTO application_emails (email_reference_id, application_id, stage, "
                               "mail_date, source, added_at) VALUES (?, ?, ?, ?, 'auto', 0)"),
                {id, item, QString::fromUtf8(stages[1 + random() % 5]), date});
        }
        // Runs after all emails are in, since the item list sorts by this column first.
        db.run(QStringLiteral(
            "UPDATE applications SET last_email_at = (SELECT MAX(mail_date) FROM application_emails "
            "WHERE application_id = applications.id)"));
        db.exec(QStringLiteral("COMMIT"));
    }

    // Declared first so that it is destroyed last: the store goes before its directory is removed.
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<OrganizerStore> store_;
};

// The unnamed namespace gives each source file that includes this header its own instance, and so
// its own database.
Corpus& corpus() {
    static Corpus instance;
    return instance;
}

}  // namespace
}  // namespace vantel
