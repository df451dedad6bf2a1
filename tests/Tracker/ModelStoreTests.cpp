// The tracker model over a migrated temporary database, its store on its own worker
// thread as in the application: a shared tracker, an approver and a held import row.
#include "AwaitTask.h"
#include "Notes/Organizer/OrganizerStoreFixture.h"
#include "Tracker/ApplicationFlow.h"
#include "Tracker/InternshipsModel.h"

#include <QEventLoop>

namespace vantel::test {
namespace {

class ModelStoreTest : public ::testing::Test {
protected:
    ModelStoreTest() : path(folder.file(QStringLiteral("vantel.sqlite"))) {
        {
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
        }
        actor = std::make_unique<Actor<OrganizerStore>>(
            [path = path, clock = &clock] { return std::make_unique<OrganizerStore>(path, *clock); });
        model = std::make_unique<InternshipsModel>(StoreCaller::over(*actor), clock);
        model->approvalContext = [this](const QString& team) -> std::optional<ApprovalContext> {
            if (team != QLatin1String("team-1")) return std::nullopt;
            return context;
        };
    }

    template <typename Body>
    auto onStore(Body body) {
        auto future = actor->call(std::move(body));
        future.waitForFinished();
        return future.result();
    }
    void onStoreVoid(std::function<void(OrganizerStore&)> body) {
        auto future = actor->call(std::move(body));
        future.waitForFinished();
    }
    std::optional<ApplicationSummary> item(const QString& company) const {
        for (const ApplicationSummary& summary : model->unfiltered())
            if (summary.companyName == company) return summary;
        return std::nullopt;
    }

    TemporaryFolder folder;
    QString path;
    ManualClock clock;
    std::unique_ptr<Actor<OrganizerStore>> actor;
    std::unique_ptr<InternshipsModel> model;
    ApprovalContext context{"olive",
                            {{"olive", "olive@example.com", "owner"}, {"ann", "ann@example.com", "member"}}};
};

TEST_F(ModelStoreTest, ApprovalsOfASharedTrackerThroughTheModel) {
    const QUuid tracker = await(model->addTracker("Approvals", StarterTracker::Kind::approvals));
    onStoreVoid([tracker](OrganizerStore& store) {
        store.database().run(QStringLiteral("UPDATE trackers SET team_id = 'team-1' WHERE id = ?"),
                             {uuidString(tracker)});
    });
    await(model->refresh());
    ASSERT_EQ(model->stages().size(), 4u);
    const StageRef requested = model->stages()[0].ref, approved = model->stages()[2].ref;
    EXPECT_TRUE(model->canSetApprovers());
    await(model->setApprovers(approved, {"ann"}));
    EXPECT_EQ(model->stageApprovers().value(approved), QStringList{"ann"});

    EXPECT_TRUE(await(model->addItem("Initech", "Laptop")));
    const QUuid laptop = item("Initech")->id;
    await(model->setStage(laptop, approved));
    EXPECT_EQ(model->approvalNotice(), "Sent to ann@example.com for approval");
    EXPECT_EQ(item("Initech")->stage, requested);
    EXPECT_EQ(item("Initech")->approval->pendingStage, approved);
    EXPECT_EQ(model->waitingText(*item("Initech")), "Waiting for approval from ann@example.com");
    EXPECT_EQ(model->name(item("Initech")->approval->requestedBy), "olive@example.com");

    context.me = QStringLiteral("ann");
    await(model->refresh());
    EXPECT_TRUE(model->canDecide(*item("Initech")));
    await(model->select(laptop));
    await(model->decide(laptop, true, QStringLiteral("ignored")));
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(item("Initech")->stage, approved);
    EXPECT_EQ(item("Initech")->approval->decision, ApprovalDecision::approved);
    EXPECT_FALSE(item("Initech")->approval->note);
    int moves = 0;
    for (const ItemEvent& event : model->history()) moves += event.kind == ItemEvent::Kind::stage;
    EXPECT_EQ(moves, 1);  // the store moved it once
    QStringList lines;
    for (const auto& row : model->timeline()) lines << row.text;
    EXPECT_EQ(lines, (QStringList{"Added at Requested", "Moved to Approved"}));

    // A row imported straight into the guarded stage by a member who cannot approve it
    // waits at the first stage, as the member's own move would.
    context.me = QStringLiteral("olive");
    const int added = onStore([tracker, approved](OrganizerStore& store) {
        return store.importItems({{"Globex", "Chair", approved, std::nullopt}}, tracker, "Item",
                                 QStringLiteral("olive"), TeamRoles{{"olive"}, {"olive", "ann"}});
    });
    EXPECT_EQ(added, 1);
    await(model->refresh());
    EXPECT_EQ(item("Globex")->stage, requested);
    EXPECT_EQ(item("Globex")->approval->pendingStage, approved);
    EXPECT_EQ(item("Globex")->approval->requestedBy, "olive");
}

TEST_F(ModelStoreTest, SharedTrackersRefuseMergesAndKeepEmptiedItems) {
    const QUuid tracker = await(model->addTracker("Deals", StarterTracker::Kind::deals));
    onStoreVoid([tracker](OrganizerStore& store) {
        store.database().run(QStringLiteral("UPDATE trackers SET team_id = 'team-1' WHERE id = ?"),
                             {uuidString(tracker)});
    });
    EXPECT_TRUE(await(model->addItem("Initech", "One")));
    EXPECT_TRUE(await(model->addItem("Initech", "Two")));
    ASSERT_EQ(model->unfiltered().size(), 2u);
    await(model->merge(model->unfiltered()[0].id, model->unfiltered()[1].id));
    EXPECT_TRUE(model->actionFailed());
    EXPECT_EQ(model->unfiltered().size(), 2u);
}

// Counts the calls a model makes, so a test sees what a refresh read.
class CountingCaller final : public StoreCaller {
public:
    CountingCaller(std::unique_ptr<StoreCaller> inner, int& calls)
        : inner_(std::move(inner)), calls_(calls) {}
    bool servesApprovals() const override { return inner_->servesApprovals(); }
    void post(Job job) override {
        ++calls_;
        inner_->post(std::move(job));
    }

private:
    std::unique_ptr<StoreCaller> inner_;
    int& calls_;
};

// A refresh after no write to what the tracker pages show keeps what it read in one call;
// a write of any connection to an item, or an hour gone by, reads the tracker again.
TEST_F(ModelStoreTest, ARefreshKeepsWhatNoWriteChangedAndReadsWhatAnyConnectionWrote) {
    int calls = 0;
    InternshipsModel counted(std::make_unique<CountingCaller>(StoreCaller::over(*actor), calls), clock);
    ASSERT_TRUE(await(counted.addItem("Initech", "Analyst")));
    ASSERT_EQ(counted.unfiltered().size(), 1u);
    const auto role = [&] { return counted.unfiltered().empty() ? QString() : counted.unfiltered()[0].role; };
    const auto refreshCalls = [&] {
        calls = 0;
        await(counted.refresh());
        return calls;
    };
    // The item's adding read the tracker whole.
    EXPECT_EQ(refreshCalls(), 1);

    SQLiteDatabase other(path);
    other.run(QStringLiteral("UPDATE applications SET role = 'Engineer'"));
    const int whole = refreshCalls();
    EXPECT_GT(whole, 1);
    EXPECT_EQ(role(), "Engineer");
    EXPECT_EQ(refreshCalls(), 1);

    // A write the tracker pages do not show (a company's name) keeps them.
    other.run(
        QStringLiteral("INSERT INTO threads (id, name, created_at, updated_at) VALUES "
                       "('00000000-0000-4000-8000-000000000001', 'Else', 1, 1)"));
    EXPECT_EQ(refreshCalls(), 1);

    clock.advance(std::chrono::minutes(61));
    EXPECT_EQ(refreshCalls(), whole);

    // A selected item's details come in the same one call.
    const QUuid selected = counted.unfiltered()[0].id;
    await(counted.select(selected));
    onStore([selected](OrganizerStore& store) { return store.addChecklistEntry("Call back", selected); });
    EXPECT_EQ(refreshCalls(), whole + 1);
    EXPECT_EQ(refreshCalls(), 1);
    ASSERT_EQ(counted.checklist().size(), 1u);
    EXPECT_EQ(counted.checklist()[0].text, "Call back");
    EXPECT_EQ(counted.selected(), selected);

    // Another filter, or a list set from elsewhere, is read again.
    counted.setShowArchived(true);
    EXPECT_EQ(refreshCalls(), whole + 1);
    counted.setUnfiltered({});
    EXPECT_EQ(refreshCalls(), whole + 1);
    EXPECT_EQ(role(), "Engineer");
}

// A window that shows no tracker page reads the trackers and whether the built-in one holds
// items, in one call and without its items; a refresh after it still reads them.
TEST_F(ModelStoreTest, TheTrackersAloneLeaveTheItemsForTheTrackerPage) {
    ASSERT_TRUE(await(model->addItem("Initech", "Analyst")));
    const QUuid item = model->unfiltered().at(0).id;
    int calls = 0;
    InternshipsModel counted(std::make_unique<CountingCaller>(StoreCaller::over(*actor), calls), clock);
    await(counted.refreshTrackers());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(counted.trackers().empty());
    EXPECT_EQ(counted.trackerID(), TrackerInfo::internshipsID());
    EXPECT_TRUE(counted.internshipsHoldItems());
    EXPECT_TRUE(counted.unfiltered().empty());
    EXPECT_TRUE(counted.groups().empty());
    await(counted.refresh());
    ASSERT_EQ(counted.unfiltered().size(), 1u);
    EXPECT_EQ(counted.groups().size(), 1u);

    // An archived item is held only where archived ones are shown.
    onStoreVoid([item](OrganizerStore& store) { store.archive(item); });
    InternshipsModel fresh(StoreCaller::over(*actor), clock);
    await(fresh.refreshTrackers());
    EXPECT_FALSE(fresh.internshipsHoldItems());
    fresh.setShowArchived(true);
    await(fresh.refreshTrackers());
    EXPECT_TRUE(fresh.internshipsHoldItems());
    EXPECT_TRUE(fresh.unfiltered().empty());
}

// The flow comes from the items' own read: the same paths as the store's flow, and only
// the unarchived items' whether or not the list shows archived ones.
TEST_F(ModelStoreTest, TheFlowComesFromTheItemsReadAndLeavesOutArchivedOnes) {
    ASSERT_TRUE(await(model->addItem("Initech", "Analyst")));
    ASSERT_TRUE(await(model->addItem("Globex", "Engineer")));
    ASSERT_TRUE(await(model->addItem("Hooli", "Designer")));
    const QUuid interviewing = item("Initech")->id, archived = item("Globex")->id;
    onStoreVoid([&](OrganizerStore& store) {
        store.setStage(interviewing, StageRef::builtin(ApplicationStage::interview));
        store.setStage(archived, StageRef::builtin(ApplicationStage::offer));
        store.archive(archived);
    });
    const std::vector<FlowPath> expected =
        onStore([now = clock.now()](OrganizerStore& store) { return store.flowPaths(now, std::nullopt); });
    ASSERT_EQ(expected.size(), 2u);
    for (const bool showArchived : {false, true}) {
        model->setShowArchived(showArchived);
        await(model->refresh());
        EXPECT_EQ(model->unfiltered().size(), showArchived ? 3u : 2u);
        EXPECT_EQ(model->links(), ApplicationFlow::links(expected)) << "archived shown: " << showArchived;
        EXPECT_EQ(model->reached(), ApplicationFlow::reached(expected)) << "archived shown: " << showArchived;
    }
}

}  // namespace
}  // namespace vantel::test
