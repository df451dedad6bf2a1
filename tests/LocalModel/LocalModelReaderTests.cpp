#include "Doubles/ManualTimers.h"
#include "Notes/Extras/LocalTodoSuggester.h"
#include "Support/Timers.h"
#include "Tracker/Recognition/LocalModelReader.h"

#include <gtest/gtest.h>

#include <coroutine>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));

// The first moment of that day in the zone, which parse must also give for a deadline; passing the
// zone in keeps the expected value independent of the machine's own.
std::optional<Clock::WallTime> dayIn(int year, int month, int day, const QTimeZone& zone) {
    return wallTimeOf(QDate(year, month, day).startOfDay(zone));
}

// A model that answers after `delay` on the test's timers.
struct TimedModel {
    ManualTimers* timers;
    std::chrono::seconds delay;
    QString answer;
    // Held by shared pointer, so copies of the model add to one count.
    std::shared_ptr<int> asked = std::make_shared<int>(0);

    struct Sleep {
        ManualTimers* timers;
        std::chrono::seconds delay;
        TimerTicket ticket;
        // Suspends even for a zero delay, so the answer comes only through the timers.
        bool await_ready() const noexcept { return false; }
        // The ticket is stored in the awaiter, which lives in the suspended coroutine's frame, so
        // it lasts as long as the wait.
        void await_suspend(std::coroutine_handle<> h) {
            ticket = timers->after(delay, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };

    // Static, with parameters by value: the coroutine frame keeps its own copies and does not need
    // the model object after the call.
    static QCoro::Task<std::optional<QString>> answerLater(ManualTimers* timers, std::chrono::seconds delay,
                                                           QString answer) {
        co_await Sleep{timers, delay, {}};
        co_return answer;
    }

    // The returned function holds a pointer to this model, so the model must outlive whatever it
    // is handed to. The count rises when the model is asked, not when it answers.
    LocalModelAsking asking() {
        return [this](QString, QString, std::stop_token) {
            ++*asked;
            return answerLater(timers, delay, answer);
        };
    }
};

// With an optional T there are two levels: the outer is empty while the call is still running, the
// inner is empty when the call ended without an answer. The task is kept here so the coroutine has
// an owner while it waits.
template <typename T>
struct Waiting {
    std::optional<T> result;
    QCoro::Task<void> task;
};

}  // namespace

// Sizes and line breaks are pinned, so an edit to either wording shows up here. Missing subject
// and sender still give their labelled lines, with nothing after the label.
TEST(LocalModelReader, InstructionsAndPromptAreFixed) {
    EXPECT_EQ(LocalModelReader::instructions.size(), 375);
    EXPECT_EQ(LocalModelReader::instructions.count(QLatin1Char('\n')), 4);
    EXPECT_FALSE(LocalModelReader::instructions.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(LocalTodoSuggester::instructions.size(), 238);
    EXPECT_EQ(LocalModelReader::prompt(EmailText{QStringLiteral("Hi"), QStringLiteral("Ann <a@x.example>"),
                                                 QStringLiteral("Body"), std::nullopt}),
              QStringLiteral("Subject: Hi\nFrom: Ann <a@x.example>\n\nBody"));
    EXPECT_EQ(LocalTodoSuggester::request(
                  EmailText{std::nullopt, std::nullopt, QStringLiteral("Body"), std::nullopt}),
              QStringLiteral("Subject: \nFrom: \n\nBody"));
    // 4000 user-perceived characters: a flag is one character of two scalars.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    // One flag more than the limit. A flag takes four UTF-16 units, so the 4000 kept are 16,000
    // units; a cut by QString length would keep just 1000 flags.
    const QString body = flag.repeated(4001);
    const QString request =
        LocalTodoSuggester::request(EmailText{std::nullopt, std::nullopt, body, std::nullopt});
    EXPECT_EQ(request, QStringLiteral("Subject: \nFrom: \n\n") + flag.repeated(4000));
}

TEST(LocalModelReader, ParseReadsTheFourLines) {
    const QTimeZone zone = berlin;
    // The key ends at the first colon after any leading ones, so "company: Acme: Europe" gives
    // "Acme: Europe". Vertical tab, form feed, U+0085, U+2028 and U+2029 end a line as a newline
    // does. A value that can't be used leaves its field empty without spoiling the others.
    const struct {
        const char* name;
        QString answer;
        SmartReading expected;
    } cases[] = {
        {"all four",
         QStringLiteral("company: Acme\nrole: Data Analyst Intern\nstage: Interview\ndeadline: 2026-03-01"),
         {QStringLiteral("Acme"), QStringLiteral("Data Analyst Intern"), ApplicationStage::interview,
          dayIn(2026, 3, 1, zone)}},
        {"none words", QStringLiteral("company: none\nrole: NONE\nstage: unknown"), {}},
        {"saved is no stage", QStringLiteral("stage: saved"), {}},
        {"an invented stage", QStringLiteral("stage: screening"), {}},
        {"a worded date", QStringLiteral("deadline: March 1"), {}},
        {"a slashed date", QStringLiteral("deadline: 01/03/2026"), {}},
        {"an impossible date", QStringLiteral("deadline: 2026-02-30"), {}},
        {"colons in the value",
         QStringLiteral("company: Acme: Europe"),
         {QStringLiteral("Acme: Europe"), {}, {}, {}}},
        {"nothing after the colon",
         QStringLiteral("company:\nrole: Intern"),
         {{}, QStringLiteral("Intern"), {}, {}}},
        {"the later line wins",
         QStringLiteral("role: Intern\nrole: Analyst"),
         {{}, QStringLiteral("Analyst"), {}, {}}},
        {"keys in any case, spaces and leading colons",
         QStringLiteral("::  COMPANY \t:\t Acme  \r\n\r\nStage:OFFER\u2028other: x"),
         {QStringLiteral("Acme"), {}, ApplicationStage::offer, {}}},
        {"no colon at all", QStringLiteral("Acme is hiring"), {}},
        {"every line break",
         QStringLiteral("company: A\vrole: B\fstage: applied\u0085deadline: none\u2029x: y"),
         {QStringLiteral("A"), QStringLiteral("B"), ApplicationStage::applied, {}}},
        {"cut to 80",
         QStringLiteral("company: ") + QStringLiteral("c").repeated(100),
         {QStringLiteral("c").repeated(80), {}, {}, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalModelReader::parse(c.answer, zone), c.expected) << c.name;
}

TEST(LocalModelReader, AnAnswerWithinTwentySecondsIsRead) {
    ManualTimers timers;
    TimedModel model{&timers, 2s, QStringLiteral("company: Acme\nstage: offer")};
    LocalModelReader reader(model.asking(), &timers, berlin);
    Waiting<std::optional<SmartReading>> waiting;
    // The lambda captures nothing and takes references instead: a coroutine lambda's captures live
    // in the lambda object, which is gone after this statement, while the coroutine is still
    // waiting.
    waiting.task = [](LocalModelReader& r, Waiting<std::optional<SmartReading>>& w) -> QCoro::Task<void> {
        w.result = co_await r.read(EmailText{});
    }(reader, waiting);
    timers.advance(1s);
    EXPECT_FALSE(waiting.result.has_value());
    timers.advance(1s);
    ASSERT_TRUE(waiting.result.has_value());
    EXPECT_EQ(*waiting.result, (SmartReading{QStringLiteral("Acme"), {}, ApplicationStage::offer, {}}));
    EXPECT_EQ(*model.asked, 1);
    timers.advance(18s);  // the timer of the finished run does nothing
    // At 20 s both the model's sleep (2 s) and the limit have passed, so no timer may be left
    // behind.
    EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(LocalModelReader, AModelTakingTwentyFiveSecondsGivesNoneAtTwenty) {
    ManualTimers timers;
    TimedModel model{&timers, 25s, QStringLiteral("company: Acme")};
    LocalModelReader reader(model.asking(), &timers, berlin);
    Waiting<std::optional<SmartReading>> waiting;
    waiting.task = [](LocalModelReader& r, Waiting<std::optional<SmartReading>>& w) -> QCoro::Task<void> {
        w.result = co_await r.read(EmailText{});
    }(reader, waiting);
    // One second short of the limit the call must still be waiting; the next second ends it, five
    // before the model answers.
    timers.advance(19s);
    EXPECT_FALSE(waiting.result.has_value());
    timers.advance(1s);
    ASSERT_TRUE(waiting.result.has_value());
    EXPECT_EQ(*waiting.result, std::nullopt);
    timers.advance(5s);  // the late answer is dropped
    EXPECT_EQ(*waiting.result, std::nullopt);
}

TEST(LocalTodoSuggester, RepliesAreParsedAndSlowOnesGiveNone) {
    ManualTimers timers;
    // List numbers and empty check boxes are stripped from the front of a line, and a line that
    // says none is dropped, so three lines give two to-dos.
    TimedModel quick{&timers, 2s, QStringLiteral("1. Send the form\n- [ ] Book a room\nnone")};
    LocalTodoSuggester suggester(quick.asking(), &timers);
    Waiting<TodoSuggesting::Answer> waiting;
    waiting.task = [](LocalTodoSuggester& s, Waiting<TodoSuggesting::Answer>& w) -> QCoro::Task<void> {
        w.result = co_await s.suggest(EmailText{});
    }(suggester, waiting);
    timers.advance(2s);
    ASSERT_TRUE(waiting.result.has_value());
    EXPECT_EQ(waiting.result->lines, (QStringList{"Send the form", "Book a room"}));

    TimedModel slow{&timers, 25s, QStringLiteral("Send the form")};
    LocalTodoSuggester late(slow.asking(), &timers);
    Waiting<TodoSuggesting::Answer> lateWaiting;
    lateWaiting.task = [](LocalTodoSuggester& s, Waiting<TodoSuggesting::Answer>& w) -> QCoro::Task<void> {
        w.result = co_await s.suggest(EmailText{});
    }(late, lateWaiting);
    // The timers already stand at 2 s, so this call's limit falls at 22 s and its model's answer
    // at 27 s. Running out of time gives no lines and no failure either.
    timers.advance(20s);
    ASSERT_TRUE(lateWaiting.result.has_value());
    EXPECT_EQ(lateWaiting.result->lines, std::nullopt);
    EXPECT_EQ(lateWaiting.result->failure, std::nullopt);
    timers.advance(5s);
}

TEST(LocalTodoSuggester, NoAnswerIsNoneAndNothingUsableIsEmpty) {
    LocalTodoSuggester failing([](QString, QString, std::stop_token) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    });
    LocalTodoSuggester nothing([](QString, QString, std::stop_token) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral(" NONE \n\n- [ ]");
    });
    // No lines means the model gave no answer; an empty list means it answered with nothing
    // usable. The capturing lambdas below work because both models answer without suspending, so
    // each coroutine ends before its lambda is destroyed.
    std::optional<TodoSuggesting::Answer> a, b;
    auto first = [&]() -> QCoro::Task<void> { a = co_await failing.suggest(EmailText{}); }();
    auto second = [&]() -> QCoro::Task<void> { b = co_await nothing.suggest(EmailText{}); }();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->lines, std::nullopt);
    EXPECT_EQ(a->failure, std::nullopt);
    EXPECT_EQ(b->lines, QStringList());
}
