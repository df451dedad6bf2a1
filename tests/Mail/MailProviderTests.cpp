/*
 * Tests how MailProvider turns reader outcomes into observations, lets several callers share a
 * reading, and holds back after time-outs. FakeReader gives scripted outcomes and moves a manual
 * clock, so pauses of up to 30 seconds are checked without waiting. Gates stop a reading halfway,
 * which lets a test add callers while one is under way.
 */
#include "Mail/MailProvider.h"
#include "MailTestSupport.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <deque>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

class FakeReader final : public MailReader {
public:
    // The request is noted before the gate, so a test can wait on asked to know that a reading has
    // begun. Gates and outcomes are used up from the front; once they run out, readings don't stop
    // and give fallback.
    QCoro::Task<RunnerOutcome> read(MailReading reading, std::chrono::nanoseconds) override {
        EXPECT_EQ(reading.kind, MailReading::Kind::selection);
        asked.push_back(reading.content ? QStringLiteral("selection content") : QStringLiteral("selection"));
        // The local pointer keeps the gate alive during the wait, since the queue drops its own
        // before the co_await.
        std::shared_ptr<test::Gate> gate;
        if (!gates.empty()) {
            gate = gates.front();
            gates.pop_front();
            co_await gate->future();
        }
        if (clock && takes.count()) clock->advance(takes);
        RunnerOutcome outcome = fallback;
        if (!outcomes.empty()) {
            outcome = outcomes.front();
            outcomes.pop_front();
        }
        co_return outcome;
    }

    std::vector<QString> asked;
    std::deque<RunnerOutcome> outcomes;
    std::deque<std::shared_ptr<test::Gate>> gates;
    RunnerOutcome fallback = RunnerOutcome::output("N0");
    ManualClock* clock = nullptr;
    std::chrono::milliseconds takes{0};
};

// clock, runner and mailRunning are declared before provider because its lambdas use them; the
// provider is thus destroyed first.
struct Fixture {
    Fixture() {
        runner->clock = &clock;
        provider = std::make_unique<MailProvider>(
            runner, [this] { return mailRunning; }, [this] { return clock.now(); }, 4s, BackoffPolicy{});
    }
    MailObservation observe(bool content = false) { return test::resultOf(provider->observe(content)); }
    // What is left of the pause by the manual clock; greater than zero while the provider holds
    // back.
    double pauseSeconds() const {
        return std::chrono::duration<double>(provider->suppressUntil() - clock.now()).count();
    }

    ManualClock clock;
    std::shared_ptr<FakeReader> runner = std::make_shared<FakeReader>();
    bool mailRunning = true;
    std::unique_ptr<MailProvider> provider;
};

// Eleven fields, most of them empty: the message id, then the row id 7 and the content length 42
// at the end.
const QString oneMessage = QStringLiteral("M1\x1EVid@x\x1FV\x1FV\x1FV\x1FV\x1FV\x1FV\x1FV\x1FV\x1FV7\x1FV42");

}  // namespace

TEST(MailProvider, AsksForTheSelection) {
    Fixture helper;
    helper.runner->fallback = RunnerOutcome::output(oneMessage);
    const MailObservation reading = helper.observe(true);
    EXPECT_EQ(helper.runner->asked, std::vector<QString>{"selection content"});
    ASSERT_EQ(reading.access.which(), MailAccess::Case::message);
    EXPECT_EQ(reading.access.selectedMessage()->contentLength, Field<long long>::value(42));
    helper.observe(false);
    EXPECT_EQ(helper.runner->asked.back(), "selection");
}

TEST(MailProvider, WaitersShareTheNextReading) {
    Fixture f;
    auto first = std::make_shared<test::Gate>(), second = std::make_shared<test::Gate>();
    // The first two readings stop at a gate. The third finds the queue empty and finishes at once.
    f.runner->gates = {first, second};
    f.runner->outcomes = {RunnerOutcome::output("N2"), RunnerOutcome::output("N3")};
    // The first call starts a reading on its own. The next three arrive while it runs, so they
    // wait and share the second reading, which gives each of them N3.
    auto a = f.provider->observe(false);
    auto b = f.provider->observe(false);
    auto c = f.provider->observe(true);
    auto d = f.provider->observe(false);
    ASSERT_TRUE(test::spinUntil([&] { return f.runner->asked.size() == 1u; }));
    first->open();
    EXPECT_EQ(test::resultOf(a).access, MailAccess::multipleSelected(2));
    ASSERT_TRUE(test::spinUntil([&] { return f.runner->asked.size() == 2; }));
    EXPECT_EQ(f.runner->asked[1], "selection content");  // one of the batch asked for content
    EXPECT_TRUE(f.provider->isBusy());
    auto late = f.provider->observe(false);  // arrives during the batch: served by the next one
    second->open();
    for (auto* waiter : {&b, &c, &d})
        EXPECT_EQ(test::resultOf(*waiter).access, MailAccess::multipleSelected(3));
    // The scripted outcomes are used up, so the third reading gives the fallback N0. Five callers
    // were served by three readings.
    EXPECT_EQ(test::resultOf(late).access, MailAccess::noSelection());
    EXPECT_EQ(f.runner->asked.size(), 3u);
    ASSERT_TRUE(test::spinUntil([&] { return !f.provider->isBusy(); }));
}

TEST(MailProvider, BackoffAfterTimeouts) {
    Fixture f;
    f.runner->fallback = RunnerOutcome::timedOut();
    f.runner->takes = 250ms;
    std::vector<double> pauses;
    for (int i = 0; i < 7; ++i) {
        const Clock::WallTime start = f.clock.now();
        const MailObservation reading = f.observe();
        EXPECT_EQ(reading.access, MailAccess::timedOut());
        // The time of an observation is the start of the reading, not its end 250 ms later.
        EXPECT_EQ(reading.observedAt, start);
        EXPECT_DOUBLE_EQ(reading.latency, 0.25);
        pauses.push_back(f.pauseSeconds());
        // While pausing no reader starts and the answer comes at once.
        const size_t runs = f.runner->asked.size();
        const MailObservation held = f.observe();
        EXPECT_EQ(held.access, MailAccess::timedOut());
        EXPECT_EQ(held.latency, 0);
        EXPECT_EQ(f.runner->asked.size(), runs);
        // Moves the clock to exactly the end of the pause. From that moment a reading runs again,
        // as the latency of 0.25 in the next round proves.
        f.clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(pauses.back())));
    }
    // The pause doubles with each time-out and stops at 30 seconds, where doubling 16 would give
    // 32.
    EXPECT_EQ(pauses, (std::vector<double>{1, 2, 4, 8, 16, 30, 30}));
    EXPECT_EQ(f.provider->consecutiveTimeouts(), 7);

    // Mail not running is answered before the pause, without a reader.
    f.observe();
    // The observation just above timed out again and began a new pause, so this one falls inside
    // it. The pause itself isn't ended by the answer.
    f.mailRunning = false;
    const size_t runs = f.runner->asked.size();
    EXPECT_EQ(f.observe().access, MailAccess::mailNotRunning());
    EXPECT_EQ(f.runner->asked.size(), runs);
    EXPECT_GT(f.pauseSeconds(), 0);
}

TEST(MailProvider, NudgeEndsThePauseButKeepsTheCount) {
    Fixture f;
    f.runner->fallback = RunnerOutcome::timedOut();
    f.observe();
    f.observe();  // pausing
    EXPECT_EQ(f.runner->asked.size(), 1u);
    f.provider->nudge();
    f.observe();
    EXPECT_EQ(f.runner->asked.size(), 2u);
    // A second time-out in a row gives 2 seconds. Had nudge() cleared the count, it would be 1
    // again.
    EXPECT_DOUBLE_EQ(f.pauseSeconds(), 2);
    f.provider->nudge();
    for (const RunnerOutcome& outcome :
         {RunnerOutcome::clientFailed(MailClientFailure::refused), RunnerOutcome::failed(),
          RunnerOutcome::output("garbage"), RunnerOutcome::output(oneMessage)}) {
        // A time-out comes first so that there is a count to clear. Whatever follows it, even a
        // refusal or an unreadable text, shows that Mail or the reader responded in time, and
        // clears both the count and the pause. The nudge between the two is needed, or the second
        // observation would be held back.
        f.runner->outcomes = {RunnerOutcome::timedOut(), outcome};
        f.observe();
        f.provider->nudge();
        f.observe();
        EXPECT_EQ(f.provider->consecutiveTimeouts(), 0);
        // The smallest time value stands for no pause.
        EXPECT_EQ(f.provider->suppressUntil(), Clock::WallTime::min());
    }
}

// An empty optional means that permission is there: N0 and N2 prove it as well as a full record
// does, since Mail had to answer. A client that isn't connected counts as denied, and an
// unreadable text gives -3.
TEST(MailProvider, PermissionRequestByReading) {
    const struct {
        RunnerOutcome outcome;
        std::optional<MailAccess> expected;
    } cases[] = {
        {RunnerOutcome::clientFailed(MailClientFailure::refused), MailAccess::permissionDenied()},
        {RunnerOutcome::output("N0"), std::nullopt},
        {RunnerOutcome::output(oneMessage), std::nullopt},
        {RunnerOutcome::output("N2"), std::nullopt},
        {RunnerOutcome::clientFailed(MailClientFailure::notRunning), MailAccess::mailNotRunning()},
        {RunnerOutcome::timedOut(), MailAccess::timedOut()},
        {RunnerOutcome::failed(), MailAccess::failed(-1)},
        {RunnerOutcome::output("??"), MailAccess::failed(-3)},
        {RunnerOutcome::clientFailed(MailClientFailure::notConnected), MailAccess::permissionDenied()},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.runner->fallback = c.outcome;
        EXPECT_EQ(QCoro::waitFor(f.provider->requestPermission()), c.expected) << int(c.outcome.which);
    }
    // The reader would answer N0 here, which means permission; the different result shows that the
    // running check comes first.
    Fixture notRunning;
    notRunning.mailRunning = false;
    EXPECT_EQ(QCoro::waitFor(notRunning.provider->requestPermission()), MailAccess::mailNotRunning());
}
