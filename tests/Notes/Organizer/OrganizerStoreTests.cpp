/*
 * Runs the store against real SQLite files: which schema it opens, how SQLite failures become
 * organizer errors, and what a failed write or a released reference leaves behind. Most tests set
 * up rows directly on the store's connection and then look at them through the store, or the other
 * way round. Methods ending in Locked are called inside store->write, which supplies the
 * transaction. The quit test at the end hands the store to an actor and from then on works only
 * through it.
 */
#include "OrganizerStoreFixture.h"
#include "Support/Actor.h"

#include <QFile>

#include <future>

namespace vantel::test {
namespace {

TEST(OrganizerStoreOpening, MissingFileIsRefusedAndNotCreated) {
    TemporaryFolder folder;
    const QString path = folder.file(QStringLiteral("absent.sqlite"));
    try {
        OrganizerStore store(path);
        FAIL();
    } catch (const OrganizerError& error) {
        // A missing file is reported as version 0, the same value a new, never migrated SQLite
        // file has.
        EXPECT_EQ(error, OrganizerError::unsupportedSchema(0));
    }
    // SQLite's default open mode creates a missing file, so the refusal must also leave nothing on
    // disk.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(OrganizerStoreOpening, AcceptsSchemaVersionTwentyOnly) {
    // 19 and 21 sit on either side of the accepted version, so neither an older nor a newer schema
    // slips through.
    for (int version : {0, 2, 3, 19, 21}) {
        TemporaryFolder folder;
        const QString path = folder.file(QStringLiteral("v.sqlite"));
        {
            SQLiteDatabase db(path);
            db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        }
        try {
            OrganizerStore store(path);
            // Unlike FAIL, this does not leave the function, so the remaining versions are still
            // tried.
            ADD_FAILURE() << "version " << version << " opened";
        } catch (const OrganizerError& error) {
            EXPECT_EQ(error, OrganizerError::unsupportedSchema(version));
        }
    }
}

TEST_F(OrganizerStoreTest, OrganizerStoreOpensAMigratedFile) {
    EXPECT_TRUE(store->tags().empty());
}

TEST_F(OrganizerStoreTest, OrganizerStoreWrapMapsSQLiteFailures) {
    const QString reference = fingerprintReference();
    // The reference has no Message-ID, and that has to surface as its own error rather than as a
    // general database failure.
    EXPECT_ORGANIZER_ERROR(store->write([&] {
        db().run(QStringLiteral(
                     "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, 'x', 0)"),
                 {reference});
    }),
                           requiresMessageID);
    store->createTag(QStringLiteral("Work"), std::nullopt);
    // Both spellings fold to the key "work", so the second one collides although the names differ.
    EXPECT_ORGANIZER_ERROR(store->createTag(QStringLiteral("WORK"), std::nullopt), nameTaken);
    try {
        store->write([&] {
            db().run(
                QStringLiteral("INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES "
                               "('a', '', 'k', 0, 0)"));
        });
        FAIL();
    } catch (const OrganizerError& error) {
        EXPECT_EQ(error.which(), OrganizerError::Case::database);
        // 19 is SQLITE_CONSTRAINT, the primary result code. The extended code for a failed CHECK
        // would be 275, so callers can compare against the plain value.
        EXPECT_EQ(error.code(), 19);
        EXPECT_TRUE(error.message().contains(QLatin1String("CHECK"))) << error.message().toStdString();
    }
    // An exception that has nothing to do with SQLite keeps its type on the way through wrap.
    EXPECT_THROW(store->wrap([] { throw std::runtime_error("other"); }), std::runtime_error);
}

TEST_F(OrganizerStoreTest, OrganizerStoreFailedWriteLeavesNoTrace) {
    // The tag is inserted successfully before the second statement fails, so a count of zero shows
    // that the earlier insert was rolled back.
    EXPECT_ANY_THROW(store->write([&] {
        store->createTagLocked(QStringLiteral("First"), std::nullopt);
        db().run(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
    }));
    EXPECT_EQ(count(QStringLiteral("tags")), 0);
}

TEST_F(OrganizerStoreTest, OrganizerStoreReferencesKeepTheirKind) {
    const auto unscoped = store->write([&] {
        return store->findOrCreateReference(MessageIdentity::unscopedRFC(QStringLiteral("m")), nowMs());
    });
    EXPECT_EQ(store->findReference(MessageIdentity::unscopedRFC(QStringLiteral("m"))), unscoped);
    // A lookup with an account does not fall back to the reference stored without one.
    EXPECT_EQ(store->findReference(MessageIdentity::rfc(QStringLiteral("a"), QStringLiteral("m"))),
              std::nullopt);
    // Message-IDs are compared with case.
    EXPECT_EQ(store->findReference(MessageIdentity::unscopedRFC(QStringLiteral("M"))), std::nullopt);
    // A fingerprint lookup throws instead of returning nullopt, so a caller cannot mistake it for
    // an email that is simply not stored.
    EXPECT_ORGANIZER_ERROR(
        store->findReference(MessageIdentity::fingerprint(QStringLiteral("a"), QStringLiteral("d"))),
        requiresMessageID);
}

TEST_F(OrganizerStoreTest, OrganizerStoreReleaseKeepsWhatIsStillUsed) {
    // The label and the reference have separate lifetimes. A note keeps the reference but not the
    // label, while a place in a list or a tag keeps both.
    struct Case {
        const char* name;
        std::function<void(const QString&)> use;
        bool keepsLabel;
        bool keepsReference;
    };
    const auto chain = store->createChain(QStringLiteral("Keep"), std::nullopt);
    const std::vector<Case> cases{
        {"in a list",
         [&](const QString& r) {
             // Without a column list the values follow the table's column order, so a migration
             // that adds a column must also update this statement.
             db().run(QStringLiteral("INSERT INTO chain_items VALUES (?, ?, 0, 0)"),
                      {uuidString(chain.id), r});
         },
         true, true},
        {"only a note", [&](const QString& r) { noteFor(r, QStringLiteral("text")); }, false, true},
        {"only an email tag",
         [&](const QString& r) {
             const auto tag = store->createTag(QStringLiteral("T") + r.left(4), std::nullopt);
             db().run(QStringLiteral("INSERT INTO email_tags VALUES (?, ?, 0)"), {r, uuidString(tag.id)});
         },
         true, true},
        {"nothing", [](const QString&) {}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new Message-ID for each case keeps one case's rows from holding up the next one's
        // release.
        const QString reference = ensure(QStringLiteral("release-%1").arg(n++));
        c.use(reference);
        store->write([&] { store->releaseReference(reference); });
        EXPECT_EQ(count(QStringLiteral("email_labels WHERE email_reference_id = ?"), {reference}),
                  c.keepsLabel ? 1 : 0)
            << c.name;
        EXPECT_EQ(count(QStringLiteral("email_references WHERE id = ?"), {reference}),
                  c.keepsReference ? 1 : 0)
            << c.name;
    }
}

TEST_F(OrganizerStoreTest, OrganizerStoreFirstLabelWins) {
    const QString reference = ensure(QStringLiteral("m1"), QStringLiteral("First"));
    // The second insert is accepted without an error but changes nothing.
    store->write([&] { store->insertLabelLocked(reference, label(QStringLiteral("Second"), 5), nowMs()); });
    EXPECT_EQ(store->organization(rfc(QStringLiteral("m1"))).title, QStringLiteral("First"));
}

TEST_F(OrganizerStoreTest, OrganizerStoreIdentityGuards) {
    // A control character makes the identity ambiguous for requireUsable, in the Message-ID and in
    // the account alike. requireThreadable is looser and lets the tab pass.
    const auto tab = rfc(QStringLiteral("a\tb"));
    EXPECT_ORGANIZER_ERROR(OrganizerStore::requireUsable(tab), ambiguousIdentity);
    EXPECT_NO_THROW(OrganizerStore::requireThreadable(tab));
    EXPECT_ORGANIZER_ERROR(OrganizerStore::requireUsable(rfc(QStringLiteral("m"), QStringLiteral("a\x7f"))),
                           ambiguousIdentity);
    // An empty Message-ID is treated like a fingerprint: both guards report that a Message-ID is
    // required.
    for (const auto& identity :
         {rfc(QString()), ResolvedIdentity{MessageIdentity::fingerprint("a", "d"), std::nullopt}}) {
        EXPECT_ORGANIZER_ERROR(OrganizerStore::requireUsable(identity), requiresMessageID);
        EXPECT_ORGANIZER_ERROR(OrganizerStore::requireThreadable(identity), requiresMessageID);
    }
}

// Mail dates and status times are stored in milliseconds, but reminders in seconds. Read as
// milliseconds, 1700000000 would fall in January 1970. The odd endings 123 and 999 show that the
// milliseconds survive.
TEST_F(OrganizerStoreTest, OrganizerStoreRowTimesKeepTheirUnits) {
    const QString reference = ensure(QStringLiteral("units"));
    db().run(QStringLiteral("UPDATE email_labels SET mail_date = 1700000000123 WHERE email_reference_id = ?"),
             {reference});
    db().run(
        QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, updated_at) VALUES (?, "
                       "1700000000, 0)"),
        {reference});
    db().run(QStringLiteral(
                 "INSERT INTO email_status (email_reference_id, status, due_on, since, updated_at) VALUES "
                 "(?, 'waiting', '2024-01-05', 1700000000999, 0)"),
             {reference});
    db().run(QStringLiteral("INSERT INTO email_pins VALUES (?, 5)"), {reference});
    const auto items = store->allEmails(10);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].mailDate, wallTimeFromMilliseconds(1'700'000'000'123));
    EXPECT_EQ(items[0].remindAt, Clock::WallTime(std::chrono::seconds(1'700'000'000)));  // 14 November 2023
    EXPECT_EQ(items[0].statusSince, wallTimeFromMilliseconds(1'700'000'000'999));
    EXPECT_EQ(items[0].status, TrackerStatus::waiting);
    EXPECT_EQ(items[0].dueOn, QStringLiteral("2024-01-05"));
    EXPECT_TRUE(items[0].pinned);
}

TEST_F(OrganizerStoreTest, OrganizerStoreStampsRoundToTheNearestMillisecond) {
    // 1500 microseconds round up to 2 ms and 1499 round down to 1. Truncation would give 1 for
    // both.
    clock.setNow(Clock::WallTime(std::chrono::microseconds(1'500)));
    EXPECT_EQ(nowMs(), 2);
    clock.setNow(Clock::WallTime(std::chrono::microseconds(1'499)));
    EXPECT_EQ(nowMs(), 1);
}

TEST(OrganizerStoreFirstLine, PreviewsTheFirstNonEmptyLine) {
    const QString long250(250, QLatin1Char('x'));
    struct Row {
        std::optional<QString> text;
        std::optional<QString> preview;
    };
    // Empty lines are skipped, but a line of blanks is not: it is chosen, trims to nothing and
    // gives nullopt, so "second" is not reached. Text that holds nothing but markers gives an
    // empty string instead, which is a different result from nullopt.
    const std::vector<Row> rows{
        {std::nullopt, std::nullopt},
        {QStringLiteral("\n\n  third  \nfourth"), QStringLiteral("third")},
        {QStringLiteral("   \nsecond"), std::nullopt},
        {QStringLiteral("a\u2028b"), QStringLiteral("a")},
        {QStringLiteral("\r\nx\r\n"), QStringLiteral("x")},
        {long250, QString(200, QLatin1Char('x'))},
        // Shown as text: markers go, links read as their text, a line of markers only gives
        // way to the next.
        {QStringLiteral("# Sequences window\nbody"), QStringLiteral("Sequences window")},
        {QStringLiteral("**VPN** down"), QStringLiteral("VPN down")},
        {QStringLiteral("[Re: Offer](message://%3Ca@b.example%3E)"), QStringLiteral("Re: Offer")},
        {QStringLiteral("---\n- [ ] call `Dana`"), QStringLiteral("call Dana")},
        {QStringLiteral("```\n"), QString()},
    };
    for (const Row& row : rows) EXPECT_EQ(OrganizerStore::firstLine(row.text), row.preview);
}

// A read long enough to meet SQLite's progress checks many times over.
std::int64_t longRead(OrganizerStore& store) {
    // The query counts generated rows and reads no table, so a result of exactly 200000 shows that
    // it ran to its end.
    return store.database()
        .scalarInt(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                  "200000) SELECT COUNT(*) FROM n"))
        .value_or(-1);
}

// A quit ends the reads the organizer has queued, the running one and those behind it, and
// still runs every write, a long one included.
TEST_F(OrganizerStoreTest, OrganizerStoreQuitEndsQueuedReadsAndKeepsWrites) {
    auto quits = std::make_shared<std::atomic<bool>>(false);
    store->endReadsWhen(quits);
    // With the flag down the read completes, so the failures below come from the flag and not from
    // the query.
    EXPECT_EQ(longRead(*store), 200000);

    // Two signals fix the order of events: running reports that the first job has started, and
    // release holds it there while the other jobs queue up behind it.
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    std::promise<void> running;
    auto started = running.get_future();
    // The fixture's store is empty after this move, so db(), count() and nowMs() must not be
    // called in the rest of the test.
    auto actor = std::make_unique<Actor<OrganizerStore>>([this] { return std::move(store); });
    auto blocked = actor->call([&running, release](OrganizerStore& organizer) {
        running.set_value();
        release.wait();
        return longRead(organizer);
    });
    auto queuedRead = actor->call([](OrganizerStore& organizer) { return longRead(organizer); });
    // The long read inside the write would be cut off if the flag also applied there, and the tag
    // after it would never be created.
    auto queuedWrite = actor->call([](OrganizerStore& organizer) {
        organizer.write([&] {
            longRead(organizer);
            organizer.createTagLocked(QStringLiteral("Kept"), std::nullopt);
        });
    });
    // The flag goes up while the first job is known to be waiting, so its read starts with the
    // quit already signalled. Releasing it first would let the read finish in time and make the
    // test depend on luck.
    started.wait();
    quits->store(true);
    released.set_value();
    EXPECT_ANY_THROW(blocked.result());
    EXPECT_ANY_THROW(queuedRead.result());
    EXPECT_NO_THROW(queuedWrite.waitForFinished());
    // The check below is itself a read outside a write, so the flag has to come down first.
    quits->store(false);
    auto tags = actor->call([](OrganizerStore& organizer) {
        QStringList names;
        for (const TagRecord& tag : organizer.tags()) names << tag.name;
        return names;
    });
    EXPECT_EQ(tags.result(), QStringList{QStringLiteral("Kept")});
}

}  // namespace
}  // namespace vantel::test
