/*
 * Exercises the custom fields of a tracker through a real store: adding, renaming, ordering,
 * filling and deleting them, then listing dates. SetUp gives a test one tracker with one stage and
 * one hand-made item that holds email "a". The tests change data through the store and read it
 * back through names(), valueOf() or a row count. Refused calls are checked by their error case,
 * often followed by a look at what stayed unchanged.
 */
#include "TrackerFixture.h"

namespace vantel::test {
namespace {

class TrackerFields : public TrackerTest {
protected:
    QUuid tracker;
    QUuid itemID;
    void SetUp() override {
        tracker = customTracker(QStringLiteral("Leads"), {QStringLiteral("New")});
        itemID = handItem(tracker, QStringLiteral("acme.com"), QStringLiteral("Deal"), "a");
    }
    QStringList names() {
        QStringList result;
        for (const TrackerField& field : store->fields(tracker)) result << field.name;
        return result;
    }
    // Looks the key up with contains() first, because value() on a missing key would give an empty
    // QString that looks like a stored value. An item with no values at all also ends as nullopt.
    std::optional<QString> valueOf(const QUuid& field) {
        const auto values = store->fieldValues(tracker);
        if (!values.value(itemID).contains(field)) return std::nullopt;
        return values.value(itemID).value(field);
    }
};

TEST_F(TrackerFields, EightFieldsWithNamesUniqueIgnoringCase) {
    QUuid last;
    for (int i = 0; i < 8; ++i)
        last = store->addField(QStringLiteral("Field %1").arg(i), ItemFieldKind::text, tracker);
    // The tracker already holds Field 0 to Field 7, so a ninth is refused even though its name is
    // free. The limit is reported as invalidName.
    EXPECT_ORGANIZER_ERROR(store->addField(QStringLiteral("Fresh"), ItemFieldKind::text, tracker),
                           invalidName);
    store->deleteField(last);
    store->addField(QString::fromUtf8("\u00C9tat"), ItemFieldKind::text, tracker);
    store->deleteField(last);  // unknown now: nothing happens
    const QUuid other = store->addTracker(QStringLiteral("Other"));
    // The same word in another tracker is accepted, since names need to be unique only within
    // their own tracker.
    store->addField(QString::fromUtf8("\u00E9tat"), ItemFieldKind::text, other);
    // Brings the tracker down to seven fields, so the refusals below come from the name or the
    // tracker id and not from the limit of eight.
    store->deleteField(store->fields(tracker).front().id);
    // Differs from the stored name only in case, including its accented first letter, so the
    // comparison must fold more than ASCII.
    EXPECT_ORGANIZER_ERROR(store->addField(QString::fromUtf8("\u00E9TAT"), ItemFieldKind::text, tracker),
                           nameTaken);
    EXPECT_ORGANIZER_ERROR(store->addField(QStringLiteral(" "), ItemFieldKind::text, tracker), invalidName);
    EXPECT_ORGANIZER_ERROR(store->addField(QStringLiteral("X"), ItemFieldKind::text, QUuid::createUuid()),
                           notFound);

    // Field 0 is gone, so the front field is Field 1. Renaming it to "FIELD 1" must not clash with
    // itself, while "field 2" clashes with its neighbour.
    const QUuid first = store->fields(tracker).front().id;
    store->renameField(first, QStringLiteral("FIELD 1"));
    EXPECT_ORGANIZER_ERROR(store->renameField(first, QStringLiteral("field 2")), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->renameField(QUuid::createUuid(), QStringLiteral("x")), notFound);
    EXPECT_EQ(names().front(), "FIELD 1");
}

TEST_F(TrackerFields, MovingSwapsAndRenumbers) {
    std::vector<QUuid> ids;
    for (const char* name : {"A", "B", "C", "D"})
        ids.push_back(store->addField(name, ItemFieldKind::text, tracker));
    store->moveField(ids[1], 1);
    EXPECT_EQ(names(), (QStringList{"A", "C", "B", "D"}));
    // The offset picks a field to swap with, and those between stay put: A C B D with A moved by 2
    // gives B C A D. Shifting the others along would have given C B A D.
    store->moveField(ids[0], 2);
    EXPECT_EQ(names(), (QStringList{"B", "C", "A", "D"}));
    // B is already first and D already last, so both moves would leave the list and change
    // nothing, without an error.
    store->moveField(ids[1], -1);
    store->moveField(ids[3], 1);
    EXPECT_EQ(names(), (QStringList{"B", "C", "A", "D"}));
    // After the moves the four sort keys still lie within 0 to 3, which keeps the numbering
    // compact.
    EXPECT_EQ(count(QStringLiteral("tracker_fields WHERE sort_key BETWEEN 0 AND 3")), 4);
    EXPECT_ORGANIZER_ERROR(store->moveField(QUuid::createUuid(), 1), notFound);
}

TEST_F(TrackerFields, ValuesAreStoredInTheirKindsForm) {
    const QUuid amount = store->addField(QStringLiteral("Salary"), ItemFieldKind::amount, tracker);
    const QUuid day = store->addField(QStringLiteral("Due"), ItemFieldKind::date, tracker);
    const QUuid person = store->addField(QStringLiteral("Contact"), ItemFieldKind::person, tracker);
    // Outer spaces and the grouping comma are dropped and the fraction is filled to two digits, so
    // " 1,200.5 " is stored as 1200.50.
    store->setFieldValue(QStringLiteral(" 1,200.5 "), amount, itemID);
    EXPECT_EQ(valueOf(amount), "1200.50");
    // A comma must be followed by a full group of three digits. The refused write leaves the
    // earlier 1200.50 in place.
    EXPECT_ORGANIZER_ERROR(store->setFieldValue(QStringLiteral("1,20"), amount, itemID), invalidValue);
    EXPECT_EQ(valueOf(amount), "1200.50");
    store->setFieldValue(QStringLiteral("2024-02-29"), day, itemID);
    // 2024 is a leap year, so February 29 passes and February 30 does not: the date must exist,
    // not just have the right shape.
    EXPECT_ORGANIZER_ERROR(store->setFieldValue(QStringLiteral("2024-02-30"), day, itemID), invalidValue);
    EXPECT_ORGANIZER_ERROR(store->setFieldValue(QStringLiteral("ann@acme.com"), person, itemID),
                           invalidValue);
    // Text of nothing but whitespace clears the value, even for an amount, where it could
    // otherwise count as an invalid number.
    store->setFieldValue(QStringLiteral("  \n"), amount, itemID);
    store->setFieldValue(std::nullopt, person, itemID);  // clearing nothing is fine
    EXPECT_EQ(valueOf(amount), std::nullopt);
    EXPECT_EQ(store->valueCount(day), 1);

    const QUuid elsewhere = fileNew("b", reading(acme, QStringLiteral("Engineer")));
    // The field exists and so does the item, but the item is not in the field's tracker, so the
    // pair is reported as notFound.
    EXPECT_ORGANIZER_ERROR(store->setFieldValue(QStringLiteral("1"), amount, elsewhere), notFound);
    EXPECT_ORGANIZER_ERROR(store->setFieldValue(QStringLiteral("1"), QUuid::createUuid(), itemID), notFound);
}

TEST_F(TrackerFields, DeletingAFieldRemovesOnlyTheItemsItEmptied) {
    const QUuid field = store->addField(QStringLiteral("Note"), ItemFieldKind::text, tracker);
    const QUuid keep = store->addField(QStringLiteral("Keep"), ItemFieldKind::text, tracker);
    store->setFieldValue(QStringLiteral("x"), field, itemID);
    store->markNotInternship(referenceOf("a"));  // its only email goes; the value keeps it
    ASSERT_TRUE(exists(itemID));
    // This item also loses its only email, but its second value under Keep still holds it once the
    // first field is deleted.
    const QUuid holdsTwo = handItem(tracker, QStringLiteral("globex.com"), QStringLiteral("Deal"), "b");
    store->setFieldValue(QStringLiteral("x"), field, holdsTwo);
    store->setFieldValue(QStringLiteral("y"), keep, holdsTwo);
    store->markNotInternship(referenceOf("b"));
    // Has neither emails nor values from the start. It shows that the cleanup looks at items that
    // held the deleted field's value, not at whatever happens to be empty.
    const QUuid stray = store->newApplication(tracker, QStringLiteral("name:s"), "S", "Deal", {});

    store->deleteField(field);
    EXPECT_FALSE(exists(itemID));
    EXPECT_TRUE(exists(holdsTwo));
    EXPECT_TRUE(exists(stray));  // never held this field's value
}

TEST_F(TrackerFields, DateValuesOfActiveItemsAcrossTrackers) {
    const QUuid due = store->addField(QStringLiteral("Due"), ItemFieldKind::date, tracker);
    const QUuid text = store->addField(QStringLiteral("Text"), ItemFieldKind::text, tracker);
    store->setFieldValue(QStringLiteral("2024-05-01"), due, itemID);
    // The text looks like a date, but the field's kind is text, so it must stay out of the result.
    store->setFieldValue(QStringLiteral("2024-05-02"), text, itemID);
    const QUuid archived = handItem(tracker, QStringLiteral("globex.com"), QStringLiteral("Deal"), "b");
    store->setFieldValue(QStringLiteral("2024-05-03"), due, archived);
    store->archive(archived);
    const QUuid odd = handItem(tracker, QStringLiteral("initech.com"), QStringLiteral("Deal"), "c");
    // Written straight to the table because setFieldValue checks dates. A stored value that is not
    // a full day is skipped when read and does not fail the whole list.
    db().run(QStringLiteral("INSERT INTO item_field_values VALUES (?, ?, '2024-05', 0)"),
             {uuidString(odd), uuidString(due)});

    const auto dates = store->dateFieldValues();
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].item, itemID);
    EXPECT_EQ(dates[0].name, "Due");
    EXPECT_EQ(dates[0].date, *ItemFieldDate::dateFromDay("2024-05-01"));
}

}  // namespace
}  // namespace vantel::test
