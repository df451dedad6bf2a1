// A migrated temporary database with helpers for tracker tests: readings, filing,
// one item's summary and the kinds of its history.
#pragma once

#include "OrganizerStoreFixture.h"

namespace vantel::test {

// The key decides which company is meant and the name is for display. The third member stays unset
// in these tests.
inline CompanyIdentity company(const QString& key, const QString& name) {
    return CompanyIdentity{key, name, std::nullopt};
}

// Asks and deadline keep their defaults, so a test that needs them sets them on the returned value
// before filing.
inline InternshipReading reading(const std::optional<CompanyIdentity>& company,
                                 const std::optional<QString>& role,
                                 std::optional<ApplicationStage> stage = std::nullopt) {
    InternshipReading result;
    result.company = company;
    result.role = role;
    result.stage = stage;
    return result;
}

// Adds shortcuts on top of the store fixture. Some go through the store's own calls and others
// read columns directly, so a test can compare what the store reports with what is stored.
class TrackerTest : public OrganizerStoreTest {
protected:
    const CompanyIdentity acme = company(QStringLiteral("acme.com"), QStringLiteral("Acme"));
    const CompanyIdentity globex = company(QStringLiteral("globex.com"), QStringLiteral("Globex"));

    // Returns nullopt when the store declines to file the email. Leaving out the date files it as
    // undated, which the store then dates by its clock.
    std::optional<QUuid> fileEmail(const QString& messageID, const InternshipReading& read,
                                   std::optional<std::int64_t> mailDateMs = std::nullopt,
                                   const QStringList& parents = {}) {
        return store->file(rfc(messageID), read, label(QStringLiteral("About ") + messageID, mailDateMs),
                           parents);
    }
    // Requires that the email was filed, not that a new item was made: it may land in an existing
    // one. EXPECT is used because ASSERT cannot return from a function with a result, so after a
    // failure the test goes on with a null id.
    QUuid fileNew(const QString& messageID, const InternshipReading& read,
                  std::optional<std::int64_t> mailDateMs = std::nullopt) {
        const auto id = fileEmail(messageID, read, mailDateMs);
        EXPECT_TRUE(id) << messageID.toStdString();
        return id.value_or(QUuid());
    }
    // Both results are dereferenced unchecked, so the message must already have a reference in the
    // store.
    QUuid referenceOf(const QString& messageID) {
        return *parseUUID(*store->findReference(rfc(messageID).primary));
    }
    // Searches the store's list and so sees what a list shows: an item whose stage cannot be read
    // gives nullopt here although its row exists.
    std::optional<ApplicationSummary> item(const QUuid& id) {
        for (const ApplicationSummary& summary : store->applications(std::nullopt, true))
            if (summary.id == id) return summary;
        return std::nullopt;
    }
    // Reads the stored text itself, so it also works for a stage that item() would not show. A
    // missing row gives an empty string.
    QString stageOf(const QUuid& id) {
        return store
            ->firstText(QStringLiteral("SELECT stage FROM applications WHERE id = ?"), {uuidString(id)})
            .value_or(QString());
    }
    // The name becomes part of the SQL text while the id is bound, so pass fixed column names or
    // expressions. A result of -1 means that no number came back.
    std::int64_t column(const QUuid& id, const QString& name) {
        return db()
            .scalarInt(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM applications WHERE id = ?"),
                       {uuidString(id)})
            .value_or(-1);
    }
    bool exists(const QUuid& id) {
        return count(QStringLiteral("applications WHERE id = ?"), {uuidString(id)}) == 1;
    }
    // "kind old>new" for every event, oldest first; NULL shows as "-".
    QStringList events(const QUuid& id) {
        // A missing old value puts the dash right before the arrow: an item created at applied
        // reads "created ->applied", and an archiving with no values reads "archived ->-".
        QStringList result;
        for (const ItemEvent& event : store->history(id))
            result << ItemEvent::rawValue(event.kind) + u' ' + event.oldValue.value_or(QStringLiteral("-")) +
                          u'>' + event.newValue.value_or(QStringLiteral("-"));
        return result;
    }
    // Stages are added in the order given. Their references are appended to the optional vector,
    // which is not cleared first.
    QUuid customTracker(const QString& name, const QStringList& stageNames,
                        std::vector<StageRef>* stages = nullptr) {
        const QUuid tracker = store->addTracker(name);
        for (const QString& stage : stageNames) {
            const StageRef ref = store->addStage(stage, tracker);
            if (stages) stages->push_back(ref);
        }
        return tracker;
    }
    // An item made by hand in a tracker from a new email of that company.
    QUuid handItem(const std::optional<QUuid>& tracker, const QString& companyKey, const QString& role,
                   const QString& messageID) {
        // The reference has to exist before the item, which takes over the email by its id. The
        // company key also serves as the display name.
        const QUuid email = store->trackerReference(rfc(messageID), label(messageID), std::nullopt);
        return store->newApplication(tracker, companyKey, companyKey, role, {email});
    }
};

}  // namespace vantel::test
