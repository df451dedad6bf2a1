// Replies as local model servers really send them, through the reader and the suggester:
// what is stored is the answer's, never the reasoning's, a fence's or a lead-in's.
#include "LocalModel/LocalModelAnswer.h"
#include "Notes/Extras/LocalTodoSuggester.h"
#include "Tracker/Recognition/LocalModelReader.h"

#include <gtest/gtest.h>

using namespace vantel;

namespace {

// Plays the model server: both strings and the stop token are ignored, and the reply comes back at
// once without suspending. A lambda coroutine finds its captures in the closure and not in its own
// frame, so the returned object has to live until the task is done.
LocalModelAsking answering(QString reply) {
    return [reply](QString, QString, std::stop_token) -> QCoro::Task<std::optional<QString>> {
        co_return reply;
    };
}

// Takes a reply through the whole suggester, as a real answer would go, and not only through the
// text cleaning. The email is empty because the canned reply does not depend on it.
TodoSuggesting::Answer suggested(const QString& reply) {
    LocalTodoSuggester suggester(answering(reply));
    std::optional<TodoSuggesting::Answer> result;
    // A QCoro task starts running when it is called, and nothing it waits for here suspends, so
    // result is set before the next line. Were something to suspend, the check below would fail,
    // and the lambda holding the references would already be gone.
    auto run = [&]() -> QCoro::Task<void> { result = co_await suggester.suggest(EmailText{}); }();
    EXPECT_TRUE(result.has_value());
    // The fallback lets a test report its other cases after a failed check, where reading an empty
    // optional would be undefined.
    return result.value_or(TodoSuggesting::Answer{});
}

// The same path for readings, through LocalModelReader with a fixed time zone, so the outcome does
// not hang on the machine's own zone.
std::optional<SmartReading> read(const QString& reply) {
    LocalModelReader reader(answering(reply), nullptr, QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    // Two optionals, one in the other: the outer says whether the coroutine finished, the inner is
    // the reader's own answer, which may be no reading at all. With a single one, a reply without
    // an answer would look like a task that never ended.
    std::optional<std::optional<SmartReading>> result;
    auto run = [&]() -> QCoro::Task<void> { result = co_await reader.read(EmailText{}); }();
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::nullopt);
}

// The items most to-do cases must end with. Shorter cases pick from it by index, so its order
// matters.
const QStringList three{"Send the slides by Friday", "Book the meeting room", "Confirm your dietary needs"};

}  // namespace

TEST(LocalModelAnswer, ToDoRepliesGiveTheAnswersItemsOnly) {
    // Each case wraps the same few to-dos in another shape. In "every shape at once" the
    // reasoning, the lead-in, both fence lines and the sign-off go, then the markers "1. ", "2. "
    // and "- ", which leaves exactly the three items. Where only "</think>" is there, all text
    // before it counts as reasoning, although no opening tag was seen.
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
    for (const auto& c : cases) {
        const TodoSuggesting::Answer answer = suggested(c.reply);
        // The name goes to the message because every case fails at this same line.
        EXPECT_EQ(answer.lines, c.expected) << c.name;
        // Holds for "none" as well: an empty list without a failure means that the model answered
        // and found nothing to do.
        EXPECT_EQ(answer.failure, std::nullopt) << c.name;
    }
}

TEST(LocalModelAnswer, ReadingRepliesGiveTheAnswersValuesOnly) {
    // The deadline is empty both when the reply says "none" and when it has no deadline line, so
    // one value serves both kinds of case.
    const SmartReading intern{QStringLiteral("Bluefin Labs"), QStringLiteral("Platform Intern"),
                              ApplicationStage::applied, std::nullopt};
    const struct {
        const char* name;
        QString reply;
        // Three outcomes are told apart. A full reading is the usual one; SmartReading{} means
        // that the model answered but named nothing, as with "role: none" after the reasoning;
        // nullopt means that there was no answer, as when "<think>" is never closed, even though
        // key lines follow it.
        std::optional<SmartReading> expected;
    } cases[] = {
        {"plain", "company: Bluefin Labs\nrole: Platform Intern\nstage: applied\ndeadline: none", intern},
        {"reasoning with a key line inside",
         "<think>\nRole: not given in the email, so I will answer none.\nstage: offer?\n</think>\n"
         "company: Bluefin Labs\nrole: Platform Intern\nstage: applied\ndeadline: none",
         intern},
        {"reasoning that names none after all",
         "<think>\nrole: not given in the email, so I will answer none.\n</think>\nrole: none",
         SmartReading{}},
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
        {"reasoning never closed", "<think>\ncompany: Bluefin Labs\nrole: Platform Intern", std::nullopt},
    };
    // Key lines inside the reasoning are the trap here: "stage: offer?" must not win over the
    // later "stage: applied".
    for (const auto& c : cases) EXPECT_EQ(read(c.reply), c.expected) << c.name;
}

TEST(LocalModelAnswer, TheAnswerAloneKeepsItsText) {
    // Nothing but the wrapping goes: lines, spaces inside and colons stay.
    EXPECT_EQ(LocalModelAnswer::answerOnly(QStringLiteral("<think>x</think>\n  a: b : c\n\tsecond")),
              QStringLiteral("\n  a: b : c\n\tsecond"));
    // Two backticks within a line are inline code and open no fence, so the text comes back whole.
    EXPECT_EQ(LocalModelAnswer::answerOnly(QStringLiteral("No fence here: ``inline``")),
              QStringLiteral("No fence here: ``inline``"));
    // These asterisks belong to a sentence, and one of them is a times sign, so they stay where
    // those around a key or a value would go.
    EXPECT_EQ(LocalModelAnswer::forReading(QStringLiteral("**2 * 3** is six")),
              QStringLiteral("**2 * 3** is six"));
}

// Every shape local servers pass on, and what the note then stores: the real to-dos, in
// the model's words, and nothing of the reasoning, the wrapping or a "nothing" answer.
TEST(LocalModelAnswer, EveryShapeOfAToDoReplyStoresOnlyTheRealToDos) {
    const QString reasoning = LocalTodoSuggester::onlyReasoning;
    // What a fence inside an item becomes: its line joins the item before it, in single backticks.
    // "2. Install the build tool:" followed by a fenced "npm install -g thing" makes one to-do,
    // and the fence neither ends the list nor adds an item.
    const QStringList npm{"Send the slides by Friday", "Install the build tool: `npm install -g thing`",
                          "Confirm your dietary needs"};
    // Many cases come in pairs that differ in one point, so a rule made wider to catch one breaks
    // the other. "None - the email is only informational." stores nothing, but "None of the slides
    // need changes; send them by Friday" is kept. "No dates mentioned." goes, but "No deadline:
    // update the portfolio" stays. A lead-in "Based on the email, here is what you need to do." is
    // dropped, while "Based on the email, send the slides by Friday" is a task.
    const struct {
        const char* name;
        QString reply;
        // An empty list is a real answer and differs from no list. "N/A" gives the empty list; a
        // reply cut off inside its reasoning gives none, although "- Send the slides by Friday"
        // stands in it, because the model never reached its answer.
        std::optional<QStringList> stored;  // none: a failure, said as `reasoning`
    } cases[] = {
        // Reasoning in its other forms.
        {"[THINK] first",
         "[THINK]The email asks for a few things.\n- Reply to Ana\n- Reply to Ana again\n- Ask about "
         "parking\n- Check the\nagenda\n[/THINK]\n1. Send the slides by Friday\n2. Book the meeting room\n3. "
         "Confirm your dietary needs",
         three},
        {"channel markup",
         "<|channel|>analysis<|message|>We need to list actions. - Reply to Ana<|end|><|start|>assistant"
         "<|channel|>final<|message|>1. Send the slides by Friday\n2. Book the meeting room<|return|>",
         QStringList{three[0], three[1]}},
        {"channel markup after a start",
         "<|start|>assistant<|channel|>final<|message|>- Book the meeting room", QStringList{three[1]}},
        {"only reasoning", "<think>\nThe email asks me to send the slides.\n</think>\n\n", std::nullopt},
        {"cut off inside [THINK]", "[THINK]\n- Send the slides by Friday\n- Book the", std::nullopt},
        {"cut off in the analysis channel", "<|channel|>analysis<|message|>The user wants - Send the",
         std::nullopt},
        {"cut off inside <think>", "<think>\n- Send the slides by Friday\n- Book the meeting room",
         std::nullopt},
        // "Nothing", however it is said.
        {"None.", "None.", QStringList()},
        {"None with a reason", "None - the email is only informational.", QStringList()},
        {"Nothing to do.", "Nothing to do.", QStringList()},
        {"No action items.", "No action items.", QStringList()},
        {"code none", "`none`", QStringList()},
        {"bold None", "**None**", QStringList()},
        {"a checked none", "- [ ] None.", QStringList()},
        {"N/A", "N/A", QStringList()},
        {"no action needed, dash", "No action needed \u2014 it's a newsletter.", QStringList()},
        {"a lead-in, then none", "Here are the to-dos from the email:\n\nNone.", QStringList()},
        {"nothing said in a sentence", "There are no action items in this email.", QStringList()},
        {"nothing found, said in a sentence", "I found no to-dos in this email.", QStringList()},
        {"a nothing that goes on to a task", "No action needed, but reply to Ana if you want to attend.",
         QStringList{"No action needed, but reply to Ana if you want to attend."}},
        {"none after reasoning, bold", "<think>nothing here</think>**None.**", QStringList()},
        {"a real to-do that begins with None stays", "None of the slides need changes; send them by Friday",
         QStringList{"None of the slides need changes; send them by Friday"}},
        {"a to-do without a date stays",
         "- No deadline: update the portfolio\n- No deadline given \u2014 ask Ana when the slides are due\n- "
         "No "
         "dates mentioned.",
         QStringList{"No deadline: update the portfolio",
                     "No deadline given \u2014 ask Ana when the slides are due"}},
        {"an item that goes on, indented, on the next line",
         "1. Send the slides\n   by Friday\n2. Book the meeting room", QStringList{three[0], three[1]}},
        {"a real to-do that begins with No stays",
         "- Note the new room number\n- No-show fee: pay it by Monday",
         QStringList{"Note the new room number", "No-show fee: pay it by Monday"}},
        // Fences: the whole answer or part of an item.
        {"a fence inside a numbered list",
         "1. Send the slides by Friday\n2. Install the build tool:\n```bash\nnpm install -g thing\n```\n3. "
         "Confirm your dietary needs",
         npm},
        {"a fence inside a list after a lead-in",
         "Here are the to-dos:\n\n- Send the slides by Friday\n- Install the build tool:\n  ```\n  npm "
         "install -g thing\n  ```\n- Confirm your dietary needs\n\nGood luck!",
         npm},
        {"a fence around the whole answer with a lead-in and sign-off",
         "Sure! Here you go:\n```markdown\n- Send the slides by Friday\n- Book the meeting room\n```\nHope "
         "this helps!",
         QStringList{three[0], three[1]}},
        // Lead-ins and sign-offs by their shape.
        {"Sure! then a lead-in",
         "Sure!\nHere are the to-dos from the email:\n1. Send the slides by Friday\n2. Book the meeting room",
         QStringList{three[0], three[1]}},
        {"a lead-in ending in a full stop",
         "Based on the email, here is what you need to do.\n\n- Send the slides by Friday\n- Book the "
         "meeting "
         "room",
         QStringList{three[0], three[1]}},
        {"a lead-in without a colon before an unmarked list",
         "Here is what the email asks you to do\nSend the slides by Friday\nBook the meeting room\nConfirm "
         "your dietary needs",
         three},
        {"Best of luck! after an unmarked list",
         "Send the slides by Friday\nBook the meeting room\n\nBest of luck!",
         QStringList{three[0], three[1]}},
        {"sign-offs after an unmarked list", "Send the slides by Friday\nThat's all.\nHave a great offsite!",
         QStringList{three[0]}},
        {"a section heading inside a list",
         "Before Friday:\n- Send the slides by Friday\nAt the offsite:\n- Book the meeting room",
         QStringList{three[0], three[1]}},
        // Real to-dos that look a little like lead-ins or sign-offs stay.
        {"a to-do that opens like a lead-in",
         "Based on the email, send the slides by Friday\nThe email asks you to book the meeting room",
         QStringList{"Based on the email, send the slides by Friday",
                     "The email asks you to book the meeting room"}},
        {"to-dos that end like sign-offs",
         "Thank Ana for the invitation\nLet Ana know your dietary needs\nEnjoy the offsite dinner with the "
         "team",
         QStringList{"Thank Ana for the invitation", "Let Ana know your dietary needs"}},
        {"a lone to-do that opens like a lead-in",
         "Based on the email, finish the onboarding tasks by Friday.",
         QStringList{"Based on the email, finish the onboarding tasks by Friday."}},
        {"a to-do naming the following", "Reply to the following questions by Friday\nBook the meeting room",
         QStringList{"Reply to the following questions by Friday", three[1]}},
    };
    for (const auto& c : cases) {
        const TodoSuggesting::Answer answer = suggested(c.reply);
        // The comparison is between optionals, so an empty list cannot pass for a missing one.
        EXPECT_EQ(answer.lines, c.stored) << c.name;
        // Derived from the same field, so list and failure exclude each other: a case with a
        // stored list, even an empty one, must have no failure, and a case without one must have
        // this exact text.
        EXPECT_EQ(answer.failure, c.stored ? std::nullopt : std::optional(reasoning)) << c.name;
    }
}

TEST(LocalModelAnswer, EveryShapeOfAReadingReplyFilesOnlyTheAnswersValues) {
    const SmartReading intern{QStringLiteral("Bluefin Labs"), QStringLiteral("Platform Intern"),
                              ApplicationStage::applied, std::nullopt};
    // Has the stage as well as the company; what it lacks is the role and the deadline. It is the
    // outcome when a key is there but its value says nothing, such as "role: N/A" or "deadline:
    // Not specified". Those words must not be filed as a role or a date.
    const SmartReading companyOnly{QStringLiteral("Bluefin Labs"), std::nullopt, ApplicationStage::applied,
                                   std::nullopt};
    // The bare reading that several cases put their wrapping around, so that only the wrapping can
    // change the outcome.
    const QString answer = QStringLiteral("company: Bluefin Labs\nrole: Platform Intern\nstage: applied");
    // A key may turn up more than once, and a later line must not spoil a good value. "role:
    // Platform Intern" followed by "role: `none`" keeps the first, and so does a fence after the
    // reading that quotes "role: Intern (unspecified)". Lines that look like wrapping are kept
    // when they hold a key: "role: Platform Intern:" ends like a lead-in but is filed with its
    // colon.
    const struct {
        const char* name;
        QString reply;
        // A value that merely contains a word for nothing is still a value: "Intern (unspecified
        // team)" is filed whole, while "Not mentioned in the email" is not. With only reasoning,
        // as in "[THINK]company: Bluefin Labs[/THINK]", nothing is filed although a company is
        // named.
        std::optional<SmartReading> filed;
    } cases[] = {
        {"[THINK] first",
         "[THINK]\nrole: not given in the email, so I will answer none.\nstage: offer\n[/THINK]\n" + answer,
         intern},
        {"channel markup",
         "<|channel|>analysis<|message|>role: not given in the email, so I will answer none.<|end|>"
         "<|start|>assistant<|channel|>final<|message|>" +
             answer + "<|return|>",
         intern},
        {"cut off in the analysis", "<|channel|>analysis<|message|>role: Intern? company: Bluefin",
         std::nullopt},
        {"only reasoning", "[THINK]company: Bluefin Labs[/THINK]", std::nullopt},
        {"N/A, Not specified, Not mentioned, None.",
         "company: Bluefin Labs\nrole: N/A\nstage: applied\ndeadline: Not specified", companyOnly},
        {"Not mentioned in the email",
         "company: Bluefin Labs\nrole: Not mentioned in the email\nstage: applied", companyOnly},
        {"None. and bold None", "company: Bluefin Labs\nrole: None.\nstage: applied\ndeadline: **None**",
         companyOnly},
        {"a nothing after the value does not replace it",
         "company: Bluefin Labs\nrole: Platform Intern\nrole: `none`\nstage: applied", intern},
        {"a fence quoting the email after the reading",
         answer + "\n\nFor example the email says:\n```\nrole: Intern (unspecified)\n```", intern},
        {"a lead-in and a sign-off", "Sure! Here is what the email says.\n" + answer + "\nHope this helps!",
         intern},
        {"a whole fence after a lead-in", "Here is the reading:\n```yaml\n" + answer + "\n```\nGood luck!",
         intern},
        {"a value ending in a colon is no lead-in", "role: Platform Intern:\ncompany: Bluefin Labs",
         SmartReading{QStringLiteral("Bluefin Labs"), QStringLiteral("Platform Intern:"), std::nullopt,
                      std::nullopt}},
        {"a real role that ends in a note stays", "company: Bluefin Labs\nrole: Intern (unspecified team)",
         SmartReading{QStringLiteral("Bluefin Labs"), QStringLiteral("Intern (unspecified team)"),
                      std::nullopt, std::nullopt}},
    };
    // nullopt and a reading with empty fields compare as different, so a reply without an answer
    // cannot pass as one that found nothing.
    for (const auto& c : cases) EXPECT_EQ(read(c.reply), c.filed) << c.name;
}

// Some servers send the reasoning in a field of its own. answerText puts it back in front of the
// content between think tags, so the later steps know one form only and can tell "cut off while
// reasoning" from an empty reply.
TEST(LocalModelAnswer, ReasoningHandedOverApartIsReadAsReasoning) {
    const struct {
        // Whole response bodies as JSON, since the fields are what is tested. In the last one the
        // reasoning itself holds "</think>", which has to be taken out: left in, it would close
        // the block early and "- Reply" would be read as the answer. Its content is null, which
        // adds no text and is not an error.
        const char* reply;
        std::optional<QString> text;
        // nullopt where only reasoning came, so no item is made from it; the first case keeps just
        // the content's line.
        std::optional<QString> forTodos;
    } cases[] = {
        // llama.cpp's server
        {R"({"choices":[{"message":{"role":"assistant","reasoning_content":"- Reply to Ana","content":"- Book the meeting room"}}]})",
         QStringLiteral("<think>- Reply to Ana</think>- Book the meeting room"),
         QStringLiteral("- Book the meeting room")},
        // Ollama's, cut off before the answer
        {R"({"choices":[{"message":{"role":"assistant","reasoning":"The user wants","content":""},"finish_reason":"length"}]})",
         QStringLiteral("<think>The user wants</think>"), std::nullopt},
        {R"({"choices":[{"message":{"role":"assistant","reasoning":"</think>- Reply","content":null}}]})",
         QStringLiteral("<think>- Reply</think>"), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QString> text = LocalModelClient::answerText(QByteArray(c.reply));
        // The joined text is checked before the cleaned one, so a failure shows which of the two
        // steps went wrong.
        EXPECT_EQ(text, c.text) << c.reply;
        // If answerText gave nothing, an empty string goes on instead, so the loop still reaches
        // the remaining cases.
        EXPECT_EQ(LocalModelAnswer::forTodos(text.value_or(QString())), c.forTodos) << c.reply;
    }
}
