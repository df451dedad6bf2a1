// The model's own state: the show family, derived lists, lookups and opening in Mail.
#include "HomeFixture.h"

#include <QSignalSpy>

namespace vantel::test {
namespace {

using StateTest = HomeTest;

// Builds an email in memory without filing it, so the organizer knows nothing of it and a test
// must hand it over itself. Each call creates a new id, so two calls with the same message ID give
// two different emails. With the defaults it carries no tags, no status and no waiting date.
ThreadItem emailWith(const QString& messageID, QList<QUuid> tags = {},
                     std::optional<TrackerStatus> status = {}, std::optional<Clock::WallTime> since = {}) {
    ThreadItem item;
    item.id = QUuid::createUuid();
    item.identity = MessageIdentity::rfc("acct", messageID);
    item.tagIDs = std::move(tags);
    item.status = status;
    item.statusSince = since;
    return item;
}

TEST(MessageURL, EncodesTheIDBetweenEncodedAngleBrackets) {
    // A missing ID and an empty one both give no URL. The percent sign has to be encoded too: in
    // 1%2?3#4<5> it becomes %25, so the text %2 is not taken for an escape, while ? and # become
    // %3F and %23 and so cannot start a query or a fragment. The signs @ and + stay as they are.
    const struct {
        std::optional<QString> id;
        std::optional<QString> url;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {"x/y", "message://%3Cx%2Fy%3E"},
        {"a b@host", "message://%3Ca%20b@host%3E"},
        {"1%2?3#4<5>", "message://%3C1%252%3F3%234%3C5%3E%3E"},
        {"abc.def+x@mail.example.com", "message://%3Cabc.def+x@mail.example.com%3E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("(none)").toStdString());
        const auto url = HomeModel::messageURL(c.id);
        // This must be an ASSERT: the comparison below dereferences both optionals, and checking
        // only url is enough once the two are known to agree.
        ASSERT_EQ(url.has_value(), c.url.has_value());
        if (url) {
            EXPECT_EQ(*url, *c.url);
        }
    }
}

// The fixture's list of opened URLs grows over the whole test. The last comparison therefore also
// shows that the task without a message ID added nothing, and that the URLs came in the order of
// the calls.
TEST_F(StateTest, OpenInMailOpensRFCIdentitiesOnly) {
    ThreadItem fingerprinted = emailWith("x");
    fingerprinted.identity = MessageIdentity::fingerprint("acct", "abcd");
    model->openInMail(fingerprinted);
    EXPECT_TRUE(opened.isEmpty());
    ThreadItem unscoped = emailWith("x");
    unscoped.identity = MessageIdentity::unscopedRFC("u@x");
    model->openInMail(unscoped);
    model->openInMail(SenderTask{QUuid::createUuid(), std::nullopt, "Call", QString("t@x"), 0});
    model->openInMail(SenderTask{QUuid::createUuid(), std::nullopt, "Call", std::nullopt, 0});
    EXPECT_EQ(opened, (QStringList{"message://%3Cu@x%3E", "message://%3Ct@x%3E"}));
}

TEST_F(StateTest, TheShowFamilySetsItsPageAndSelectionAndLoads) {
    file("a@x", "Acme");
    file("b@y", "Beta");
    const QUuid a = threadOf("a@x"), b = threadOf("b@y");
    const QUuid tag = QUuid::createUuid();

    run(model->showThread(a));
    EXPECT_EQ(model->section(), HomeModel::Section::threads);
    EXPECT_EQ(ids(model->items()), QStringList{"a@x"});
    // The filter is set while company a is open, so the two calls that follow differ only in
    // whether the company changes.
    model->setThreadTagFilter({tag});
    run(model->showThread(a));
    EXPECT_EQ(model->threadTagFilter(), QSet<QUuid>{tag}) << "the same company keeps its filter";
    run(model->showThread(b));
    EXPECT_TRUE(model->threadTagFilter().isEmpty()) << "another company drops it";

    run(model->showSmart(SmartFilter{SmartFilter::Case::quiet}));
    EXPECT_EQ(model->section(), HomeModel::Section::views);
    EXPECT_EQ(model->selectedThread(), b) << "selections are per page";

    // The Saved views page shows one saved view or one smart list.
    const QUuid view = organizer.createSavedView("Soon", {}).id;
    run(model->showView(view));
    EXPECT_EQ(model->selectedSmart(), std::nullopt);
    EXPECT_EQ(model->selectedView(), view);
    run(model->showSmart(SmartFilter{SmartFilter::Case::quiet}));
    EXPECT_EQ(model->selectedView(), std::nullopt);
    EXPECT_TRUE(model->selectedSmart());

    // The section is already views here, so setting it again must emit nothing; only the real
    // change to today is counted.
    QSignalSpy section(model.get(), &HomeModel::sectionChanged);
    model->setSection(HomeModel::Section::views);
    EXPECT_EQ(section.count(), 0);
    model->setSection(HomeModel::Section::today);
    EXPECT_EQ(section.count(), 1);
}

// The filter is a union. With tags A and B it keeps 1, 2 and 4, drops the untagged 3, and lists 4
// once although it carries both tags.
TEST_F(StateTest, VisibleItemsKeepEmailsWithAnyTagOfTheFilter) {
    const QUuid c = QUuid::createUuid();
    const TagRecord tagA = organizer.createTag("A", std::nullopt),
                    tagB = organizer.createTag("B", std::nullopt);
    const QUuid one = file("1@x", "Acme"), two = file("2@x", "Acme");
    file("3@x", "Acme");
    const QUuid four = file("4@x", "Acme");
    organizer.setEmailTag(tagA.id, one, true);
    organizer.setEmailTag(tagB.id, two, true);
    organizer.setEmailTag(tagA.id, four, true);
    organizer.setEmailTag(tagB.id, four, true);
    run(model->showThread(threadOf("1@x")));
    EXPECT_EQ(ids(model->visibleItems()), (QStringList{"1@x", "2@x", "3@x", "4@x"}));
    model->setThreadTagFilter({tagA.id, tagB.id});
    EXPECT_EQ(ids(model->visibleItems()), (QStringList{"1@x", "2@x", "4@x"}));
    // The id c belongs to no tag. It matches no email, but it does not spoil the match on tag B
    // either, so 2 and 4 remain.
    model->setThreadTagFilter({tagB.id, c});
    EXPECT_EQ(ids(model->visibleItems()), (QStringList{"2@x", "4@x"}));

    // Tags on an email come in the order of the tag list; unknown IDs give nothing.
    ThreadItem tagged = emailWith("t", {tagB.id, QUuid::createUuid(), tagA.id});
    QStringList names;
    for (const TagRecord& tag : model->tagsOn(tagged)) names << tag.name;
    EXPECT_EQ(names, (QStringList{"A", "B"}));
}

TEST_F(StateTest, WaitingItemsComeLongestWaitFirstAndUndatedLast) {
    const auto monday = Clock::WallTime(std::chrono::seconds(1'750'000'000));
    const auto tuesday = monday + std::chrono::hours(24);
    // The input order is mixed on purpose of the check: the open email is dropped although it has
    // a date, mon1 and mon2 have equal dates and keep their given order, and the undated email
    // moves from first to last.
    followUps.followed = {emailWith("undated", {}, TrackerStatus::waiting),
                          emailWith("tue", {}, TrackerStatus::waiting, tuesday),
                          emailWith("open", {}, TrackerStatus::open, monday),
                          emailWith("mon1", {}, TrackerStatus::waiting, monday),
                          emailWith("mon2", {}, TrackerStatus::waiting, monday)};
    run(model->refresh());
    EXPECT_EQ(ids(model->waitingItems()), (QStringList{"mon1", "mon2", "tue", "undated"}));
}

TEST_F(StateTest, WaitingItemsFollowEveryChangeOfTheFollowedEmails) {
    const auto monday = Clock::WallTime(std::chrono::seconds(1'750'000'000));
    const auto tuesday = monday + std::chrono::hours(24);
    ThreadItem a = emailWith("a", {}, TrackerStatus::waiting, tuesday);
    ThreadItem b = emailWith("b", {}, TrackerStatus::waiting, monday);
    ThreadItem c = emailWith("c", {}, TrackerStatus::open, monday);
    followUps.followed = {a, b, c};
    run(model->refresh());
    EXPECT_EQ(ids(model->waitingItems()), (QStringList{"b", "a"}));
    // The revision stands for which emails wait and in what order, not for what their rows say.
    // The steps below compare against it.
    const quint64 first = model->waitingRevision();

    // A change within a row: the same emails in the same order, with the row's new text.
    a.title = "Asked again";
    // The braces copy the records, so a change to a local one reaches the model only when the list
    // is assigned again and refreshed.
    followUps.followed = {a, b, c};
    run(model->refresh());
    ASSERT_EQ(ids(model->waitingItems()), (QStringList{"b", "a"}));
    EXPECT_EQ(model->waitingItems().back().title, "Asked again");
    // A reader that watches only the revision would not learn of the new title.
    EXPECT_EQ(model->waitingRevision(), first);

    // A status set and a wait begun again: other emails, another order.
    c.status = TrackerStatus::waiting;
    // The dates are now c on Monday, a on Tuesday and b two days after Tuesday, which gives the
    // order c, a, b.
    b.statusSince = tuesday + std::chrono::hours(48);
    followUps.followed = {a, b, c};
    run(model->refresh());
    EXPECT_EQ(ids(model->waitingItems()), (QStringList{"c", "a", "b"}));
    const quint64 second = model->waitingRevision();
    EXPECT_NE(second, first);

    followUps.followed = {};
    run(model->refresh());
    EXPECT_TRUE(model->waitingItems().empty());
    // Emptying the list counts as a change as well.
    EXPECT_NE(model->waitingRevision(), second);
}

TEST_F(StateTest, EmailLookupPrefersTheCompanyList) {
    const QUuid id = file("a@x", "Acme");
    // The copy has the same id as the filed email but another title, so the title tells which list
    // answered the lookup.
    ThreadItem pinnedCopy = organizer.threadItems(threadOf("a@x")).at(0);
    pinnedCopy.title = "pinned copy";
    followUps.pinned = {pinnedCopy};
    run(model->refresh());
    EXPECT_EQ(model->email(id)->title, "pinned copy");
    run(model->showThread(threadOf("a@x")));
    EXPECT_EQ(model->email(id)->title, "About a@x");
    EXPECT_EQ(model->email(QUuid::createUuid()), std::nullopt);

    // A saved view's emails are looked up last.
    const QUuid other = file("b@y", "Beta");
    // Filing an email does not make it findable by itself. This has to hold first, so that the hit
    // below can only come from the saved view being shown.
    ASSERT_EQ(model->email(other), std::nullopt);
    run(model->showView(organizer.createSavedView("Everything", {}).id));
    ASSERT_TRUE(model->email(other));
    EXPECT_EQ(model->email(other)->identity.messageID(), "b@y");
}

}  // namespace
}  // namespace vantel::test
