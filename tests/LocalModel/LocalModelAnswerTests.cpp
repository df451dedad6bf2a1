// Replies as local model servers really send them, through the reader and the suggester:
// what is stored is the answer's, never the reasoning's, a fence's or a lead-in's.
#include "LocalModel/LocalModelAnswer.h"
#include "Notes/Extras/LocalTodoSuggester.h"
#include "Tracker/Recognition/LocalModelReader.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

LocalModelAsking answering(QString reply) {
    return [reply](QString, QString, std::stop_token) -> QCoro::Task<std::optional<QString>> {
        co_return reply;
    };
}

std::optional<QStringList> suggested(const QString& reply) {
    LocalTodoSuggester suggester(answering(reply));
    std::optional<std::optional<QStringList>> result;
    auto run = [&]() -> QCoro::Task<void> { result = co_await suggester.suggest(EmailText{}); }();
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::nullopt);
}

std::optional<SmartReading> read(const QString& reply) {
    LocalModelReader reader(answering(reply), nullptr, QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    std::optional<std::optional<SmartReading>> result;
    auto run = [&]() -> QCoro::Task<void> { result = co_await reader.read(EmailText{}); }();
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::nullopt);
}

const QStringList three{"Send the slides by Friday", "Book the meeting room", "Confirm your dietary needs"};

}  // namespace

TEST(LocalModelAnswer, ToDoRepliesGiveTheAnswersItemsOnly) {
    const struct {
        const char* name;
        QString reply;
        QStringList expected;
    } cases[] = {
        {"plain lines", "Send the slides by Friday\nBook the meeting room\nConfirm your dietary needs",
         three},
        {"numbered", "1. Send the slides by Friday\n2. Book the meeting room\n3. Confirm your dietary needs",
         three},
        {"bulleted and checked",
         "- Send the slides by Friday\n* Book the meeting room\n- [ ] Confirm your dietary needs", three},
        {"reasoning first",
         "<think>\nThe email asks for three things.\n- [ ] maybe reply too?\nI should list "
         "them.\n</think>\n\n"
         "1. Send the slides by Friday\n2. Book the meeting room\n3. Confirm your dietary needs",
         three},
        {"reasoning in capitals, another tag",
         "<Thinking>- Reply to Ana</Thinking>- Send the slides by Friday",
         {"Send the slides by Friday"}},
        {"only the end of the reasoning",
         "Okay, the user wants to-dos.\n- Not this\n</think>\nBook the meeting room",
         {"Book the meeting room"}},
        {"reasoning never closed", "<think>\n- Send the slides by Friday\n- Book the meeting room", {}},
        {"a fence", "```\n- Send the slides by Friday\n- Book the meeting room\n```", {three[0], three[1]}},
        {"a fence with a language",
         "```markdown\n1. Send the slides by Friday\n2. Book the meeting room\n```\n",
         {three[0], three[1]}},
        {"a fence never closed", "~~~text\nSend the slides by Friday", {three[0]}},
        {"lead-in and sign-off",
         "Here are the to-dos:\n\n1. Send the slides by Friday\n2. Book the meeting room\n3. Confirm your "
         "dietary "
         "needs\n\nLet me know if you need anything else.",
         three},
        {"a bold lead-in, a heading",
         "**To-dos:**\n### From the email\n- Send the slides by Friday",
         {three[0]}},
        {"a pleasantry after plain lines",
         "Send the slides by Friday\nBook the meeting room\n\nI hope this helps!",
         {three[0], three[1]}},
        {"every shape at once",
         "<think>\nRole: none. Reply with: none\n</think>\nSure! Here are the to-dos:\n```markdown\n1. Send "
         "the slides "
         "by Friday\n2. Book the meeting room\n- Confirm your dietary needs\n```\nLet me know if you need "
         "anything "
         "else.",
         three},
        {"CRLF",
         "Here are the to-dos:\r\n\r\n- Send the slides by Friday\r\n- Book the meeting room\r\n",
         {three[0], three[1]}},
        {"none after reasoning", "<think>There is nothing to do.</think>\nnone", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(suggested(c.reply), c.expected) << c.name;
}

TEST(LocalModelAnswer, ReadingRepliesGiveTheAnswersValuesOnly) {
    const SmartReading intern{QStringLiteral("Bluefin Labs"), QStringLiteral("Platform Intern"),
                              ApplicationStage::applied, std::nullopt};
    const struct {
        const char* name;
        QString reply;
        SmartReading expected;
    } cases[] = {
        {"plain", "company: Bluefin Labs\nrole: Platform Intern\nstage: applied\ndeadline: none", intern},
        {"reasoning with a key line inside",
         "<think>\nRole: not given in the email, so I will answer none.\nstage: offer?\n</think>\n"
         "company: Bluefin Labs\nrole: Platform Intern\nstage: applied\ndeadline: none",
         intern},
        {"reasoning that names none after all",
         "<think>\nrole: not given in the email, so I will answer none.\n</think>\nrole: none",
         {}},
        {"bold keys, colon inside",
         "**company:** Bluefin Labs\n**role:** Platform Intern\n**stage:** applied\n**deadline:** none",
         intern},
        {"bold keys, colon outside, bold values",
         "**Company**: **Bluefin Labs**\n__Role__: Platform Intern\n*stage*: `applied`", intern},
        {"a bulleted list of keys", "- company: Bluefin Labs\n- **role:** Platform Intern\n1. stage: applied",
         intern},
        {"a fence with a language",
         "Here is the reading:\n```yaml\ncompany: Bluefin Labs\nrole: Platform Intern\nstage: applied\n```",
         intern},
        {"CRLF", "company: Bluefin Labs\r\nrole: Platform Intern\r\nstage: applied\r\n", intern},
        {"reasoning never closed", "<think>\ncompany: Bluefin Labs\nrole: Platform Intern", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.reply), c.expected) << c.name;
}

TEST(LocalModelAnswer, TheAnswerAloneKeepsItsText) {
    // Nothing but the wrapping goes: lines, spaces inside and colons stay.
    EXPECT_EQ(LocalModelAnswer::answerOnly(QStringLiteral("<think>x</think>\n  a: b : c\n\tsecond")),
              QStringLiteral("\n  a: b : c\n\tsecond"));
    EXPECT_EQ(LocalModelAnswer::answerOnly(QStringLiteral("No fence here: ``inline``")),
              QStringLiteral("No fence here: ``inline``"));
    EXPECT_EQ(LocalModelAnswer::forReading(QStringLiteral("**2 * 3** is six")),
              QStringLiteral("**2 * 3** is six"));
}
