// Checklist and field operations of the tracker model, and its field dates.
#include "ModelFixture.h"

namespace vantel::test {
namespace {

// Runs the model's checklist, field and field date operations over the in-memory store, settling
// the held calls with run() before the model's state is compared. Text that breaks a rule comes
// back as false or is dropped and leaves actionFailed() clear, while a clash of field names is
// thrown as an organizer error. The last test fills the model through its setters instead, to pin
// which values count as dates.
TEST_F(ModelTest, ChecklistSteps) {
    const QUuid item = file("1@x", "Acme", "Engineer");
    run(model->refresh());
    // Taken after the refresh, so an equal count below shows the refused add never reached the
    // store.
    const int calls = applications.calls();
    EXPECT_FALSE(run(model->addChecklistEntry("Call back")));  // nothing selected
    EXPECT_EQ(applications.calls(), calls);

    run(model->select(item));
    EXPECT_TRUE(run(model->addChecklistEntry("  Call   back ")));
    ASSERT_EQ(model->checklist().size(), 1u);
    EXPECT_EQ(model->checklist()[0].text, "Call back");
    const QUuid entry = model->checklist()[0].id;
    run(model->setChecklistEntry(entry, true));
    EXPECT_TRUE(model->checklist()[0].done);
    run(model->renameChecklistEntry(entry, "Write"));
    EXPECT_EQ(model->checklist()[0].text, "Write");
    EXPECT_FALSE(run(model->addChecklistEntry(QString(201, u'x'))));
    // Refused for its length, the step says so; the next try clears the line.
    EXPECT_EQ(model->refusal(), "Use a step of up to 200 characters.");
    run(model->renameChecklistEntry(entry, QString(201, u'y')));
    EXPECT_EQ(model->checklist()[0].text, "Write");
    EXPECT_FALSE(model->actionFailed());
    // 200 characters is the longest step taken; 201 was refused above.
    EXPECT_TRUE(run(model->addChecklistEntry(QString(200, u'z'))));
    EXPECT_FALSE(model->refusal());
    // Index 1 is the step of 200 characters, since "Write" was added before it.
    run(model->deleteChecklistEntry(model->checklist()[1].id));
    run(model->deleteChecklistEntry(entry));
    run(model->deleteChecklistEntry(entry));  // gone already: no error
    EXPECT_TRUE(model->checklist().empty());
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, FieldsAndValues) {
    const QUuid item = file("1@x", "Acme", "Engineer");
    run(model->refresh());
    const QUuid value = run(model->addField("Value", ItemFieldKind::amount));
    const QUuid date = run(model->addField("Start", ItemFieldKind::date));
    // Names clash without regard to case, so "value" meets "Value".
    EXPECT_ORGANIZER_ERROR(run(model->addField("value", ItemFieldKind::text)), nameTaken);
    EXPECT_ORGANIZER_ERROR(run(model->renameField(date, "VALUE")), nameTaken);
    // A field does not clash with itself, so changing the case of its own name is allowed.
    run(model->renameField(value, "VALUE"));
    EXPECT_EQ(model->fields()[0].name, "VALUE");

    EXPECT_TRUE(run(model->setFieldValue("1,200.5", value, item)));
    // An amount is kept in one form: "1,200.5" loses its comma and gains a second decimal.
    EXPECT_EQ(model->values().value(item).value(value), "1200.50");
    // The exponent form is refused and the earlier amount stays, which is why one value is counted
    // below.
    EXPECT_FALSE(run(model->setFieldValue("1e3", value, item)));
    EXPECT_TRUE(run(model->setFieldValue("2024-05-01", date, item)));
    EXPECT_EQ(run(model->valueCount(value)), 1);

    const auto dates = model->fieldDates();
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].item, item);
    EXPECT_EQ(dates[0].field, date);
    EXPECT_EQ(dates[0].name, "Start");
    EXPECT_EQ(dates[0].date, *ItemFieldDate::dateFromDay("2024-05-01", QTimeZone("UTC")));

    // Already first, so moving up changes nothing; the move down then swaps the two fields.
    run(model->moveField(value, -1));
    EXPECT_EQ(model->fields()[0].id, value);
    run(model->moveField(value, +1));
    EXPECT_EQ(model->fields()[0].id, date);

    EXPECT_TRUE(run(model->setFieldValue(std::nullopt, value, item)));
    EXPECT_EQ(run(model->valueCount(value)), 0);
    run(model->deleteField(value));
    EXPECT_EQ(model->fields().size(), 1u);
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, ValueCountSaysNothingWhenItCannotTell) {
    run(model->refresh());
    const QUuid field = run(model->addField("Value", ItemFieldKind::amount));
    // The failure strikes one call: the first count is unknown (nullopt), the second a real 0.
    applications.failNext(OrganizerError::database(5, "busy"));
    EXPECT_EQ(run(model->valueCount(field)), std::nullopt);
    EXPECT_EQ(run(model->valueCount(field)), 0);
    EXPECT_FALSE(model->actionFailed());
}

TEST_F(ModelTest, FieldDatesSkipValuesThatAreNoDay) {
    const QUuid text = QUuid::createUuid(), day = QUuid::createUuid();
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    model->setFields({{text, "Notes", ItemFieldKind::text}, {day, "Due", ItemFieldKind::date}});
    FieldValues values;
    values[a] = {{text, "2024-01-01"}, {day, "2024-02-03"}};
    // "soon" is no day, so b gives no date; a's "2024-01-01" is skipped because its field is text.
    values[b] = {{day, "soon"}};
    model->setValues(values);
    const auto dates = model->fieldDates();
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].item, a);
    EXPECT_EQ(dates[0].field, day);
    EXPECT_EQ(dates[0].id(), a.toString(QUuid::WithoutBraces).toUpper() + "|" +
                                 day.toString(QUuid::WithoutBraces).toUpper());
}

}  // namespace
}  // namespace vantel::test
