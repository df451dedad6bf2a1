// The runner over the organizer store on a migrated temporary database.
#include "Doubles/InMemoryDefaults.h"
#include "Notes/EmailRules/EmailRuleRunner.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"
#include "Notes/Organizer/OrganizerStoreRuleActions.h"

#include <QPromise>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

class RuleActionsStore : public OrganizerStoreTest {
protected:
    OrganizerRuleActions acting{*store};
    InMemoryDefaults defaults;
    EmailRulesModel rules{defaults};
    EmailRuleRunner runner{rules, [this](std::function<void(EmailRuleActing&)> body) {
                               QPromise<void> promise;
                               promise.start();
                               try {
                                   body(acting);
                               } catch (...) {
                                   promise.setException(std::current_exception());
                               }
                               promise.finish();
                               return promise.future();
                           }};

    void show(const QString& messageID, const QString& sender) {
        MessageSummary summary;
        summary.subject = QStringLiteral("Your application");
        summary.senderAddress = sender;
        [[maybe_unused]] auto running = runner.run(rfc(messageID), summary);
    }
    std::optional<QString> cell(const QString& sql, const QString& reference) {
        const auto rows =
            db().query(sql, {reference}, [](const SQLiteDatabase::Row& row) { return row.text(0); });
        return rows.empty() ? std::nullopt : rows.front();
    }
};

TEST_F(RuleActionsStore, TagsPinsAndSetsStatusKeepingTheDueDay) {
    const QString reference = ensure(QStringLiteral("m@x"));
    db().run(
        QStringLiteral("INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) "
                       "VALUES (?, 'open', '2026-03-29', 5, 5)"),
        {reference});
    store->createTag(QStringLiteral("recruiting"), std::nullopt);

    EmailRule first;
    first.id = QUuid::createUuid();
    first.senderDomain = QStringLiteral("example.com");
    first.tagName = QStringLiteral("Recruiting");  // the existing tag, any case
    first.status = TrackerStatus::open;
    first.pin = true;
    EmailRule second = first;
    second.id = QUuid::createUuid();
    second.tagName.reset();
    second.pin = false;
    second.status = TrackerStatus::waiting;
    rules.save(first);
    rules.save(second);

    show(QStringLiteral("m@x"), QStringLiteral("Ann <ann@example.com>"));
    EXPECT_EQ(count(QStringLiteral("tags")), 1);
    EXPECT_EQ(count(QStringLiteral("email_tags WHERE email_reference_id = ?"), {reference}), 1);
    EXPECT_EQ(cell(QStringLiteral("SELECT status FROM email_status WHERE email_reference_id = ?"), reference),
              QStringLiteral("waiting"));
    EXPECT_EQ(cell(QStringLiteral("SELECT due_on FROM email_status WHERE email_reference_id = ?"), reference),
              QStringLiteral("2026-03-29"));
    const auto pinnedAt = db().scalarInt(QStringLiteral("SELECT pinned_at FROM email_pins"));
    ASSERT_TRUE(pinnedAt);
    EXPECT_EQ(rules.applied().size(), 2);

    // A pin already there keeps its time.
    advance(5000ms);
    acting.setPinned(true, *parseUUID(reference));
    EXPECT_EQ(db().scalarInt(QStringLiteral("SELECT pinned_at FROM email_pins")), pinnedAt);
}

TEST_F(RuleActionsStore, RefusalsAndRemovals) {
    const QUuid unknown = QUuid::createUuid();
    EXPECT_ORGANIZER_ERROR(acting.setPinned(true, unknown), notFound);
    EXPECT_ORGANIZER_ERROR(acting.setEmailStatus(TrackerStatus::open, std::nullopt, unknown), notFound);
    const QUuid email = *parseUUID(ensure(QStringLiteral("m@x")));
    EXPECT_ORGANIZER_ERROR(acting.setEmailStatus(TrackerStatus::open, QStringLiteral("2026-02-30"), email),
                           invalidDueDate);
    EXPECT_EQ(acting.emailDueDay(email), std::nullopt);
    acting.setEmailStatus(TrackerStatus::open, QStringLiteral("2026-02-28"), email);
    EXPECT_EQ(acting.emailDueDay(email), QStringLiteral("2026-02-28"));
    const auto since = db().scalarInt(QStringLiteral("SELECT since FROM email_status"));
    advance(1000ms);
    acting.setEmailStatus(TrackerStatus::open, std::nullopt, email);  // same status: since stays
    EXPECT_EQ(db().scalarInt(QStringLiteral("SELECT since FROM email_status")), since);
    acting.setEmailStatus(std::nullopt, std::nullopt, email);
    EXPECT_EQ(count(QStringLiteral("email_status")), 0);

    // Pins need an email known by its Message-ID.
    EXPECT_ORGANIZER_ERROR(acting.setPinned(true, *parseUUID(fingerprintReference())), requiresMessageID);
}

}  // namespace
}  // namespace vantel::test
