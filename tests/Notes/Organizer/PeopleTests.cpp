/*
 * Covers what the store knows about a sender, namely cards, emails and open tasks, and the lists
 * of recently viewed, noted and threaded emails. Emails are tied to a person by the sender key
 * taken from their label, and to a thread by record. Ordering runs through most of it: dated
 * emails sort by mail date, undated ones by when their reference was made. The tests therefore
 * move the manual clock, or choose dates around it, to decide the expected order.
 */
#include "OrganizerStoreFixture.h"

#include "Notes/NormalForms/SenderNormalizer.h"

namespace vantel::test {
namespace {

class People : public OrganizerStoreTest {
protected:
    const QString sender = QStringLiteral("Ann <ann@example.com>");
    // Built from sender, which has to stay declared above it because members are initialized in
    // that order.
    const QString key = SenderNormalizer::normalize(sender)->senderKey;
    // Files the email in a list of its own, which stores the label with the sender. The title
    // equals the Message-ID, so tests can recognise the email by title, and the returned id is the
    // one noteFor expects.
    QString fromAnn(const QString& messageID, std::int64_t mailDate) {
        const auto chain = store->createChain(QStringLiteral("L ") + messageID, std::nullopt);
        return uuidString(store->addItem(chain.id, rfc(messageID), label(messageID, mailDate, sender)).id);
    }
};
class Recents : public OrganizerStoreTest {};

TEST_F(People, CardsAreTrimmedAndEmptiedAway) {
    store->setPersonCard(key, QStringLiteral("  Recruiter at Acme \n"));
    EXPECT_EQ(store->personCard(key), QStringLiteral("Recruiter at Acme"));
    // A card that trims to nothing is removed rather than stored empty, which the row count at the
    // end confirms.
    store->setPersonCard(key, QStringLiteral(" \n "));
    EXPECT_EQ(store->personCard(key), std::nullopt);
    // The first key is one character short. The second has the full length and is refused for its
    // capital letter.
    for (const QString& bad : {key.left(63), key.left(63) + QLatin1Char('A')})
        EXPECT_ORGANIZER_ERROR(store->setPersonCard(bad, QStringLiteral("x")), notFound);
    EXPECT_EQ(count(QStringLiteral("person_cards")), 0);
}

TEST_F(People, CompanyNoteNeedsItsThread) {
    // The note is empty, yet the call still fails: an unknown thread is an error even when there
    // is nothing to store.
    EXPECT_ORGANIZER_ERROR(store->setCompanyNote(QUuid::createUuid(), QString()), notFound);
    const auto thread =
        *store->record(rfc(QStringLiteral("a")), label("t"), CompanyIdentity{"acme.com", "Acme", {}}, {});
    store->setCompanyNote(thread, QStringLiteral(" Good people "));
    EXPECT_EQ(store->companyNote(thread), QStringLiteral("Good people"));
    store->setCompanyNote(thread, QString());
    EXPECT_EQ(store->companyNote(thread), std::nullopt);
}

TEST_F(People, EmailsAndTasksOfASender) {
    const QString older = fromAnn(QStringLiteral("old"), 1000);
    const QString newer = fromAnn(QStringLiteral("new"), 2000);
    // Only two lines count as open tasks: the checked one is done and the one between the fences
    // is code. The two equal lines are told apart by their occurrence, 0 and 1.
    noteFor(older, QStringLiteral("- [ ] Call\n- [ ] Call\n- [x] Done\n```\n- [ ] code\n```"));
    // This contains "[ ]" too, so a plain text search would find it, but it is not a list item and
    // must give no task.
    noteFor(newer, QStringLiteral("Mentions [ ] only in a sentence"));
    const auto emails = store->emails(key, 10);
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_EQ(emails[0].title, QStringLiteral("new"));
    const auto tasks = store->openTasks(key, 10);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0], (SenderTask{*parseUUID(older), QStringLiteral("old"), QStringLiteral("Call"),
                                    std::nullopt, 0}));
    EXPECT_EQ(tasks[1].occurrence, 1);
    const auto all = store->allOpenTasks(10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].messageID, QStringLiteral("old"));
    EXPECT_EQ(store->senderKey(*parseUUID(older)), key);
    EXPECT_EQ(store->messageID(*parseUUID(older)), QStringLiteral("old"));
    EXPECT_EQ(store->messageID(QUuid::createUuid()), std::nullopt);
}

// The newest first, ties by id, undated emails by their creation among the dated, at
// every limit: the same emails as sorting all of the sender's, which the page no longer does.
TEST_F(People, ASendersNewestEmailsAtEveryLimit) {
    const std::int64_t created = store->nowMilliseconds();
    for (int e = 0; e < 12; ++e) {
        // Dates in few values, so ties straddle every limit; two undated emails fall between.
        const std::optional<std::int64_t> date =
            e % 5 == 4 ? std::nullopt : std::optional<std::int64_t>(created - 1000 + (e % 3) * 1000);
        const auto item = store->addItem(store->createChain(QStringLiteral("L%1").arg(e), std::nullopt).id,
                                         rfc(QStringLiteral("m%1").arg(e)),
                                         label(QStringLiteral("t%1").arg(e), date, sender));
        // Emails 0, 3, 6 and 9 get an open task, 2, 5, 8 and 11 a note without one, and the rest
        // no note, which gives the four tasks expected below.
        if (e % 3 != 1)
            noteFor(uuidString(item.id), e % 3 == 0 ? QStringLiteral("- [ ] call") : QStringLiteral("no"));
        // Separates the undated emails: number 4 is made at the starting time and number 9 five
        // seconds later.
        if (e == 6) advance(std::chrono::seconds(5));
    }
    fromAnn(QStringLiteral("other"), 5000);
    // Gives this email a different sender key, so it must be missing from each of Ann's results.
    db().run(QStringLiteral("UPDATE email_labels SET sender_key = ? WHERE title = 'other'"),
             {QString(64, QLatin1Char('b'))});
    // The plain query that the store's results are measured against. Looking for "[ ]" is enough
    // here, because no note in this test has it outside a task.
    const auto sorted = [&](const QString& noted) {
        return db().query(
            QStringLiteral("SELECT r.id FROM email_references r JOIN email_labels l ON "
                           "l.email_reference_id = r.id LEFT JOIN notes n ON n.email_reference_id "
                           "= r.id WHERE l.sender_key = ? ") +
                noted + QStringLiteral(" ORDER BY coalesce(l.mail_date, r.created_at) DESC, r.id"),
            {key}, [](const SQLiteDatabase::Row& row) { return *parseUUID(*row.text(0)); });
    };
    const auto all = sorted(QString());
    const auto tasked = sorted(QStringLiteral("AND instr(n.content, '[ ]') > 0"));
    ASSERT_EQ(all.size(), 12u);
    ASSERT_EQ(tasked.size(), 4u);
    // Goes one past the twelve emails, so a limit larger than the result is covered as well.
    for (int limit = 1; limit <= 13; ++limit) {
        std::vector<QUuid> emails, tasks;
        for (const ThreadItem& email : store->emails(key, limit)) emails.push_back(email.id);
        for (const SenderTask& task : store->openTasks(key, limit)) tasks.push_back(task.email);
        EXPECT_EQ(emails, std::vector<QUuid>(all.begin(), all.begin() + std::min<int>(limit, 12))) << limit;
        EXPECT_EQ(tasks, std::vector<QUuid>(tasked.begin(), tasked.begin() + std::min<int>(limit, 4)))
            << limit;
    }
}

TEST_F(Recents, ViewsAreRecordedOnceAndCleared) {
    const QString a = ensure(QStringLiteral("a"));
    ensure(QStringLiteral("b"));
    store->recordView(rfc(QStringLiteral("a")).primary);
    // The clock steps give the views different times, so the order is not left to a tie.
    advance(std::chrono::seconds(1));
    store->recordView(rfc(QStringLiteral("b")).primary);
    advance(std::chrono::seconds(1));
    store->recordView(rfc(QStringLiteral("a")).primary);
    store->recordView(MessageIdentity::fingerprint("x", "y"));
    store->recordView(rfc(QStringLiteral("unknown")).primary);
    // Viewing "a" again updates its row, and the fingerprint and the unknown email are ignored
    // without an error, which leaves two rows.
    EXPECT_EQ(count(QStringLiteral("email_views")), 2);
    // A limit of zero still returns one email, here "a", because its second view is the latest.
    const auto recent = store->recentlyViewed(0);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(uuidString(recent[0].id), a);
    EXPECT_EQ(store->clearViews(), 2);
    EXPECT_TRUE(store->recentlyViewed(5).empty());
}

TEST_F(Recents, NotedAndThreadedEmails) {
    const QString noted = ensure(QStringLiteral("noted"));
    noteFor(noted, QStringLiteral("n"), 5000);
    const QString pinned = ensure(QStringLiteral("pinned"));
    db().run(QStringLiteral("INSERT INTO email_pins VALUES (?, 1)"), {pinned});
    // No reference was made for this email beforehand, so tagging has to create it.
    store->tagEmail(rfc(QStringLiteral("tagged")), QStringLiteral("t"), QStringLiteral("T"));
    const auto thread =
        store->record(rfc(QStringLiteral("filed")), label("t"), CompanyIdentity{"a.com", "A", {}}, {});
    // This note is the newest of all, so it would lead the list if emails without a Message-ID
    // were not left out.
    noteFor(fingerprintReference(), QStringLiteral("hidden"), 9000);

    const auto recent = store->recentlyNoted(5);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(uuidString(recent[0].id), noted);

    const auto threaded = store->threadedEmails(10);
    QSet<QString> ids;
    for (const auto& email : threaded) {
        ids.insert(uuidString(email.item.id));
        if (email.thread) {
            EXPECT_EQ(email.thread, thread);
        }
    }
    // The noted, the tagged and the filed email. A pin alone does not bring an email into this
    // list.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(pinned));
    EXPECT_TRUE(ids.contains(noted));
}

TEST_F(Recents, ThreadedEmailsNewestFirstUpToTheLimitWithOrWithoutTheDateIndex) {
    const CompanyIdentity acme{QStringLiteral("acme.com"), QStringLiteral("Acme"), std::nullopt};
    EXPECT_TRUE(store->record(rfc(QStringLiteral("old")), label("old", 1000), acme, {}));
    EXPECT_TRUE(store->record(rfc(QStringLiteral("new")), label("new", 4000), acme, {}));
    const QString followed = ensure(QStringLiteral("followed"));  // undated: placed by when it was made
    store->setEmailStatus(TrackerStatus::open, std::nullopt, *parseUUID(followed));
    ensure(QStringLiteral("neither"));
    const auto titles = [&](int limit) {
        QStringList seen;
        for (const auto& email : store->threadedEmails(limit)) seen << email.item.title.value_or(QString());
        return seen;
    };
    // The second pass runs without the date index and must give the same lists, so the order may
    // not depend on how SQLite happens to walk the rows.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(titles(10),
                  (QStringList{QStringLiteral("Subject"), QStringLiteral("new"), QStringLiteral("old")}));
        // "Subject" is the default title of the undated email. It was made later than both mail
        // dates, so it leads, and a limit of two drops "old".
        EXPECT_EQ(titles(2), (QStringList{QStringLiteral("Subject"), QStringLiteral("new")}));
        db().exec(QStringLiteral("DROP INDEX IF EXISTS ix_email_labels_date"));
    }
}

// The keys come in the list's order; an undated email made after them sorts first, so a walk
// whose last key it could push past the limit says so, and a walk stopped early checks only
// the keys it handed.
TEST_F(Recents, ThreadedKeysWalkTheDatedEmailsInTheListsOrder) {
    const CompanyIdentity acme{QStringLiteral("acme.com"), QStringLiteral("Acme"), std::nullopt};
    EXPECT_TRUE(store->record(rfc(QStringLiteral("old")), label("old", 1000), acme, {}));
    EXPECT_TRUE(store->record(rfc(QStringLiteral("new")), label("new", 4000), acme, {}));
    const QString followed = ensure(QStringLiteral("followed"));
    store->setEmailStatus(TrackerStatus::waiting, std::nullopt, *parseUUID(followed));
    std::vector<ThreadedEmail> dated;
    // The walk hands out dated emails only, so the full list without its undated entry is the
    // sequence to expect.
    for (const auto& email : store->threadedEmails(10))
        if (email.item.mailDate) dated.push_back(email);
    ASSERT_EQ(dated.size(), 2u);
    // The full list is the undated email, "new", "old". With limit 2 a complete walk hands both
    // keys, but "old" is third in the list, so the answer is false. Stopping after "new", which is
    // second, gives true.
    const struct {
        int limit, stopAfter;
        bool within;
        std::size_t handed;
    } cases[] = {{10, 9, true, 2}, {3, 9, true, 2}, {2, 9, false, 2}, {2, 1, true, 1}};
    for (const auto& one : cases) {
        SCOPED_TRACE(std::to_string(one.limit) + " " + std::to_string(one.stopAfter));
        std::vector<ThreadedKey> keys;
        const bool within = store->walkThreadedKeys(one.limit, [&](const ThreadedKey& key) {
            keys.push_back(key);
            // Returning false ends the walk, but the key just received still counts as handed.
            return int(keys.size()) < one.stopAfter;
        });
        EXPECT_EQ(within, one.within);
        // Has to stop the test on a mismatch, since the loop uses the same index into dated.
        ASSERT_EQ(keys.size(), one.handed);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].id, dated[i].item.id);
            EXPECT_EQ(keys[i].thread, dated[i].thread);
            EXPECT_EQ(keys[i].mailDate, dated[i].item.mailDate);
            EXPECT_EQ(keys[i].status, dated[i].item.status);
        }
    }
}

}  // namespace
}  // namespace vantel::test
