#include "OrganizerStoreFixture.h"

#include "Notes/NormalForms/SenderNormalizer.h"

namespace vantel::test {
namespace {

class People : public OrganizerStoreTest {
protected:
    const QString sender = QStringLiteral("Ann <ann@example.com>");
    const QString key = SenderNormalizer::normalize(sender)->senderKey;
    QString fromAnn(const QString& messageID, std::int64_t mailDate) {
        const auto chain = store->createChain(QStringLiteral("L ") + messageID, std::nullopt);
        return uuidString(store->addItem(chain.id, rfc(messageID), label(messageID, mailDate, sender)).id);
    }
};
class Recents : public OrganizerStoreTest {};

TEST_F(People, CardsAreTrimmedAndEmptiedAway) {
    store->setPersonCard(key, QStringLiteral("  Recruiter at Acme \n"));
    EXPECT_EQ(store->personCard(key), QStringLiteral("Recruiter at Acme"));
    store->setPersonCard(key, QStringLiteral(" \n "));
    EXPECT_EQ(store->personCard(key), std::nullopt);
    for (const QString& bad : {key.left(63), key.left(63) + QLatin1Char('A')})
        EXPECT_ORGANIZER_ERROR(store->setPersonCard(bad, QStringLiteral("x")), notFound);
    EXPECT_EQ(count(QStringLiteral("person_cards")), 0);
}

TEST_F(People, CompanyNoteNeedsItsThread) {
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
    noteFor(older, QStringLiteral("- [ ] Call\n- [ ] Call\n- [x] Done\n```\n- [ ] code\n```"));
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

TEST_F(Recents, ViewsAreRecordedOnceAndCleared) {
    const QString a = ensure(QStringLiteral("a"));
    ensure(QStringLiteral("b"));
    store->recordView(rfc(QStringLiteral("a")).primary);
    advance(std::chrono::seconds(1));
    store->recordView(rfc(QStringLiteral("b")).primary);
    advance(std::chrono::seconds(1));
    store->recordView(rfc(QStringLiteral("a")).primary);
    store->recordView(MessageIdentity::fingerprint("x", "y"));
    store->recordView(rfc(QStringLiteral("unknown")).primary);
    EXPECT_EQ(count(QStringLiteral("email_views")), 2);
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
    store->tagEmail(rfc(QStringLiteral("tagged")), QStringLiteral("t"), QStringLiteral("T"));
    const auto thread =
        store->record(rfc(QStringLiteral("filed")), label("t"), CompanyIdentity{"a.com", "A", {}}, {});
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
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(titles(10),
                  (QStringList{QStringLiteral("Subject"), QStringLiteral("new"), QStringLiteral("old")}));
        EXPECT_EQ(titles(2), (QStringList{QStringLiteral("Subject"), QStringLiteral("new")}));
        db().exec(QStringLiteral("DROP INDEX IF EXISTS ix_email_labels_date"));
    }
}

}  // namespace
}  // namespace vantel::test
