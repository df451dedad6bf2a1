// The to-do suggester over the local model: one fixed instruction, the email's subject,
// sender line and the first 4000 characters of its body, and parse() of the reply. Each
// request stands alone; one that takes longer than 20 seconds gives no answer.
#pragma once

#include "LocalModel/LocalModelClient.h"
#include "Notes/Extras/TodoSuggestions.h"

namespace vantel {

class Timers;

class LocalTodoSuggester final : public TodoSuggesting {
public:
    static const QString instructions;
    // A reply that held only the model's reasoning, or was cut off inside it.
    static const QString onlyReasoning;

    explicit LocalTodoSuggester(LocalModelAsking ask, Timers* timers = nullptr);

    QCoro::Task<Answer> suggest(EmailText email) override;

    static QString request(const EmailText& email);

private:
    LocalModelAsking ask_;
    Timers* timers_;
};

}  // namespace vantel
