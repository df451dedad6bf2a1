/*
 * Asks the local model for the to-dos in one email and turns the reply into an Answer. The
 * question is built first, the request then runs against a time limit, and the reply passes
 * through LocalModelAnswer before it is parsed. A request that brings no reply ends as an empty
 * Answer.
 */
#include "Notes/Extras/LocalTodoSuggester.h"

#include "LocalModel/LocalModelAnswer.h"
#include "Support/Deadline.h"

namespace vantel {

const QString LocalTodoSuggester::instructions = QStringLiteral(
    "You read one email and list what its reader needs to do, only from what the email says. Never invent. "
    "Reply "
    "with at most five lines, each one short action starting with a verb, and nothing else. If there is "
    "nothing to "
    "do, reply with: none");

const QString LocalTodoSuggester::onlyReasoning = QStringLiteral(
    "The local model gave only its reasoning, not an answer. Try again, or use another model.");

LocalTodoSuggester::LocalTodoSuggester(LocalModelAsking ask, Timers* timers)
    : ask_(std::move(ask)), timers_(timers) {}

QString LocalTodoSuggester::request(const EmailText& email) {
    return LocalModelClient::emailPrompt(email.subject, email.senderLine, email.body);
}

QCoro::Task<TodoSuggesting::Answer> LocalTodoSuggester::suggest(EmailText email) {
    // Holds its own copies of the asker and the question, so the running request doesn't read the
    // suggester's members.
    auto operation = [ask = ask_,
                      question = request(email)](std::stop_token stop) -> QCoro::Task<std::optional<Answer>> {
        const std::optional<QString> reply = co_await ask(instructions, question, std::move(stop));
        if (!reply) co_return std::nullopt;
        const std::optional<QString> answer = LocalModelAnswer::forTodos(*reply);
        if (!answer) co_return Answer{std::nullopt, onlyReasoning};
        co_return Answer{TodoSuggestions::parse(*answer), std::nullopt};
    };
    Timers& timers = timers_ ? *timers_ : Timers::system();
    std::optional<Answer> answer =
        co_await Deadline::run(TodoSuggestions::timeLimitSeconds, std::move(operation), timers);
    // Empty when the model gave no reply or the time ran out; neither carries a message, unlike a
    // reply with only reasoning.
    co_return answer.value_or(Answer{});
}

}  // namespace vantel
