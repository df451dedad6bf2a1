/*
 * Checks how a sender's profile is put together from a people service and a tracker service, and
 * what is left of it when a read fails or the tracker service is absent. A test scripts the two
 * doubles, builds a model over them, runs load() or saveCard(), and then reads the model's
 * sections. Scripting has to come before the load that is to see it. The doubles belong to the
 * fixture, so stored items, the call log and the count of changes carry over when a test builds a
 * second model.
 */
#include "PeopleFixture.h"

namespace vantel::test {
namespace {

class Profile : public ::testing::Test {
protected:
    ScriptedPeople people;
    InMemoryApplications applications;
    // Adds up the signals of every model built by model() and is not reset, so a test compares it
    // with a value taken just before the step it checks.
    int changes = 0;

    std::unique_ptr<PersonProfileModel> model(bool withApplications = true) {
        // Without applications the model gets a default-made ServiceCalls, which is how a missing
        // tracker service is expressed.
        auto built = std::make_unique<PersonProfileModel>(
            senderKeyOfAnn, atOnce<PeopleServing>(people),
            withApplications ? atOnce<ApplicationServing>(applications) : ServiceCalls<ApplicationServing>{});
        QObject::connect(built.get(), &PersonProfileModel::changed, [this] { ++changes; });
        return built;
    }
    // Stores an item under a key made from the lower-cased company, "Acme" giving "name:acme". The
    // item counts as the sender's only once the returned id is put in people.items.
    QUuid item(const QString& company, const QString& role) {
        return applications.newApplication(std::nullopt, QStringLiteral("name:") + company.toLower(), company,
                                           role, {});
    }
};

TEST_F(Profile, FollowUpsAreOpenWaitingOrReminded) {
    // A fixed instant, 20,000 days past the clock's zero. The rows depend only on whether a
    // reminder is set, not on when it falls.
    const Clock::WallTime soon = Clock::WallTime{} + std::chrono::hours(24 * 20000);
    struct Row {
        ThreadItem email;
        bool followUp;
    };
    // The emails are built once and kept in the table because email() gives each a new id;
    // building them again for the expected list would give different items.
    const Row rows[] = {
        {email("done", TrackerStatus::done), false},
        {email("done, reminded", TrackerStatus::done, soon), true},
        {email("open", TrackerStatus::open), true},
        {email("waiting", TrackerStatus::waiting), true},
        {email("plain"), false},
        {email("plain, reminded", std::nullopt, soon), true},
    };
    for (const Row& row : rows) people.sent.push_back(row.email);
    auto profile = model();
    run(profile->load());
    std::vector<ThreadItem> expected;
    for (const Row& row : rows)
        if (row.followUp) expected.push_back(row.email);
    // Compares whole lists, so order counts too: four of the six rows, in the order they were
    // sent. A reminder alone is enough, even on an email that is done.
    EXPECT_EQ(profile->followUps(), expected);
}

TEST_F(Profile, TrackerItemsAndTheirTrackers) {
    const QUuid kept = item(QStringLiteral("Acme"), QStringLiteral("Designer"));
    const QUuid archived = item(QStringLiteral("Contoso"), QStringLiteral("Analyst"));
    // Its id is dropped on purpose: the store holds this item, but the people service never names
    // it, so it must stay out of the profile.
    item(QStringLiteral("Other"), QStringLiteral("Not theirs"));
    applications.archive(archived);

    // Only archived items: none listed, the trackers still read.
    people.items = {archived};
    auto profile = model();
    run(profile->load());
    EXPECT_TRUE(profile->items().empty());
    EXPECT_FALSE(profile->trackers().empty());

    people.items = {kept, archived};
    // The same model loads a second time; one item afterwards shows that the archived one is still
    // left out although its id is named.
    run(profile->load());
    ASSERT_EQ(profile->items().size(), 1u);
    EXPECT_EQ(profile->items().front().id, kept);
    EXPECT_EQ(profile->trackerName(profile->items().front()), applications.trackers().front().name);
    ApplicationSummary elsewhere = profile->items().front();
    // No tracker has this new id, so the name falls back to "Applications" and not to that of the
    // first tracker.
    elsewhere.trackerID = QUuid::createUuid();
    EXPECT_EQ(profile->trackerName(elsewhere), QStringLiteral("Applications"));

    // A failed read of all items leaves them empty and still reads the trackers.
    applications.failNext(OrganizerError::database(1, QStringLiteral("locked")));
    auto again = model();
    // people.items still names the kept item, so the empty list can only come from the failed
    // read.
    run(again->load());
    EXPECT_TRUE(again->items().empty());
    EXPECT_FALSE(again->trackers().empty());
}

TEST_F(Profile, WithoutItemsOrATrackerServiceNothingOfTrackersIsRead) {
    const QUuid theirs = item(QStringLiteral("Acme"), QStringLiteral("Designer"));
    auto profile = model();
    // The item exists in the store, but people.items is still empty. With no id to look up, the
    // trackers stay unread as well, whereas a single archived id is enough to have them read.
    run(profile->load());  // no item of theirs
    EXPECT_TRUE(profile->items().empty());
    EXPECT_TRUE(profile->trackers().empty());
    EXPECT_EQ(profile->trackerName(ApplicationSummary{}), QStringLiteral("Applications"));

    people.items = {theirs};
    // Taken after the first model's load, so that an equal count later shows the model without a
    // tracker service made no call to it.
    const int before = applications.calls();
    auto without = model(false);
    run(without->load());
    EXPECT_TRUE(without->items().empty());
    EXPECT_TRUE(without->trackers().empty());
    EXPECT_EQ(applications.calls(), before);
    // The first model may already have logged applicationIDs, so its absence alone can't be asked
    // for. Positions are compared instead: openTasks, applicationIDs, openTasks passes, while an
    // applicationIDs after the last openTasks fails.
    EXPECT_FALSE(people.calls.contains(QStringLiteral("applicationIDs")) &&
                 people.calls.lastIndexOf(QStringLiteral("applicationIDs")) >
                     people.calls.lastIndexOf(QStringLiteral("openTasks")));
}

TEST_F(Profile, AFailedReadEmptiesOnlyItsSection) {
    people.card = QStringLiteral("Recruiter");
    people.sent = {email("Hello")};
    people.todo = {
        SenderTask{QUuid::createUuid(), QStringLiteral("Hello"), QStringLiteral("Reply"), std::nullopt, 0}};
    people.items = {item(QStringLiteral("Acme"), QStringLiteral("Designer"))};
    for (const char* failing : {"personCard", "emails", "openTasks", "applicationIDs"}) {
        // Replaces the whole set, so exactly one read fails in each round, and a new model keeps
        // nothing from the round before. With "emails" failing, the card, the task and the tracker
        // item must all still be there.
        people.failing = {QString::fromLatin1(failing)};
        auto profile = model();
        run(profile->load());
        const QString name = QString::fromLatin1(failing);
        EXPECT_EQ(profile->card().has_value(), name != "personCard") << failing;
        EXPECT_EQ(profile->emails().size(), name == "emails" ? 0u : 1u) << failing;
        EXPECT_EQ(profile->tasks().size(), name == "openTasks" ? 0u : 1u) << failing;
        EXPECT_EQ(profile->items().size(), name == "applicationIDs" ? 0u : 1u) << failing;
    }
}

TEST_F(Profile, SavingACardShowsWhatIsStored) {
    auto profile = model();
    run(profile->saveCard(QStringLiteral("  Met at the fair \n")));
    EXPECT_EQ(profile->card(), QStringLiteral("Met at the fair"));
    // Taken after the first save, whose own signal must not be counted.
    const int before = changes;
    run(profile->saveCard(QStringLiteral("Met at the fair")));
    EXPECT_EQ(changes, before);  // the same card tells no one
    run(profile->saveCard(QStringLiteral(" \n\n")));
    EXPECT_EQ(profile->card(), std::nullopt);

    // A refused write is dropped; the card shows what the store holds.
    people.card = QStringLiteral("Kept");
    people.failing = {QStringLiteral("setPersonCard")};
    // This model last showed no card and was never told of "Kept", so showing it proves the card
    // is read back from the store after the write is refused.
    run(profile->saveCard(QStringLiteral("New")));
    EXPECT_EQ(profile->card(), QStringLiteral("Kept"));
}

}  // namespace
}  // namespace vantel::test
