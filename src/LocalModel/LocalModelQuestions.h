// The questions on their way to the local model, in the order that puts the user first.
// Many servers answer one question at a time, each taking seconds: a question the user
// asked for (Suggest To-dos) is sent at once, and background questions (readings of job
// emails) in flight are closed and put back, then wait until no question of the user's is
// left. A background question the same as one already on its way is not sent again: its
// askers share the one answer. A question whose every asker has stopped waiting is dropped,
// its transfer closed at once, so a server that cancels on a closed connection is free for
// the next.
#pragma once

#include "LocalModel/LocalModelClient.h"

#include <QString>

#include <QCoroTask>

#include <optional>
#include <stop_token>

namespace vantel {

class LocalModelQuestions {
public:
    enum class Priority { user, background };

    LocalModelQuestions() = delete;

    // The answer's text, none when there is none or `stop` is requested before it comes.
    static QCoro::Task<std::optional<QString>> ask(LocalModelClient client, QString instructions,
                                                   QString prompt, Priority priority, std::stop_token stop);

    // Waits up to `milliseconds` for the transfers still running; false if some are.
    static bool waitForTransfers(int milliseconds);
};

}  // namespace vantel
