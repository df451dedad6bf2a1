// The inbox scan over the real stack: the scan source on the running mail stand-in
// (2,500 archived messages, one in ten a job email of the corpus, and sent mailboxes),
// the environment's tracker filer and reader, a migrated store; no waits.
#include "App/Environment/AppEnvironment.h"
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "Doubles/ManualTimers.h"
#include "Mail/MailProvider.h"
#include "Mail/MailScanSource.h"
#include "Mail/StandInReader.h"
#include "Notes/Threads/CompanyDetector.h"
#include "StandInProcess.h"
#include "Support/Timers.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantel {
namespace {

using namespace std::chrono_literals;

const QString archive = QStringLiteral("7A9D3C2B-1E4F-4B6A-8C0D-5F2E9A1B3C47");

// Counts the listings per mailbox on the way to the real source.
class CountingSource final : public MailScanning {
public:
    explicit CountingSource(std::shared_ptr<MailScanning> inner) : inner_(std::move(inner)) {}
    QCoro::Task<QList<ScanMailbox>> mailboxes() override { return inner_->mailboxes(); }
    QCoro::Task<long long> count(ScanMailbox in) override { return inner_->count(in); }
    QCoro::Task<MailboxFingerprint> fingerprint(ScanMailbox in) override { return inner_->fingerprint(in); }
    QCoro::Task<QList<ListedMessage>> listing(ScanMailbox in, long long count, int patience) override {
        listed.append(in.accountName + "/" + in.name);
        return inner_->listing(in, count, patience);
    }
    QCoro::Task<std::optional<ScannedMessage>> details(ListedMessage at, ScanMailbox in) override {
        return inner_->details(at, in);
    }
    QStringList listed;

private:
    std::shared_ptr<MailScanning> inner_;
};

// The job emails among the archive's generated messages: corpus lines 0, 1, 2, ... for
// generated messages 1, 11, 21, ... (as the stand-in mixes them in), labelled job or not.
int labelledJobs(int generated, int every) {
    QFile corpus(test::sourceDir() + "/bench/Fixtures/job-corpus.jsonl");
    EXPECT_TRUE(corpus.open(QIODevice::ReadOnly));
    std::vector<bool> labels;
    while (!corpus.atEnd()) {
        const QByteArray line = corpus.readLine().trimmed();
        if (!line.isEmpty()) labels.push_back(nlohmann::json::parse(line.toStdString()).value("job", false));
    }
    int jobs = 0;
    for (int n = 1; n <= generated; n += every)
        jobs += labels[static_cast<size_t>((n - 1) / every) % labels.size()];
    return jobs;
}

struct ScanRun {
    test::TemporaryFolder folder;
    std::shared_ptr<InMemoryDefaults> defaults = std::make_shared<InMemoryDefaults>();
    ManualTimers timers;
    CountingSource* source = nullptr;
    std::unique_ptr<AppEnvironment> environment;

    void open() {
        environment.reset();
        AppEnvironment::LiveSetup setup;
        setup.databasePath = folder.file("Notes/vantel.sqlite");
        setup.defaults = defaults;
        setup.outlookKeychain = std::make_shared<InMemoryKeychain>();
        setup.teamsKeychain = std::make_shared<InMemoryKeychain>();
        setup.bridgePort = 0;
        setup.environment = {};
        setup.extensions.filer = &AppEnvironment::standardFiler;
        setup.extensions.scanSource = [this] {
            auto reader = std::make_shared<StandInReader>(MailScanSource::systemMaxReplyBytes);
            auto counting = std::make_shared<CountingSource>(std::make_shared<MailScanSource>(
                &MailProvider::systemIsMailRunning, std::move(reader), MailScanSource::systemDeadline));
            source = counting.get();
            return counting;
        };
        setup.extensions.scanSleep = [](std::chrono::nanoseconds) -> QCoro::Task<void> { co_return; };
        setup.extensions.scanTimers = &timers;
        environment = AppEnvironment::live(std::move(setup));
        ASSERT_TRUE(environment->scanner());
    }
    InboxScanner& scanner() { return *environment->scanner(); }
    // Emails filed into tracker items in the store.
    size_t items() {
        auto counting = environment->threads()->call([](OrganizerStore& store) {
            size_t emails = 0;
            for (const ApplicationSummary& item : static_cast<ApplicationServing&>(store).applications())
                emails += static_cast<size_t>(item.emailCount);
            return emails;
        });
        counting.waitForFinished();
        return counting.result();
    }
    void await(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
};

}  // namespace

TEST(InboxScanEndToEnd, ScansPausesResumesAndChecksNewMail) {
    test::PrivateRuntimeFolder runtime;
    test::StandInProcess mail(test::fixture(QStringLiteral("Mail/readers.json")));
    // The archive's labelled job emails and the work inbox's interview email.
    const int expected = labelledJobs(2500, 10) + 1;

    ScanRun whole;
    whole.open();
    // An email of the user's that waits for Contoso's answer, which the delivered email below
    // gives: the check ends the wait through the store on its own thread.
    const QString subject = QStringLiteral("Your application to Contoso: Software Engineering Intern");
    auto waiting = whole.environment->threads()->call([subject](OrganizerStore& store) {
        const ResolvedIdentity sent{
            MessageIdentity::rfc(QStringLiteral("acct"), QStringLiteral("asked@home.test")), std::nullopt};
        const auto company =
            CompanyDetector::company(QStringLiteral("<careers@contoso.example>"), subject, std::nullopt);
        store.record(sent, MessageLabel{subject, QStringLiteral("me@home.test"), std::nullopt}, company, {});
        const auto id = store.findEmailReference(sent.primary);
        store.setEmailStatus(TrackerStatus::waiting, QStringLiteral("2099-01-01"), *id);
        store.setEmailReminder(followUpTimeFromSeconds(4'000'000'000), *id);
        return *id;
    });
    waiting.waitForFinished();
    const QUuid waitingEmail = waiting.result();
    const auto waitsStill = [&] {
        auto reading = whole.environment->threads()->call([waitingEmail](OrganizerStore& store) {
            for (const EmailReminderRecord& record : store.emailReminders())
                if (record.emailID == waitingEmail) return record.schedule.status == TrackerStatus::waiting;
            return false;
        });
        reading.waitForFinished();
        return reading.result();
    };
    ASSERT_TRUE(waitsStill());
    QList<ScanState::Case> seen;
    QObject::connect(&whole.scanner(), &InboxScanner::stateChanged, [&] {
        if (seen.isEmpty() || seen.last() != whole.scanner().state().which)
            seen.append(whole.scanner().state().which);
    });
    whole.await(whole.scanner().start(ScanRange(6, ScanUnit::months, true)));
    EXPECT_EQ(seen, (QList<ScanState::Case>{ScanState::Case::counting, ScanState::Case::scanning,
                                            ScanState::Case::finished}));
    EXPECT_EQ(whole.scanner().state(), ScanState::finished(expected));
    EXPECT_EQ(whole.items(), static_cast<size_t>(expected));

    // New mail after the scan: only the changed mailbox is listed, and its job email is filed.
    whole.source->listed.clear();
    // The reply is dated in whole seconds and must come after the wait began.
    QThread::msleep(1100);
    mail.control("deliver",
                 {{"accountID", archive.toStdString()},
                  {"mailbox", "INBOX"},
                  {"subject", "Your application to Contoso: Software Engineering Intern"},
                  {"sender", "Contoso Careers <careers@contoso.example>"},
                  {"date", QDateTime::currentSecsSinceEpoch()},
                  {"content", "Thank you for applying to the Software Engineering Intern role at Contoso."}});
    whole.await(whole.scanner().checkNewMail());
    EXPECT_EQ(whole.source->listed, QStringList{"Archive/INBOX"});
    EXPECT_EQ(whole.scanner().filed(), expected + 1);
    EXPECT_EQ(whole.items(), static_cast<size_t>(expected + 1));
    EXPECT_FALSE(waitsStill()) << "the reply ended the wait and its reminder";

    // Paused part way, the resume point outlives a relaunch; Resume files the rest once
    // (the delivered email among them).
    ScanRun paused;
    paused.open();
    QObject::connect(&paused.scanner(), &InboxScanner::stateChanged, [&] {
        if (paused.scanner().state() == ScanState::scanning(40, paused.scanner().state().total))
            paused.scanner().pause();
    });
    paused.await(paused.scanner().start(ScanRange(6, ScanUnit::months, true)));
    EXPECT_EQ(paused.scanner().state(), ScanState::paused());
    ASSERT_TRUE(paused.environment->preferences().scanResumeEnd());
    const size_t before = paused.items();
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, static_cast<size_t>(expected));
    paused.open();
    EXPECT_EQ(paused.scanner().state(), ScanState::paused());
    paused.await(paused.scanner().resume());
    EXPECT_EQ(paused.scanner().state().which, ScanState::Case::finished);
    EXPECT_EQ(paused.items(), static_cast<size_t>(expected + 1));

    // Stop ends idle without a resume point.
    ScanRun stopped;
    stopped.open();
    QObject::connect(&stopped.scanner(), &InboxScanner::stateChanged, [&] {
        if (stopped.scanner().state() == ScanState::scanning(10, stopped.scanner().state().total))
            stopped.scanner().stop();
    });
    stopped.await(stopped.scanner().start(ScanRange(6, ScanUnit::months, true)));
    EXPECT_EQ(stopped.scanner().state(), ScanState::idle());
    EXPECT_FALSE(stopped.environment->preferences().scanStart());
    EXPECT_FALSE(stopped.environment->preferences().scanResumeEnd());

    // The mail client quits mid-run.
    ScanRun quit;
    quit.open();
    QObject::connect(&quit.scanner(), &InboxScanner::stateChanged, [&] {
        if (quit.scanner().state() == ScanState::scanning(5, quit.scanner().state().total)) mail.stop();
    });
    quit.await(quit.scanner().start(ScanRange(6, ScanUnit::months, true)));
    EXPECT_EQ(quit.scanner().state(), ScanState::paused(QString("Mail Stand-in isn't open")));
    EXPECT_TRUE(quit.environment->preferences().scanResumeEnd());
}

}  // namespace vantel
