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

    // An item written is read alone.
    SQLiteDatabase other(path);
    other.run(QStringLiteral("UPDATE applications SET role = 'Engineer'"));
    EXPECT_EQ(refreshCalls(), 2);
    EXPECT_EQ(role(), "Engineer");
    EXPECT_EQ(refreshCalls(), 1);

    // A write the tracker pages do not show (a company's name) keeps them.
    other.run(
        QStringLiteral("INSERT INTO threads (id, name, created_at, updated_at) VALUES "
                       "('00000000-0000-4000-8000-000000000001', 'Else', 1, 1)"));
    EXPECT_EQ(refreshCalls(), 1);

    clock.advance(std::chrono::minutes(61));
    const int whole = refreshCalls();
    EXPECT_GT(whole, 2);
    // A write to the tracker itself, its stages or fields, reads it whole too.
    other.run(QStringLiteral("UPDATE trackers SET name = name"));
    EXPECT_EQ(refreshCalls(), whole);

    // A selected item's details come in the same one call.
    const QUuid selected = counted.unfiltered()[0].id;
    await(counted.select(selected));
    onStore([selected](OrganizerStore& store) { return store.addChecklistEntry("Call back", selected); });
    EXPECT_EQ(refreshCalls(), 3);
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

// An item written by any connection is read alone and put where a whole read of the tracker
// puts it: its list, groups, flow and field values then equal a fresh model's, and the groups
// still hold no items of their own.
TEST_F(ModelStoreTest, ItemsWrittenAreReadAloneIntoTheListsAWholeReadMakes) {
    const QUuid builtin = TrackerInfo::internshipsID();
    struct Made {
        std::vector<QUuid> emails;
        QUuid analyst, engineer, designer, intern, umbrella, otherTracker, field;
    };
    const Made made = onStore([builtin](OrganizerStore& store) {
        Made m;
        for (int n = 0; n < 6; ++n)
            m.emails.push_back(
                store.ensureEmail(rfc(QStringLiteral("m%1@x").arg(n)), QStringLiteral("Subject")));
        m.analyst =
            store.newApplication(std::nullopt, "initech", "Initech", "Analyst", {m.emails[0], m.emails[1]});
        m.engineer = store.newApplication(std::nullopt, "initech", "Initech", "Engineer", {m.emails[2]});
        m.designer = store.newApplication(std::nullopt, "globex", "Globex", "Designer", {m.emails[3]});
        m.intern = store.newApplication(std::nullopt, "hooli", "Hooli", "Intern", {});
        m.umbrella = store.newApplication(std::nullopt, "umbrella", "Umbrella", "Analyst", {m.emails[4]});
        m.otherTracker = store.addTracker(QStringLiteral("Deals"));
        m.field = store.addField(QStringLiteral("Salary"), ItemFieldKind::text, builtin);
        store.setFieldValue(QStringLiteral("90"), m.field, m.designer);
        SQLiteDatabase& db = store.database();
        int at = 1;
        for (const QUuid& item : {m.analyst, m.engineer, m.designer, m.umbrella})
            db.run(QStringLiteral("UPDATE applications SET last_email_at = ? WHERE id = ?"),
                   {1'700'000'000'000 + 86'400'000LL * at++, uuidString(item)});
        db.run(
            QStringLiteral("UPDATE application_emails SET stage = 'interview' WHERE email_reference_id = ?"),
            {uuidString(m.emails[1])});
        return m;
    });
    SQLiteDatabase other(path);
    const auto onItem = [&](const char* sql, const QUuid& item, SQLValues values = {}) {
        values.push_back(uuidString(item));
        other.run(QLatin1String(sql), values);
    };
    const auto inStore = [&](std::function<void(OrganizerStore&)> body) { onStoreVoid(std::move(body)); };
    const struct {
        const char* write;
        std::function<void()> make;
    } writes[] = {
        {"a stage set",
         [&] {
             inStore([&](OrganizerStore& s) {
                 s.setStage(made.engineer, StageRef::builtin(ApplicationStage::offer));
             });
         }},
        {"an email moved to another item",
         [&] { inStore([&](OrganizerStore& s) { s.moveEmail(made.emails[1], made.designer); }); }},
        {"a checklist entry",
         [&] {
             inStore([&](OrganizerStore& s) { s.addChecklistEntry(QStringLiteral("Call"), made.umbrella); });
         }},
        {"a value set",
         [&] {
             inStore([&](OrganizerStore& s) {
                 s.setFieldValue(QStringLiteral("100"), made.field, made.analyst);
             });
         }},
        {"a value cleared",
         [&] {
             inStore([&](OrganizerStore& s) { s.setFieldValue(std::nullopt, made.field, made.designer); });
         }},
        {"archived", [&] { inStore([&](OrganizerStore& s) { s.archive(made.intern); }); }},
        {"its latest email the newest",
         [&] { onItem("UPDATE applications SET last_email_at = 1800000000000 WHERE id = ?", made.analyst); }},
        {"an item added",
         [&] {
             inStore([&](OrganizerStore& s) {
                 s.newApplication(std::nullopt, "acme", "Acme", "Tester", {made.emails[5]});
             });
         }},
        {"moved to another tracker",
         [&] {
             onItem("UPDATE applications SET tracker_id = ? WHERE id = ?", made.designer,
                    {uuidString(made.otherTracker)});
         }},
        {"deleted", [&] { onItem("DELETE FROM applications WHERE id = ?", made.umbrella); }},
        {"rewritten the same",
         [&] { onItem("UPDATE applications SET role = role WHERE id = ?", made.engineer); }},
    };
    // A page that leaves archived items out and one that shows them.
    int calls = 0;
    std::vector<std::unique_ptr<InternshipsModel>> pages;
    for (const bool archived : {false, true}) {
        pages.push_back(std::make_unique<InternshipsModel>(
            std::make_unique<CountingCaller>(StoreCaller::over(*actor), calls), clock));
        pages.back()->setShowArchived(archived);
        await(pages.back()->refresh());
    }
    for (const auto& one : writes) {
        SCOPED_TRACE(one.write);
        one.make();
        for (const auto& page : pages) {
            SCOPED_TRACE(page->showArchived() ? "archived shown" : "archived left out");
            calls = 0;
            await(page->refresh());
            EXPECT_EQ(calls, 2) << "the items written read alone";
            InternshipsModel fresh(StoreCaller::over(*actor), clock);
            fresh.setShowArchived(page->showArchived());
            await(fresh.refresh());
            EXPECT_EQ(page->unfiltered(), fresh.unfiltered());
            EXPECT_EQ(page->groups(), fresh.groups());
            EXPECT_EQ(page->links(), fresh.links());
            EXPECT_EQ(page->reached(), fresh.reached());
            EXPECT_EQ(page->values(), fresh.values());
            // The groups point into the one list rather than holding copies.
            const std::vector<ApplicationSummary>& all = page->unfiltered();
            for (const CompanyGroup& group : page->groups())
                for (const ApplicationSummary& item : group.applications)
                    EXPECT_TRUE(&item >= all.data() && &item < all.data() + all.size())
                        << item.role.toStdString();
        }
    }
}

// A large tracker read for the first time shows its first screen first: the first groups of
// the whole list as they will stand, with the counts of every open item, then the whole list.
// Companies tied at the screen's last row come whole; where the first rows cannot be told
// (items with no email), the list comes whole at once.
TEST_F(ModelStoreTest, ALargeTrackersFirstScreenIsTheWholeListsFirstGroups) {
    onStoreVoid([](OrganizerStore& store) {
        SQLiteDatabase& db = store.database();
        // 80 companies, every third with a second item; the odd ones' roles are internships,
        // every fifth company's items at interview. Companies 45 to 60 share one newest email,
        // so the screen's last row falls in a tie; their names are in no order the store's
        // own could give.
        for (int c = 0; c < 80; ++c) {
            const QString key = QStringLiteral("company-%1").arg(c, 2, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("Company %1").arg((c * 37) % 80, 2, 10, QLatin1Char('0'));
            const QStringList roles = c % 3
                                          ? QStringList{QStringLiteral("Engineer")}
                                          : QStringList{QStringLiteral("Engineer"), QStringLiteral("Intern")};
            for (const QString& role : roles) {
                const QUuid item =
                    store.newApplication(std::nullopt, key, name, c % 2 ? "Summer " + role : role, {});
                const std::int64_t at = 1'800'000'000'000LL - 60'000LL * (c >= 45 && c <= 60 ? 45 : c) -
                                        (role == QLatin1String("Intern") ? 1000 : 0);
                db.run(QStringLiteral("UPDATE applications SET last_email_at = ? WHERE id = ?"),
                       {at, uuidString(item)});
                if (c % 5 == 0) store.setStage(item, StageRef::builtin(ApplicationStage::interview));
            }
        }
        // An archived item, newest of all, is no row.
        const QUuid archived = store.newApplication(std::nullopt, "archived", "Archived", "Engineer", {});
        db.run(QStringLiteral("UPDATE applications SET last_email_at = 1900000000000 WHERE id = ?"),
               {uuidString(archived)});
        store.archive(archived);
    });
    const struct {
        const char* write;
        std::optional<JobKind> kind;
        bool undated;
        bool firstScreen;
    } cases[] = {
        {"every kind", std::nullopt, false, true},
        {"internships", JobKind::internship, false, true},
        {"full-time", JobKind::fullTime, false, true},
        {"the screen's rows not all with an email", std::nullopt, true, false},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.write);
        if (one.undated)
            onStoreVoid([](OrganizerStore& store) {
                // 27 items of 20 companies with an email, fewer than a screen: the rest sort by name.
                store.database().run(QStringLiteral(
                    "UPDATE applications SET last_email_at = NULL WHERE company_key >= 'company-20'"));
            });
        InternshipsModel page(StoreCaller::over(*actor), clock);
        page.firstScreenFirst = true;
        page.firstScreenAbove = 40;
        page.setKindFilter(one.kind);
        std::optional<std::vector<CompanyGroup>> first;
        std::optional<ItemCounts> counted;
        int atInterview = -1;
        const StageRef interview = StageRef::builtin(ApplicationStage::interview);
        QObject::connect(&page, &InternshipsModel::groupsChanged, [&] {
            if (first) return;
            first = page.groups();
            counted = page.firstScreenCounts();
            atInterview = page.itemCount(interview);
        });
        bool everCounted = false;
        QObject::connect(&page, &InternshipsModel::unfilteredChanged,
                         [&] { everCounted = everCounted || page.firstScreenCounts(); });
        await(page.refresh());
        EXPECT_FALSE(page.firstScreenCounts());
        ASSERT_TRUE(first);
        InternshipsModel fresh(StoreCaller::over(*actor), clock);
        fresh.setKindFilter(one.kind);
        await(fresh.refresh());
        ASSERT_EQ(page.groups(), fresh.groups());
        EXPECT_EQ(page.unfiltered(), fresh.unfiltered());
        EXPECT_EQ(counted.has_value(), one.firstScreen);
        EXPECT_EQ(everCounted, one.firstScreen);
        if (!one.firstScreen) {
            EXPECT_EQ(*first, fresh.groups());
            continue;
        }
        ItemCounts whole;
        whole.all = int(fresh.unfiltered().size());
        for (const ApplicationSummary& item : fresh.unfiltered())
            if (const auto kind = jobKind(item.role)) ++whole.kinds[std::size_t(*kind)];
        EXPECT_EQ(counted, whole);
        EXPECT_EQ(atInterview, fresh.itemCount(interview));
        EXPECT_GT(atInterview, 0);
        // The first groups as the whole list has them, every row of the screen and the tie
        // (fewer than a screen's items of the kind come all).
        ASSERT_LE(first->size(), fresh.groups().size());
        std::size_t rows = 0, shown = 0;
        for (std::size_t n = 0; n < first->size(); ++n) {
            EXPECT_EQ((*first)[n], fresh.groups()[n]) << n;
            rows += (*first)[n].applications.size();
        }
        for (const CompanyGroup& group : fresh.groups()) shown += group.applications.size();
        EXPECT_GE(rows, std::min(shown, std::size_t(InternshipsModel::firstScreenRows)));
        const auto newest = [](const CompanyGroup& group) { return group.applications.front().lastEmailAt; };
        if (first->size() < fresh.groups().size())
            EXPECT_NE(newest(first->back()), newest(fresh.groups()[first->size()]));
        else
            EXPECT_LT(rows, std::size_t(InternshipsModel::firstScreenRows));
    }
}

// Two pages of one tracker (or Home beside a page, when one tracker holds every item) keep
// one copy of its items, after a whole read and after a write read alone alike.
TEST_F(ModelStoreTest, PagesThatReadTheSameItemsHoldOneList) {
    onStoreVoid([](OrganizerStore& store) {
        for (int n = 0; n < 300; ++n)
            store.newApplication(std::nullopt, QStringLiteral("company-%1").arg(n),
                                 QStringLiteral("Company %1").arg(n), "Analyst", {});
    });
    InternshipsModel one(StoreCaller::over(*actor), clock), two(StoreCaller::over(*actor), clock);
    await(one.refresh());
    await(two.refresh());
    ASSERT_EQ(one.unfiltered().size(), 300u);
    EXPECT_EQ(&one.unfiltered(), &two.unfiltered());

    SQLiteDatabase other(path);
    other.run(
        QStringLiteral("UPDATE applications SET stage = 'interview' WHERE rowid = (SELECT min(rowid) FROM "
                       "applications)"));
    await(one.refresh());
    await(two.refresh());
    EXPECT_EQ(&one.unfiltered(), &two.unfiltered());
    InternshipsModel fresh(StoreCaller::over(*actor), clock);
    await(fresh.refresh());
    EXPECT_EQ(one.unfiltered(), fresh.unfiltered());
    EXPECT_EQ(one.groups(), fresh.groups());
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
