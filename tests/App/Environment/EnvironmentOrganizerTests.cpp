// The environment's organiser models over the real organizer store: both builders give
// them the store, a change through either message organiser model refreshes the lists
// model and then the status board, and without a store every model says so.
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Doubles/InMemoryNoteStore.h"
#include "EnvironmentEnding.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Reminders/FakeNotifier.h"
#include "Notes/Stores/NoteStore.h"
#include "StatementTrace.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantel {
namespace {

bool spinUntilOrganized(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

AppEnvironment::LiveSetup liveSetup(const QString& path) {
    AppEnvironment::LiveSetup setup;
    setup.databasePath = path;
    setup.defaults = std::make_shared<InMemoryDefaults>();
    setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
    setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
    setup.bridgePort = 0;
    setup.environment = {};
    return setup;
}

std::unique_ptr<AppEnvironment> built(bool demo, const QString& path) {
    if (demo) {
        AppEnvironment::DemoSetup setup;
        setup.defaults = std::make_shared<InMemoryDefaults>();
        setup.databasePath = path;
        return AppEnvironment::demo(std::move(setup));
    }
    return AppEnvironment::live(liveSetup(path));
}

class StillSource final : public SelectionSource {
public:
    QCoro::Task<MailObservation> observe(bool) override {
        co_return MailObservation{MailAccess::noSelection(), 0, Clock::system().now()};
    }
};

OrganizerSubject subjectFor(const QString& messageID) {
    OrganizerSubject subject;
    subject.identity = ResolvedIdentity{MessageIdentity::rfc("acct", messageID), std::nullopt};
    subject.title = QStringLiteral("Offer");
    return subject;
}

TEST(EnvironmentOrganizer, AChangeThroughEitherModelRefreshesTheListsThenTheBoard) {
    for (bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "demo" : "live");
        test::TemporaryFolder folder;
        auto environment = built(demo, folder.file("Notes/vantel.sqlite"));
        ASSERT_TRUE(environment->organizer());
        const OrganizerModels models = environment->organizerModels();
        EXPECT_EQ(models.editor, &environment->editorOrganizer());
        EXPECT_EQ(models.saved, &environment->savedOrganizer());
        EXPECT_EQ(models.chains, &environment->chains());
        EXPECT_EQ(models.tracker, &environment->tracker());
        EXPECT_EQ(models.navigation, &environment->navigation());
        EXPECT_EQ(environment->navigation().mode(), SidebarMode::notes);
        EXPECT_TRUE(environment->chains().chains().empty()) << "nothing loads at launch";

        std::vector<QString> order;
        QObject::connect(&environment->chains(), &ChainsListModel::chainsChanged,
                         [&] { order.push_back("lists"); });
        QObject::connect(&environment->tracker(), &TrackerModel::chainsChanged,
                         [&] { order.push_back("board"); });

        for (MessageOrganizerModel* model : {models.editor, models.saved}) {
            bool done = false;
            auto changing = [&]() -> QCoro::Task<void> {
                auto showing = model->show(subjectFor(model == models.editor ? "<a@x>" : "<b@x>"));
                co_await showing;
                auto creating = model->createChainAndAdd(model == models.editor ? "Job hunt" : "Later");
                const auto outcome = co_await creating;
                EXPECT_TRUE(outcome.completed);
                done = true;
            };
            auto running = changing();
            ASSERT_TRUE(spinUntilOrganized([&] { return done && order.size() >= 2; }));
            ASSERT_TRUE(spinUntilOrganized([&] { return !environment->tracker().isLoading(); }));
            EXPECT_EQ(order, (std::vector<QString>{"lists", "board"}));
            order.clear();
        }
        EXPECT_EQ(environment->chains().chains().size(), 2u);
        EXPECT_EQ(environment->chains().membership().size(), 2);
        EXPECT_EQ(environment->tracker().chains().size(), 2u);
        // Reloads still in flight resume once the environment is gone and must end there.
        environment.reset();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST(EnvironmentOrganizer, ALoadInFlightWhenTheEnvironmentEndsStopsThere) {
    test::TemporaryFolder folder;
    auto environment = built(false, folder.file("Notes/vantel.sqlite"));
    ASSERT_TRUE(environment->organizer());
    // The first read is posted; the rest would follow once it answers.
    auto showing = environment->editorOrganizer().show(subjectFor("<a@x>"));
    environment.reset();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(showing.isReady());
}

TEST(EnvironmentOrganizer, WithoutAnOrganizerStoreTheModelsSaySo) {
    AppEnvironment::Given given;
    auto store = std::make_shared<InMemoryNoteStore>();
    given.noteStore = store;
    given.editor = std::make_unique<NoteEditorModel>(*store, MessageIdentityService());
    given.monitor = std::make_unique<SelectionMonitor>(std::make_shared<StillSource>());
    AppEnvironment environment(std::move(given), {});
    EXPECT_FALSE(environment.organizer());
    EXPECT_EQ(environment.editorOrganizer().disabledReason(),
              "Lists aren't available because the notes database couldn't be opened.");
    QCoro::waitFor(environment.chains().refresh());
    EXPECT_TRUE(environment.chains().loadFailed());
    QCoro::waitFor(environment.tracker().refresh());
    EXPECT_TRUE(environment.tracker().loadFailed());
}

// The notes file's whole-file check runs beside the first window; until it has passed, the
// organizer's connection and the automatic backups wait, and a file it finds damaged is
// neither written through that connection nor copied over the good backups.
TEST(EnvironmentOrganizer, AFileFoundDamagedAfterTheLaunchIsNeitherWrittenNorBackedUp) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        test::TemporaryFolder folder;
        const QString path = folder.file("Notes/vantel.sqlite");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            NoteStore store(path);
            for (int i = 0; i < 200; ++i)
                store.save(QString(500, 'a') + QString::number(i),
                           ResolvedIdentity{MessageIdentity::rfc("acct", QString::number(i)), std::nullopt});
        }
        if (damaged) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(file.size() - 4096 * 4);  // note pages, past the schema
            file.write(QByteArray(4096 * 4, '\xff'));
        }
        std::function<bool()> backupsAsk;
        AppEnvironment::LiveSetup setup = liveSetup(path);
        setup.extensions.automaticBackups =
            [&](const AppEnvironment::Extensions::AutomaticBackupsContext& context) {
                backupsAsk = context.fileSound;
                return std::unique_ptr<AutomaticBackupController>();
            };
        auto environment = AppEnvironment::live(std::move(setup));
        ASSERT_TRUE(environment->threads());
        ASSERT_TRUE(backupsAsk);
        EXPECT_EQ(backupsAsk(), !damaged);
        QFuture<ChainRecord> created = environment->threads()->call([](OrganizerStore& organizer) {
            return organizer.createChain(QStringLiteral("Offers"), std::nullopt);
        });
        if (damaged)
            EXPECT_ANY_THROW(created.result());
        else
            EXPECT_EQ(created.result().name, QStringLiteral("Offers"));
    }
}

// A tag click in the note window, over the live stores, with Home, the reminder and the
// tracker controls showing the same email as they do in the running app: the statements
// it costs, read through SQLite's own trace of every connection.
TEST(EnvironmentOrganizer, ATagClickInTheNoteWindowReadsEachModelOnce) {
    test::StatementTrace trace;
    test::TemporaryFolder folder;
    AppEnvironment::LiveSetup setup = liveSetup(folder.file("Notes/vantel.sqlite"));
    setup.extensions.reminderNotifier = [](auto) -> std::unique_ptr<ReminderNotifying> {
        return std::make_unique<test::FakeNotifier>();
    };
    setup.extensions.trackerMenu = &AppEnvironment::standardTrackerMenu;
    setup.extensions.recorder = &AppEnvironment::standardRecorder;
    setup.extensions.ruleRunner = &AppEnvironment::standardRuleRunner;
    auto environment = AppEnvironment::live(std::move(setup));
    ASSERT_TRUE(environment->threads());
    AppEnvironment::OrganizerActor& store = *environment->threads();
    const auto drained = [&] {
        QFuture<void> queued = store.call([](OrganizerStore&) {});
        return spinUntilOrganized([&] { return queued.isFinished(); });
    };
    // Quiet: the organizer's queue empty and no statement for four rounds of twice the
    // write notice's gathering.
    const auto settled = [&] {
        int quietRounds = 0;
        int seen = -1;
        QDeadlineTimer deadline(60000);
        while (quietRounds < 4) {
            if (deadline.hasExpired() || !drained()) return false;
            QDeadlineTimer pause(2 * StoredDataChanges::gatherMilliseconds);
            while (!pause.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const int now = trace.counts().statements;
            quietRounds = now == seen ? quietRounds + 1 : 0;
            seen = now;
        }
        return true;
    };
    trace.arm();
    environment->launch(false);
    ASSERT_TRUE(spinUntilOrganized([&] { return environment->home().tags().size() >= 4; }));
    ASSERT_TRUE(settled());

    // The shown email: the note window's organiser bar, reminder and tracker controls.
    OrganizerSubject subject = subjectFor("<a@x>");
    subject.senderAddress = QStringLiteral("jo@northwind.example");
    subject.mailDate = Clock::system().now();
    MessageOrganizerModel& organiser = environment->editorOrganizer();
    QCoro::waitFor(organiser.show(subject));
    ASSERT_TRUE(organiser.isLoaded());
    QCoro::waitFor(environment->noteReminder().show(subject.identity->primary));
    ASSERT_TRUE(environment->trackerMenu());
    QCoro::waitFor(environment->trackerMenu()->show(
        subject.identity, MessageLabel{subject.title, subject.senderAddress, subject.mailDate},
        std::nullopt));
    ASSERT_TRUE(settled());
    ASSERT_FALSE(organiser.allTags().empty());
    const TagRecord tag = organiser.allTags().front();

    int homePasses = 0;
    QObject::connect(&environment->home(), &HomeModel::passEnded, [&] { ++homePasses; });
    trace.arm();
    EXPECT_TRUE(QCoro::waitFor(organiser.attach(tag)));
    ASSERT_TRUE(spinUntilOrganized([&] { return homePasses > 0; })) << "Home follows the note window";
    ASSERT_TRUE(settled());
    trace.disarm();
    const test::StatementTrace::Counts counts = trace.counts();

    EXPECT_EQ(organiser.attachedTagIDs(), QList<QUuid>{tag.id});
    EXPECT_EQ(homePasses, 1);
    // The note window's own state is read once, by the writer's reload; every other model
    // reads once; the email is made known and tagged in one write. 68 statements, 57 reads
    // and two write transactions before.
    const QStringList texts = trace.texts();
    const auto ofTheEmail =
        texts.filter(QStringLiteral("FROM chain_items i JOIN chains c ON c.id = i.chain_id"));
    EXPECT_EQ(ofTheEmail.size(), 1) << texts.join('\n').toStdString();
    EXPECT_EQ(counts.writeTransactions, 1);
    EXPECT_LE(counts.statements, 57) << texts.join('\n').toStdString();
    EXPECT_LE(counts.reads, 47);

    // A tag set elsewhere (Home, a rule, the command line) reaches the note window, once.
    ASSERT_GE(organiser.allTags().size(), 2u);
    const TagRecord other = organiser.allTags()[1];
    const MessageIdentity primary = subject.identity->primary;
    trace.arm();
    QFuture<void> tagged =
        store.call([&](OrganizerStore& s) { s.setEmailTag(other.id, *s.findEmailReference(primary), true); });
    ASSERT_TRUE(
        spinUntilOrganized([&] { return tagged.isFinished() && organiser.attachedTagIDs().size() == 2; }));
    ASSERT_TRUE(settled());
    trace.disarm();
    EXPECT_EQ(
        trace.texts().filter(QStringLiteral("FROM chain_items i JOIN chains c ON c.id = i.chain_id")).size(),
        1);
    EXPECT_EQ(homePasses, 2);
    test::endEnvironment(environment);
}

}  // namespace
}  // namespace vantel
