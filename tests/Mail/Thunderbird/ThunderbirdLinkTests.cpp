/*
 * Puts questions through a ThunderbirdLink while a FakeAddOn plays the add-on's side: it greets,
 * answers, pushes events or sends raw bytes. A question goes out with an id, the fake records it
 * in questions and calls its answer function, and the reply finds the waiting caller by that id.
 * Link and fake do their work while the test's thread runs events, so a test waits with spinUntil
 * or resultOf before it checks what a message should have changed.
 */
#include "FakeAddOn.h"
#include "MailTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

using namespace vantel;
using nlohmann::json;
using Case = ThunderbirdLink::Reply::Case;
using namespace std::chrono_literals;

namespace {

ThunderbirdLink::Reply ask(ThunderbirdLink& link, json question, std::chrono::nanoseconds deadline = 30s) {
    return test::resultOf(link.request(std::move(question), deadline));
}

TEST(ThunderbirdLinkTest, IsConnectedOnceTheAddOnSaysHello) {
    ThunderbirdLink link;
    QSignalSpy changed(&link, &ThunderbirdLink::connectionChanged);
    test::FakeAddOn addOn(link, false);
    EXPECT_FALSE(link.isConnected());
    EXPECT_EQ(ask(link, {{"op", "selection"}}).which, Case::notConnected) << "no question before the hello";
    addOn.hello(QStringLiteral("session-7"));
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    EXPECT_EQ(link.session(), QStringLiteral("session-7"));
    EXPECT_EQ(link.addOnVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(changed.count(), 1);
}

TEST(ThunderbirdLinkTest, AnswersFindTheirQuestionsInAnyOrder) {
    ThunderbirdLink link;
    test::FakeAddOn addOn(link);
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    // The fake keeps both questions and answers the second first.
    addOn.answer = [&](const json&) -> std::optional<json> {
        // The question is already in questions when this runs, so the size is 1 for the first and
        // 2 for the second. Returning nullopt keeps the fake from answering by itself; the second
        // call sends both replies by hand.
        if (addOn.questions.size() < 2) return std::nullopt;
        addOn.send({{"id", addOn.questions[1]["id"]}, {"result", {{"n", 2}}}});
        addOn.send({{"id", addOn.questions[0]["id"]}, {"result", {{"n", 1}}}});
        return std::nullopt;
    };
    auto first = link.request({{"op", "a"}}, 2s);
    auto second = link.request({{"op", "b"}}, 2s);
    EXPECT_EQ(test::resultOf(first).result, json({{"n", 1}}));
    EXPECT_EQ(test::resultOf(second).result, json({{"n", 2}}));
    EXPECT_EQ(addOn.questions[0]["op"], "a");
    // Equal ids would leave the link no way to tell the two replies apart.
    EXPECT_NE(addOn.questions[0]["id"], addOn.questions[1]["id"]);
}

TEST(ThunderbirdLinkTest, HostileAndLateMessagesAreDroppedWithoutHarm) {
    ThunderbirdLink link;
    test::FakeAddOn addOn(link);
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    QSignalSpy selection(&link, &ThunderbirdLink::selectionChanged);

    // An answer to a question nobody asked, events of other forms, a frame that is no
    // object: each is dropped and counted.
    addOn.send({{"id", 999}, {"result", json::object()}});
    addOn.send({{"id", "1"}, {"result", json::object()}});
    addOn.send({{"event", "hello"}, {"version", 1}, {"session", "x"}});
    addOn.send({{"event", "unknown"}});
    // Four length bytes giving 4, then the four characters [1]]. The size 8 is passed because the
    // zero bytes would otherwise end the string early. The length is right, so the stream stays in
    // step and the next message is still read.
    addOn.sendRaw(QByteArray("\x04\0\0\0[1]]", 8));
    // Sent last as a marker: messages are handled in order, so once its signal has come, the five
    // before it have been dealt with and can be counted.
    addOn.send({{"event", "changed"}});
    ASSERT_TRUE(test::spinUntil([&] { return selection.count() == 1; }));
    EXPECT_EQ(link.dropped(), 5);
    EXPECT_EQ(link.session(), QStringLiteral("session-1")) << "a malformed hello changes nothing";

    // A question not answered by its deadline times out; its late answer is dropped.
    const auto timedOut = ask(link, {{"op", "slow"}}, 50ms);
    EXPECT_EQ(timedOut.which, Case::timedOut);
    addOn.send({{"id", addOn.questions.back()["id"]}, {"result", json::object()}});
    // Answers of the wrong form end their question as an error.
    addOn.answer = [&](const json& question) -> std::optional<json> {
        // The late answer was sent before this reply, so it has been handled by the time the
        // question ends. That makes the count 6, five from before and the late one; this reply has
        // a waiting question and is not counted.
        addOn.send({{"id", question["id"]}, {"result", "not an object"}});
        return std::nullopt;
    };
    const auto wrong = ask(link, {{"op", "x"}});
    EXPECT_EQ(wrong.which, Case::error);
    EXPECT_EQ(link.dropped(), 6);
    EXPECT_TRUE(link.isConnected());
}

TEST(ThunderbirdLinkTest, AStreamOutOfStepEndsTheConnectionAndItsQuestions) {
    ThunderbirdLink link;
    test::FakeAddOn addOn(link);
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    auto pending = link.request({{"op", "selection"}}, 5s);
    // The question has to reach the fake first, so that it is open when the stream breaks.
    test::spinUntil([&] { return !addOn.questions.empty(); });
    QByteArray length(4, '\0');
    // One byte over the limit, with just 100 bytes behind it: the link has to judge by the length
    // alone. Once a length is refused there is no telling where the next message starts, so the
    // connection ends, and the open question ends as notConnected without waiting out its 5s.
    const std::uint32_t tooLong = NativeMessages::maxBytes + 1;
    std::memcpy(length.data(), &tooLong, 4);
    addOn.sendRaw(length + QByteArray(100, 'x'));
    EXPECT_EQ(test::resultOf(pending).which, Case::notConnected);
    EXPECT_FALSE(link.isConnected());
}

TEST(ThunderbirdLinkTest, AHostThatGoesAwayEndsItsQuestionsAndANewOneTakesOver) {
    ThunderbirdLink link;
    auto addOn = std::make_unique<test::FakeAddOn>(link);
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    auto pending = link.request({{"op", "selection"}}, 5s);
    addOn->close();
    EXPECT_EQ(test::resultOf(pending).which, Case::notConnected);
    EXPECT_FALSE(link.isConnected());

    test::FakeAddOn again(link);
    again.answer = [](const json&) { return std::optional<json>(json{{"count", 0}}); };
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    EXPECT_EQ(ask(link, {{"op", "selection"}}).result, json({{"count", 0}}));
}

TEST(ThunderbirdLinkTest, TwoThunderbirdsKeepALinkEachAndTheOneInFrontIsAsked) {
    ThunderbirdLink link;
    QSignalSpy connection(&link, &ThunderbirdLink::connectionChanged);
    QSignalSpy selection(&link, &ThunderbirdLink::selectionChanged);
    test::FakeAddOn work(link, false);
    test::FakeAddOn home(link, false);
    work.answer = [](const json&) { return std::optional<json>(json{{"from", "work"}}); };
    home.answer = [](const json&) { return std::optional<json>(json{{"from", "home"}}); };
    work.hello(QStringLiteral("work"));
    // Waiting here fixes the order of the two hellos, which decides who is in front.
    ASSERT_TRUE(test::spinUntil([&] { return link.session() == QStringLiteral("work"); }));
    home.hello(QStringLiteral("home"));
    ASSERT_TRUE(test::spinUntil([&] { return link.connections() == 2; }));
    EXPECT_EQ(link.session(), QStringLiteral("home")) << "the newest hello is in front";
    EXPECT_EQ(ask(link, {{"op", "selection"}}).result["from"], "home");

    // The user clicks into the work profile: it says so, and the one left behind says
    // its window lost the focus, which keeps it behind.
    work.send({{"event", "changed"}, {"front", true}});
    home.send({{"event", "changed"}, {"front", false}});
    ASSERT_TRUE(
        test::spinUntil([&] { return selection.count() >= 1 && link.session() == QStringLiteral("work"); }));
    // The condition cannot come true, so this runs events for its full limit. It gives home's
    // event time to arrive; checking at once could pass before a wrong switch back had happened.
    test::spinUntil([] { return false; }, 50);
    EXPECT_EQ(link.session(), QStringLiteral("work"));
    EXPECT_EQ(selection.count(), 1) << "only the one in front's change is a new selection";
    EXPECT_EQ(ask(link, {{"op", "selection"}}).result["from"], "work");

    // Closing it leaves the other, which is then asked; neither flaps back and forth.
    const int before = connection.count();
    work.close();
    ASSERT_TRUE(test::spinUntil([&] { return link.connections() == 1; }));
    EXPECT_TRUE(link.isConnected());
    EXPECT_EQ(link.session(), QStringLiteral("home"));
    EXPECT_EQ(ask(link, {{"op", "selection"}}).result["from"], "home");
    EXPECT_EQ(connection.count(), before + 1);
}

TEST(ThunderbirdLinkTest, TheSameThunderbirdThroughANewHostReplacesItsOldConnection) {
    ThunderbirdLink link;
    test::FakeAddOn first(link);
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    EXPECT_FALSE(link.hadItsChance(60s)) << "a new link gives the add-on its time";
    QSignalSpy changed(&link, &ThunderbirdLink::connectionChanged);
    // Were the link to take the two fakes for two Thunderbirds, connections() would be 2 below.
    test::FakeAddOn again(link);  // the same session, say hello again
    again.answer = [](const json&) { return std::optional<json>(json{{"count", 0}}); };
    ASSERT_TRUE(test::spinUntil([&] { return changed.count() == 1; })) << "the new connection in front";
    EXPECT_EQ(link.connections(), 1);
    EXPECT_EQ(ask(link, {{"op", "selection"}}).result, json({{"count", 0}}));
    EXPECT_TRUE(first.questions.empty());
}

TEST(ThunderbirdLinkTest, AnotherThreadAsksAndWaits) {
    ThunderbirdLink link;
    test::FakeAddOn addOn(link);
    addOn.answer = [](const json& question) { return std::optional<json>(json{{"echo", question["op"]}}); };
    ASSERT_TRUE(test::spinUntil([&] { return link.isConnected(); }));
    auto answer =
        std::async(std::launch::async, [&] { return link.requestBlocking({{"op", "accounts"}}, 2s); });
    // This thread serves the link and the fake, so it has to keep running events while the other
    // one waits. Calling get() straight away would block it, and the question would time out.
    ASSERT_TRUE(test::spinUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(answer.get().result, json({{"echo", "accounts"}}));
    // Waiting here would stop the very thread that has to read the answer, so the call gives up
    // although the fake would reply.
    EXPECT_EQ(link.requestBlocking({{"op", "x"}}, 1s).which, Case::timedOut)
        << "never waits on its own thread";
}

}  // namespace
