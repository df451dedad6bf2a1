/*
 * Checks how emails are filed into company threads, then moved, merged, split off, renamed and
 * swept, and how threads and their items are counted and ordered. Tests file emails through
 * file(), which passes a message id, an optional company and parent ids to the store's record(),
 * and turn a message id into the id that calls such as move() and remove() take with
 * referenceOf(). SQL through db() sets up names, dates and ties and counts the rows left behind.
 * Two tests compare the store's kept counts and order with a grouped query over the rows
 * themselves.
 */
#include "OrganizerStoreFixture.h"

#include <functional>
#include <tuple>
#include <utility>

namespace vantel::test {
namespace {

class Threads : public OrganizerStoreTest {
protected:
    // This company fills the optional third value and the next one leaves it empty. The summary
    // checks further down expect each to come back as given.
    const CompanyIdentity acme{QStringLiteral("acme.com"), QStringLiteral("Acme"),
                               QStringLiteral("acme.com")};
    const CompanyIdentity globex{QStringLiteral("globex.com"), QStringLiteral("Globex"), std::nullopt};

    QUuid file(const QString& messageID, const std::optional<CompanyIdentity>& company,
               const QStringList& parents = {}, std::optional<std::int64_t> mailDate = std::nullopt) {
        auto thread = store->record(rfc(messageID), label(QStringLiteral("Re: ") + messageID, mailDate),
                                    company, parents);
        // A missing thread fails the test but does not stop it: the caller then gets a null id
        // instead of reading an empty optional.
        EXPECT_TRUE(thread);
        return thread.value_or(QUuid());
    }
    // Call this only for an email the store already holds, because both lookups are dereferenced
    // without a check.
    QUuid referenceOf(const QString& messageID) {
        return *parseUUID(*store->findReference(rfc(messageID).primary));
    }
};

TEST_F(Threads, CompanyThreadIsCreatedOnceAndNamedAfterIt) {
    const QUuid first = file(QStringLiteral("a"), acme);
    EXPECT_EQ(file(QStringLiteral("b"), acme), first);
    const auto threads = store->threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].name, QStringLiteral("Acme"));
    EXPECT_EQ(threads[0].itemCount, 2);
    // The name came from the company and not from a rename, so name_is_custom stays 0.
    EXPECT_EQ(count(QStringLiteral("threads WHERE name_is_custom = 0 AND company_key = 'acme.com'")), 1);
}

// From the kept counts, the companies count, date and order as the grouped statement does:
// the latest mail first (else the company's own change), ties by the name's bytes (a wide
// letter before a mathematical one, which UTF-16 would put first), then the id.
TEST_F(Threads, CompaniesOrderedAsTheGroupedStatementOrdersThem) {
    const QStringList names{QStringLiteral("Beta"), QStringLiteral("alpha"), QStringLiteral("\u00C9mile"),
                            QStringLiteral("\uFF21 wide"), QStringLiteral("\U0001D538 math")};
    const std::int64_t base = 1'700'000'000'000;
    // The remainders mix the cases. Company c gets c % 3 + 1 emails, and companies 3, 7 and 11
    // have only undated ones. Company 4 has mails at base and base + 1, so its last date equals
    // the updated_at given below and it ties with those three.
    for (int c = 0; c < 14; ++c) {
        const CompanyIdentity company{QStringLiteral("c%1.com").arg(c), QStringLiteral("C%1").arg(c),
                                      std::nullopt};
        // Undated companies tie with the dated ones by their own change.
        for (int e = 0; e <= c % 3; ++e)
            file(QStringLiteral("m%1-%2").arg(c).arg(e), company, {},
                 c % 4 == 3 ? std::nullopt : std::optional<std::int64_t>(base + 1000 * (c % 2) + e));
        // Fourteen companies share five names, so equal dates often meet equal names. An undated
        // company takes its place in the order from this updated_at.
        db().run(QStringLiteral("UPDATE threads SET name = ?, updated_at = ? WHERE company_key = ?"),
                 {names[c % names.size()], base + 1, company.key});
    }
    // A thread without emails, which an inner join would lose. Company 10 is also named 'Beta' and
    // its last mail is at base + 1 as well, so only the id can order these two.
    db().run(
        QStringLiteral("INSERT INTO threads (id, name, created_at, updated_at) VALUES (?, 'Beta', 0, ?)"),
        {newUUIDString(), base + 1});
    const auto summed = store->threads();
    ASSERT_EQ(summed.size(), 15u);
    EXPECT_EQ(
        std::count_if(summed.begin(), summed.end(), [](const ThreadSummary& t) { return t.itemCount == 0; }),
        1);
    // The expected answer is worked out from the item and label rows without the kept counts. The
    // left joins keep threads that have no emails and emails that have no label.
    const auto grouped = db().query(
        QStringLiteral(
            "SELECT t.id, coalesce(c.n, 0) FROM threads t LEFT JOIN (SELECT i.thread_id, COUNT(*) AS n, "
            "MAX(l.mail_date) AS last FROM thread_items i LEFT JOIN email_labels l ON "
            "l.email_reference_id = i.email_reference_id GROUP BY i.thread_id) c ON c.thread_id = t.id "
            "ORDER BY coalesce(c.last, t.updated_at) DESC, t.name ASC, t.id"),
        {}, [](const SQLiteDatabase::Row& row) {
            return std::pair{*parseUUID(row.text(0).value_or(QString())), int(row.integer(1))};
        });
    // This has to hold before the loop, which uses the length of one list to index the other.
    ASSERT_EQ(grouped.size(), summed.size());
    for (std::size_t n = 0; n < grouped.size(); ++n) {
        EXPECT_EQ(summed[n].id, grouped[n].first) << n;
        EXPECT_EQ(summed[n].itemCount, grouped[n].second) << n;
    }
}

// Every way an email is filed, moved, dated or removed leaves each company's kept count and
// last date as a count of its rows gives them.
TEST_F(Threads, KeptCountsFollowEveryWritePath) {
    // Sorted by thread id, as the recount is, so that the two lists can be compared directly.
    const auto kept = [&] {
        return db().query(
            QStringLiteral("SELECT thread_id, item_count, last_mail_date FROM thread_counts ORDER BY 1"), {},
            [](const SQLiteDatabase::Row& row) {
                return std::tuple{row.text(0).value_or(QString()), row.integer(1), row.int64(2)};
            });
    };
    // A thread without items forms no group here, so the kept table must not hold a row for it
    // either, not even one with a count of 0.
    const auto recount = [&] {
        return db().query(
            QStringLiteral(
                "SELECT i.thread_id, COUNT(*), MAX(l.mail_date) FROM thread_items i LEFT JOIN "
                "email_labels l ON l.email_reference_id = i.email_reference_id GROUP BY i.thread_id "
                "ORDER BY 1"),
            {}, [](const SQLiteDatabase::Row& row) {
                return std::tuple{row.text(0).value_or(QString()), row.integer(1), row.int64(2)};
            });
    };
    const CompanyIdentity initech{QStringLiteral("initech.com"), QStringLiteral("Initech"), std::nullopt};
    // Looks the email up when it is called, so it belongs inside a step and not in the list that
    // defines the steps.
    const auto ref = [&](const char* messageID) {
        return uuidString(referenceOf(QString::fromLatin1(messageID)));
    };
    const auto setDate = [&](const char* messageID, const SQLValue& date) {
        db().run(QStringLiteral("UPDATE email_labels SET mail_date = ? WHERE email_reference_id = ?"),
                 {date, ref(messageID)});
    };
    // Filled in by the first step and read by later ones, which is why the steps capture by
    // reference.
    QUuid acmeThread, globexThread;
    // Building this list runs nothing. Each step starts from the state the one before it left, so
    // changing the order or dropping a step changes what the later ones test.
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"file",
         [&] {
             // After this step the first company has four emails with a last date of 3000, held by
             // two of them, the second has one at 2000 and the third has one without a date.
             acmeThread = file(QStringLiteral("a1"), acme, {}, 1000);
             file(QStringLiteral("a2"), acme, {}, 3000);
             file(QStringLiteral("a3"), acme, {}, 3000);  // ties the last date
             file(QStringLiteral("a4"), acme);
             globexThread = file(QStringLiteral("g1"), globex, {}, 2000);
             file(QStringLiteral("i1"), initech);
         }},
        {"file a reply by its parent",
         [&] { file(QStringLiteral("r1"), globex, {QStringLiteral("a1")}, 4000); }},
        {"move the last", [&] { store->move({referenceOf(QStringLiteral("r1"))}, globexThread); }},
        {"move one of two equal lasts",
         [&] { store->move({referenceOf(QStringLiteral("a2"))}, globexThread); }},
        {"move the other", [&] { store->move({referenceOf(QStringLiteral("a3"))}, globexThread); }},
        {"split",
         [&] {
             // Takes one email from each of two companies. The first is left with a single undated
             // email, so its last date must become empty, and the second falls back from 4000 to
             // 3000.
             store->newThread(QStringLiteral("Split"),
                              {referenceOf(QStringLiteral("a1")), referenceOf(QStringLiteral("r1"))});
         }},
        {"sweep by moving a company's only email",
         [&] { store->move({referenceOf(QStringLiteral("i1"))}, acmeThread); }},
        {"lower the last date", [&] { setDate("a3", 500); }},
        {"raise a date past the last", [&] { setDate("g1", 9000); }},
        {"remove the last date", [&] { setDate("g1", SQLValue()); }},
        {"date an undated email", [&] { setDate("a4", 7000); }},
        {"delete a label",
         [&] {
             // The email stays filed without its label, so the count must not change while the
             // last date, 7000 until now, goes away.
             db().run(QStringLiteral("DELETE FROM email_labels WHERE email_reference_id = ?"), {ref("a4")});
         }},
        {"label an email after it is filed",
         [&] {
             // Here the label arrives after the item row, so the date has to be picked up from the
             // label's insert and not from the filing.
             db().run(
                 QStringLiteral("INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) "
                                "VALUES (?, 'Late', 8000, 0)"),
                 {ref("a4")});
         }},
        {"merge", [&] { store->merge(globexThread, acmeThread); }},
        {"an email takes another's id",
         [&] {
             // The new reference is in no thread yet; the last statement of this step puts it in
             // the place of an email that is.
             const QString fresh = ensure(QStringLiteral("fresh"));
             db().run(QStringLiteral("UPDATE email_labels SET mail_date = 99 WHERE email_reference_id = ?"),
                      {fresh});
             // The item row stays in its thread but now stands for another email. The count
             // remains 5, while the last date drops from 8000 to the 3000 of a2.
             db().run(QStringLiteral(
                          "UPDATE thread_items SET email_reference_id = ? WHERE email_reference_id = ?"),
                      {fresh, ref("a4")});
         }},
        {"remove an email", [&] { store->remove(referenceOf(QStringLiteral("a2"))); }},
        {"delete an email whole",
         [&] { db().run(QStringLiteral("DELETE FROM email_references WHERE id = ?"), {ref("a3")}); }},
        {"forget emails without notes",
         [&] {
             // The note protects one email, so that the forget step leaves something to count.
             noteFor(ref("g1"), QStringLiteral("kept"));
             store->forgetItemsWithoutNotes();
         }},
        {"file again", [&] { file(QStringLiteral("a5"), acme, {}, 6000); }},
        {"delete every company", [&] { db().exec(QStringLiteral("DELETE FROM threads")); }},
    };
    // Comparing after each step, with its name in the trace, points at the write that broke the
    // counts. A single check at the end could miss an error that a later step covers up.
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        EXPECT_EQ(kept(), recount());
    }
    // The comparison above would also pass if items and counts were both left over, so the table
    // is checked to be empty as well.
    EXPECT_EQ(count(QStringLiteral("thread_counts")), 0);
}

TEST_F(Threads, ParentMessageIDBeatsTheCompany) {
    const QUuid acmeThread = file(QStringLiteral("parent"), acme);
    // The empty parent id is passed over and the second one matches, so the reply joins that
    // thread although it comes with a different company.
    EXPECT_EQ(file(QStringLiteral("reply"), globex, {QString(), QStringLiteral("parent")}), acmeThread);
    QStringList parents;
    // Twenty unknown ids use up all the parents that are looked at. The email then falls back to
    // its own company and lands in another thread.
    for (int i = 0; i < 20; ++i) parents << QStringLiteral("nothing-%1").arg(i);
    parents << QStringLiteral("parent");  // the 21st is not looked at
    EXPECT_NE(file(QStringLiteral("late"), globex, parents), acmeThread);
}

TEST_F(Threads, FiledEmailStaysWhereItIs) {
    const QUuid thread = file(QStringLiteral("a"), acme);
    // Filing again with a new title and a new company returns the old thread, keeps the old title
    // and creates no thread for the second company.
    EXPECT_EQ(store->record(rfc(QStringLiteral("a")), label("Other"), globex, {}), thread);
    EXPECT_EQ(store->organization(rfc(QStringLiteral("a"))).title, QStringLiteral("Re: a"));
    EXPECT_EQ(count(QStringLiteral("threads")), 1);
}

TEST_F(Threads, NothingToFileByWritesNothing) {
    // With no company and only an unknown parent, the result is empty and no error is thrown. The
    // counts below show that no reference or label was written on the way.
    EXPECT_EQ(store->record(rfc(QStringLiteral("a")), label("t"), std::nullopt, {QStringLiteral("unknown")}),
              std::nullopt);
    EXPECT_EQ(count(QStringLiteral("email_references")), 0);
    EXPECT_EQ(count(QStringLiteral("email_labels")), 0);
    // The company alone would be enough to file by, but an email known only by a fingerprint is
    // refused.
    EXPECT_ORGANIZER_ERROR(
        store->record(ResolvedIdentity{MessageIdentity::fingerprint("a", "d"), {}}, label("t"), acme, {}),
        requiresMessageID);
}

TEST_F(Threads, MergeLeavesAnAliasForLaterEmails) {
    const QUuid x = file(QStringLiteral("x1"), globex);
    const QUuid y = file(QStringLiteral("y1"), acme);
    // Merging a thread into itself gives the same error as merging into one that does not exist.
    EXPECT_ORGANIZER_ERROR(store->merge(y, y), notFound);
    EXPECT_ORGANIZER_ERROR(store->merge(x, QUuid::createUuid()), notFound);
    // The first thread goes away and the second survives.
    store->merge(x, y);
    EXPECT_EQ(count(QStringLiteral("threads")), 1);
    // The company whose thread was merged away now leads to the surviving thread, so no new one is
    // made for it.
    EXPECT_EQ(file(QStringLiteral("x2"), globex), y);
    // The survivor keeps its own company key and does not take over the other one's.
    EXPECT_EQ(count(QStringLiteral("threads WHERE id = ? AND company_key = 'acme.com'"), {uuidString(y)}), 1);
}

TEST_F(Threads, SweepRemovesEmptyThreadsWithoutCompanyNotes) {
    const QUuid a = file(QStringLiteral("a"), acme);
    const QUuid g = file(QStringLiteral("g"), globex);
    const QUuid kept =
        file(QStringLiteral("k"), CompanyIdentity{QStringLiteral("k.com"), QStringLiteral("K"), {}});
    // The note is the one difference between the two threads emptied below: this one must survive
    // the sweep and the other must not.
    store->setCompanyNote(kept, QStringLiteral("Met at the fair"));
    store->move({referenceOf(QStringLiteral("k"))}, a);
    store->move({referenceOf(QStringLiteral("g"))}, a);
    EXPECT_EQ(count(QStringLiteral("threads WHERE id = ?"), {uuidString(g)}), 0);
    EXPECT_EQ(count(QStringLiteral("threads WHERE id = ?"), {uuidString(kept)}), 1);
    // Moving an email marks its item as manual. The two moved items count, and the one filed
    // straight into the target does not.
    EXPECT_EQ(count(QStringLiteral("thread_items WHERE source = 'manual'")), 2);
    // The target is checked even when there is nothing to move.
    EXPECT_ORGANIZER_ERROR(store->move({}, QUuid::createUuid()), notFound);
}

TEST_F(Threads, NewThreadIsOneTransaction) {
    file(QStringLiteral("a"), acme);
    // This takes the company thread's only email, so making the new thread also sweeps the old
    // one.
    const QUuid fresh = store->newThread(QStringLiteral(" Mine "), {referenceOf(QStringLiteral("a"))});
    const auto threads = store->threads();
    ASSERT_EQ(threads.size(), 1u);  // Acme was swept
    EXPECT_EQ(threads[0].id, fresh);
    EXPECT_EQ(threads[0].name, QStringLiteral("Mine"));

    // A stored email that is in no thread cannot be moved into a new one.
    const QString unfiled = ensure(QStringLiteral("unfiled"));
    EXPECT_ORGANIZER_ERROR(store->newThread(QStringLiteral("Empty"), {*parseUUID(unfiled)}), notFound);
    // Still one thread, so the refused call left no half-made thread behind.
    EXPECT_EQ(count(QStringLiteral("threads")), 1);
    EXPECT_ORGANIZER_ERROR(store->newThread(QStringLiteral("\t"), {}), invalidName);
}

TEST_F(Threads, RenameRemoveAndForget) {
    const QUuid thread = file(QStringLiteral("a"), acme);
    store->rename(thread, QStringLiteral("ACME Inc"));
    EXPECT_EQ(store->threads().front().name, QStringLiteral("ACME Inc"));
    // Renaming an unknown thread is an error and not a silent no-op.
    EXPECT_ORGANIZER_ERROR(store->rename(QUuid::createUuid(), QStringLiteral("x")), notFound);
    file(QStringLiteral("b"), acme);
    // Only the second email gets a note, so forgetting drops the item and the reference of the
    // first and leaves one of each.
    noteFor(uuidString(referenceOf(QStringLiteral("b"))), QStringLiteral("kept"));
    store->forgetItemsWithoutNotes();
    EXPECT_EQ(count(QStringLiteral("thread_items")), 1);
    EXPECT_EQ(count(QStringLiteral("email_references")), 1);
    // Taking out the last email removes its thread and its label too.
    store->remove(referenceOf(QStringLiteral("b")));
    EXPECT_EQ(count(QStringLiteral("threads")), 0);
    EXPECT_EQ(count(QStringLiteral("email_labels")), 0);
    EXPECT_EQ(count(QStringLiteral("email_references")), 1);  // the note keeps it
}

TEST_F(Threads, ItemsOldestFirstAndPositions) {
    const QUuid thread = file(QStringLiteral("late"), acme, {}, 5000);
    // The two mail dates are 1 and 5 seconds after the epoch, earlier than the time of adding, so
    // the undated email comes last.
    advance(std::chrono::seconds(1));
    file(QStringLiteral("undated"), acme);  // placed by the time it was added
    file(QStringLiteral("early"), acme, {}, 1000);
    const auto items = store->threadItems(thread);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].identity, rfc(QStringLiteral("early")).primary);
    EXPECT_EQ(items[1].identity, rfc(QStringLiteral("late")).primary);
    EXPECT_EQ(items[2].identity, rfc(QStringLiteral("undated")).primary);
    // Positions count from 1, in the same oldest-first order as the items.
    const auto position = store->thread(rfc(QStringLiteral("early")).primary);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->position, 1);
    EXPECT_EQ(position->summary.id, thread);
    // Stored but never filed, so it has no position, and neither has an identity that is only a
    // fingerprint.
    ensure(QStringLiteral("outside"));
    EXPECT_EQ(store->thread(rfc(QStringLiteral("outside")).primary), std::nullopt);
    EXPECT_EQ(store->thread(MessageIdentity::fingerprint("a", "d")), std::nullopt);
}

TEST_F(Threads, RowsCarryPreviewTasksAndTags) {
    const QUuid thread = file(QStringLiteral("a"), acme);
    const QString reference = uuidString(referenceOf(QStringLiteral("a")));
    // The preview skips the two empty lines at the top. Of the three task lines only the first
    // counts as open: the second is ticked and the third sits inside a code block.
    noteFor(reference, QStringLiteral("\n\nPlan\n- [ ] call\n- [x] mail\n```\n- [ ] code\n```\n"));
    const auto tag = store->createTag(QStringLiteral("T"), std::nullopt);
    store->setEmailTag(tag.id, *parseUUID(reference), true);
    const auto items = store->threadItems(thread);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].notePreview, QStringLiteral("Plan"));
    EXPECT_EQ(items[0].openTasks, 1);
    EXPECT_EQ(items[0].tagIDs, QList<QUuid>{tag.id});
    // Filed by record() and never moved, hence automatic and not manual.
    EXPECT_EQ(items[0].source, ThreadItemSource::automatic);
}

TEST_F(Threads, CountsAndLastDatesMostRecentFirstWithOrWithoutTheDateIndex) {
    const QUuid acmeThread = file(QStringLiteral("a1"), acme, {}, 1000);
    file(QStringLiteral("a2"), acme, {}, 3000);
    const QUuid globexThread = file(QStringLiteral("g"), globex);  // undated: placed by its update
    // These two threads have no emails and share an updated_at of 2000. They are inserted against
    // the order of their names, so insertion order cannot give the expected result.
    for (const char* name : {"Initech", "Hooli"})
        db().run(
            QStringLiteral("INSERT INTO threads (id, name, created_at, updated_at) VALUES (?, ?, 0, 2000)"),
            {newUUIDString(), QString::fromLatin1(name)});
    // Kept as a function so that the same expectations can run twice, before and after the index
    // is dropped.
    const auto expectSummaries = [&] {
        const auto threads = store->threads();
        ASSERT_EQ(threads.size(), 4u);
        // The time of its last update puts this thread first, but the summary still reports no
        // last date: the fallback is used for ordering only.
        EXPECT_EQ(threads[0],
                  (ThreadSummary{globexThread, QStringLiteral("Globex"), std::nullopt, 1, std::nullopt}));
        EXPECT_EQ(threads[1], (ThreadSummary{acmeThread, QStringLiteral("Acme"), QStringLiteral("acme.com"),
                                             2, wallTimeFromMilliseconds(3000)}));
        EXPECT_EQ(threads[2].name, QStringLiteral("Hooli"));  // equal dates go by name
        EXPECT_EQ(threads[2].itemCount, 0);
        EXPECT_EQ(threads[3].name, QStringLiteral("Initech"));
    };
    expectSummaries();
    // The index may help the listing, but neither the values nor the order may depend on it.
    db().exec(QStringLiteral("DROP INDEX ix_email_labels_date"));
    expectSummaries();
}

TEST_F(Threads, EqualDatesGoByTheNamesBytesThenByTheIdsText) {
    // UTF-8's order, as SQL compares text: U+FF21 before U+1F600, which UTF-16 puts first.
    const QString fullwidth = QStringLiteral("\uFF21cme"), emoji = QStringLiteral("\U0001F600 Labs");
    // The names tell the order expected in the list, not the order of insertion: as text, '0'
    // sorts before 'f'.
    const QString later = QStringLiteral("f0000000-0000-4000-8000-000000000001"),
                  earlier = QStringLiteral("0fffffff-0000-4000-8000-000000000002");
    // None of these threads has an email and all share one updated_at, so the date decides nothing
    // here and the order rests on the name and then the id.
    for (const auto& [id, name] :
         {std::pair{later, QStringLiteral("Same")}, std::pair{newUUIDString(), emoji},
          std::pair{earlier, QStringLiteral("Same")}, std::pair{newUUIDString(), fullwidth}})
        db().run(
            QStringLiteral("INSERT INTO threads (id, name, created_at, updated_at) VALUES (?, ?, 0, 5000)"),
            {id, name});
    const auto threads = store->threads();
    ASSERT_EQ(threads.size(), 4u);
    EXPECT_EQ(threads[0].id, parseUUID(earlier));
    EXPECT_EQ(threads[1].id, parseUUID(later));
    // In UTF-8 the wide letter starts with byte EF and the emoji with F0. In UTF-16 the emoji
    // starts with the unit D83D, which is below FF21, so comparing QStrings directly would swap
    // these two.
    EXPECT_EQ(threads[2].name, fullwidth);
    EXPECT_EQ(threads[3].name, emoji);
}

}  // namespace
}  // namespace vantel::test
