/*
 * Checks the rules for note templates and reply snippets: which names and bodies are accepted,
 * when two names clash, and how sort keys are given out and listed. The store tests call the
 * fixture's store and then read or edit its tables with SQL through db(), which lets them set up
 * rows and keys that would be awkward to reach through the store's own calls. The last test puts a
 * part of the same rules to the in-memory double, so that code tested against it meets the same
 * refusals.
 */
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Organizer/NoteTemplateRules.h"
#include "OrganizerStoreFixture.h"

namespace vantel::test {
namespace {

class Templates : public OrganizerStoreTest {};

QString repeatedText(const QString& unit, qsizetype count) {
    return unit.repeated(count);
}

TEST(NoteTemplateRules, BodyRule) {
    // Four bytes in UTF-8 and two units in a QString, yet one scalar. 100,000 of them have a
    // size() of 200,000, so a limit checked against size() would refuse the last case.
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        const char* what;
        QString body;
        bool valid;
    };
    // The limit is tried from both sides. The padded body is 1 + 99,999 + 1 = 100,001 scalars and
    // would pass if it were trimmed before being measured.
    const Case cases[] = {
        {"empty", QString(), false},
        {"only white space, however long", repeatedText(QStringLiteral(" \n\t"), 50'000), false},
        {"one letter", QStringLiteral("x"), true},
        {"100,000 scalars", repeatedText(QStringLiteral("a"), 100'000), true},
        {"100,001 scalars", repeatedText(QStringLiteral("a"), 100'001), false},
        {"surrounding spaces count",
         QStringLiteral(" ") + repeatedText(QStringLiteral("a"), 99'999) + QStringLiteral(" "), false},
        {"100,000 four-byte scalars", repeatedText(grin, 100'000), true},
    };
    for (const Case& c : cases) EXPECT_EQ(NoteTemplateRules::isValidBody(c.body), c.valid) << c.what;
}

TEST_F(Templates, CreateRenameUpdateDeleteRoundTrip) {
    // The name loses its outer spaces and its inner run of three becomes one, while the body must
    // come back exactly as given.
    const auto created = store->createTemplate(QStringLiteral("  Stand   up "), QStringLiteral(" body \n"));
    EXPECT_EQ(created.name, QStringLiteral("Stand up"));
    EXPECT_EQ(created.body, QStringLiteral(" body \n"));  // stored untrimmed
    EXPECT_EQ(created.sortKey, 0);
    EXPECT_EQ(created.createdAt, wallTimeFromMilliseconds(nowMs()));
    EXPECT_EQ(store->templates(), std::vector<NoteTemplateRecord>{created});
    EXPECT_TRUE(store->snippets().empty());

    // Moving the clock makes the two timestamps differ, so the checks below can tell that a rename
    // refreshes updatedAt and leaves createdAt alone.
    clock.advance(std::chrono::seconds(5));
    const auto renamed =
        store->renameTemplate(created.id, QStringLiteral("stand UP"));  // its own key: allowed
    EXPECT_EQ(renamed.name, QStringLiteral("stand UP"));
    EXPECT_EQ(renamed.createdAt, created.createdAt);
    EXPECT_EQ(renamed.updatedAt, wallTimeFromMilliseconds(nowMs()));
    const auto updated = store->updateTemplate(created.id, QStringLiteral("new"));
    EXPECT_EQ(updated.body, QStringLiteral("new"));
    EXPECT_EQ(updated.sortKey, 0);

    // Deleting a missing id only returns false, whereas renaming or updating one throws notFound.
    EXPECT_TRUE(store->deleteTemplate(created.id));
    EXPECT_FALSE(store->deleteTemplate(created.id));
    EXPECT_ORGANIZER_ERROR(store->renameTemplate(created.id, QStringLiteral("x")), notFound);
    EXPECT_ORGANIZER_ERROR(store->updateTemplate(created.id, QStringLiteral("x")), notFound);
    EXPECT_ORGANIZER_ERROR(store->renameSnippet(created.id, QStringLiteral("x")), notFound);
}

TEST_F(Templates, RefusesBadNamesAndBodies) {
    // Three separate reasons to refuse a name: nothing left after trimming, 81 letters, and a
    // control character in the middle.
    for (const QString& name :
         {QStringLiteral("   "), QString(81, QLatin1Char('n')), QStringLiteral("a\u0007b")})
        EXPECT_ORGANIZER_ERROR(store->createTemplate(name, QStringLiteral("b")), invalidName);
    // The name is valid here, so the blank body alone causes the error.
    EXPECT_ORGANIZER_ERROR(store->createSnippet(QStringLiteral("n"), QStringLiteral(" \n ")),
                           invalidTemplate);
    const auto record = store->createSnippet(QStringLiteral("n"), QStringLiteral("b"));
    EXPECT_ORGANIZER_ERROR(store->updateSnippet(record.id, QString(100'001, QLatin1Char('a'))),
                           invalidTemplate);
    EXPECT_ORGANIZER_ERROR(store->renameSnippet(record.id, QStringLiteral("")), invalidName);
    // The refused update and rename must leave the stored row as it was.
    EXPECT_EQ(store->snippets().front().body, QStringLiteral("b"));
}

TEST_F(Templates, FourHundredThousandBytesFitTheTable) {
    const QString body = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100'000);
    const auto record = store->createTemplate(QStringLiteral("Big"), body);
    EXPECT_EQ(store->templates().front().body, body);
    // SQLite's length() counts characters for text and bytes for a blob, hence the cast: 100,000
    // scalars of 4 bytes each.
    EXPECT_EQ(db().scalarInt(QStringLiteral("SELECT length(CAST(body AS BLOB)) FROM note_templates")),
              400'000);
    (void)record;
}

TEST_F(Templates, NamesAreUniquePerTableByCaseAndComposition) {
    store->createTemplate(QStringLiteral("Café"), QStringLiteral("b"));
    // This name differs from the stored one by case alone, and the next one spells the accented
    // letter as a plain e plus a combining accent.
    EXPECT_ORGANIZER_ERROR(store->createTemplate(QStringLiteral("CAFÉ"), QStringLiteral("b")), nameTaken);
    EXPECT_ORGANIZER_ERROR(store->createTemplate(QStringLiteral("Cafe\u0301"), QStringLiteral("b")),
                           nameTaken);
    const auto other = store->createTemplate(QStringLiteral("Other"), QStringLiteral("b"));
    // Differs from the first name in both case and composition, and shows that renaming makes the
    // same check as creating.
    EXPECT_ORGANIZER_ERROR(store->renameTemplate(other.id, QStringLiteral("cafe\u0301")), nameTaken);
    EXPECT_EQ(store->templates().size(), 2u);
    // The same name in the other table is fine.
    EXPECT_NO_THROW(store->createSnippet(QStringLiteral("CAFÉ"), QStringLiteral("b")));
}

TEST_F(Templates, SortKeysFollowTheLargestAndTiesListByKeyThenId) {
    const auto a = store->createSnippet(QStringLiteral("a"), QStringLiteral("b"));
    const auto b = store->createSnippet(QStringLiteral("b"), QStringLiteral("b"));
    EXPECT_EQ(a.sortKey, 0);
    EXPECT_EQ(b.sortKey, 1);
    // With the largest key gone, the next snippet gets 1 again: a new key is one above the largest
    // still stored, not the next value of a running counter.
    EXPECT_TRUE(store->deleteSnippet(b.id));
    EXPECT_EQ(store->createSnippet(QStringLiteral("c"), QStringLiteral("b")).sortKey, 1);
    // Equal keys (as a received or restored table may hold): name key, then id text.
    db().run(QStringLiteral("UPDATE reply_snippets SET sort_key = 7"));
    // Both valid rows show the name 'A' and share sort key 7, so their name keys decide: 'a2' goes
    // before 'a3' although its id is the higher one. The third row has sort key 0 and would lead
    // the list if it were not dropped.
    db().run(QStringLiteral(
        "INSERT INTO reply_snippets VALUES ('00000000-0000-0000-0000-000000000002', 'A', 'a2', "
        "'x', 7, 0, 0), ('00000000-0000-0000-0000-000000000001', 'A', 'a3', 'x', 7, 0, 0),"
        "('not a uuid', 'bad', 'bad', 'x', 0, 0, 0)"));
    QStringList names;
    for (const auto& record : store->snippets())
        names << record.name + QLatin1Char('/') + uuidString(record.id).left(2);
    EXPECT_EQ(names.size(), 4);  // the unreadable row is left out
    EXPECT_EQ(store->snippets()[0].name, QStringLiteral("a"));
    EXPECT_EQ(uuidString(store->snippets()[1].id), QStringLiteral("00000000-0000-0000-0000-000000000002"));
    EXPECT_EQ(uuidString(store->snippets()[2].id), QStringLiteral("00000000-0000-0000-0000-000000000001"));
    EXPECT_EQ(store->snippets()[3].name, QStringLiteral("c"));
}

TEST_F(Templates, LargestSortKeyRenumbers) {
    store->createTemplate(QStringLiteral("a"), QStringLiteral("b"));
    // This is the largest signed 64-bit integer, so one above it cannot be stored. The existing
    // rows have to be renumbered from 0 first, which gives the old template 0 and the new one 1.
    db().run(QStringLiteral("UPDATE note_templates SET sort_key = 9223372036854775807"));
    const auto next = store->createTemplate(QStringLiteral("b"), QStringLiteral("b"));
    EXPECT_EQ(next.sortKey, 1);
    EXPECT_EQ(store->templates().front().sortKey, 0);
}

TEST(InMemoryTemplates, FollowTheStoreRules) {
    InMemoryOrganizer organizer;
    const auto a = organizer.createTemplate(QStringLiteral(" A "), QStringLiteral("x"));
    EXPECT_EQ(a.name, QStringLiteral("A"));
    // Clashes with the first name once that is trimmed and case is ignored.
    EXPECT_ORGANIZER_ERROR(organizer.createTemplate(QStringLiteral("a"), QStringLiteral("x")), nameTaken);
    EXPECT_ORGANIZER_ERROR(organizer.createTemplate(QStringLiteral("b"), QStringLiteral(" ")),
                           invalidTemplate);
    EXPECT_NO_THROW(organizer.createSnippet(QStringLiteral("a"), QStringLiteral("x")));
    // The two refused calls above used up no sort key: the first template holds 0, so this one
    // gets 1.
    EXPECT_EQ(organizer.createTemplate(QStringLiteral("b"), QStringLiteral("x")).sortKey, 1);
    // The id belongs to a template that still exists, so these two calls show that snippet
    // operations do not reach into the templates.
    EXPECT_ORGANIZER_ERROR(organizer.updateSnippet(a.id, QStringLiteral("y")), notFound);
    EXPECT_FALSE(organizer.deleteSnippet(a.id));
    EXPECT_TRUE(organizer.deleteTemplate(a.id));
    EXPECT_EQ(organizer.templates().size(), 1u);
}

}  // namespace
}  // namespace vantel::test
