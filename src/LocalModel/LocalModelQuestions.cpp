#include "LocalModel/LocalModelQuestions.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vantel {

namespace {

// At most this many background questions at once; the user's are never held back.
constexpr int backgroundAtOnce = 2;

struct Question {
    Question(LocalModelClient asked, QString system, QString user, LocalModelQuestions::Priority order)
        : client(std::move(asked)),
          instructions(std::move(system)),
          prompt(std::move(user)),
          priority(order) {}

    enum class State { waiting, running, done };

    const LocalModelClient client;
    const QString instructions;
    const QString prompt;
    const LocalModelQuestions::Priority priority;
    State state = State::waiting;
    int askers = 0;
    bool putBack = false;  // closed for a question of the user's: asked again in its turn
    std::shared_ptr<LocalModelClient::Stopping> stopping;
    QPromise<std::optional<QString>> promise;

    bool sameAs(const Question& other) const {
        return client.configuration().base == other.client.configuration().base &&
               client.configuration().model == other.client.configuration().model &&
               instructions == other.instructions && prompt == other.prompt;
    }
};

class Line {
public:
    static Line& shared() {
        // Never destroyed: transfers may still end while the program exits.
        static Line* line = new Line;
        return *line;
    }

    std::shared_ptr<Question> join(LocalModelClient client, QString instructions, QString prompt,
                                   LocalModelQuestions::Priority priority) {
        const std::lock_guard guard(lock_);
        auto asked = std::make_shared<Question>(std::move(client), std::move(instructions), std::move(prompt),
                                                priority);
        if (priority == LocalModelQuestions::Priority::background)
            for (const auto& question : questions_)
                if (question->priority == priority && question->state != Question::State::done &&
                    question->askers > 0 && question->sameAs(*asked)) {
                    ++question->askers;
                    return question;
                }
        asked->askers = 1;
        asked->promise.start();
        questions_.push_back(asked);
        dispatch();
        return asked;
    }

    // One asker stopped waiting; the question goes when no one waits for it.
    void leave(const std::shared_ptr<Question>& question) {
        const std::lock_guard guard(lock_);
        if (question->state == Question::State::done || --question->askers > 0) return;
        if (question->state == Question::State::running) {
            question->stopping->stop();  // its transfer ends it
            return;
        }
        finish(question, std::nullopt);
        dispatch();
    }

    bool waitForTransfers(int milliseconds) { return pool_.waitForDone(milliseconds); }

private:
    Line() { pool_.setMaxThreadCount(backgroundAtOnce + 2); }

    bool userPending() const {
        return std::any_of(questions_.begin(), questions_.end(), [](const auto& question) {
            return question->priority == LocalModelQuestions::Priority::user;
        });
    }

    void dispatch() {
        const bool userFirst = userPending();
        int background = 0;
        for (const auto& question : questions_)
            if (question->priority == LocalModelQuestions::Priority::background &&
                question->state == Question::State::running) {
                if (userFirst && !question->putBack) {
                    question->putBack = true;
                    question->stopping->stop();
                }
                ++background;
            }
        for (const auto& question : questions_) {
            if (question->state != Question::State::waiting) continue;
            if (question->priority == LocalModelQuestions::Priority::background) {
                if (userFirst || background >= backgroundAtOnce) continue;
                ++background;
            }
            run(question);
        }
    }

    void run(const std::shared_ptr<Question>& question) {
        question->state = Question::State::running;
        question->putBack = false;
        question->stopping = std::make_shared<LocalModelClient::Stopping>();
        pool_.start([this, question, stopping = question->stopping] {
            std::optional<QString> answer;
            try {
                answer = question->client.askNow(question->instructions, question->prompt, stopping.get());
            } catch (...) {
            }
            ended(question, std::move(answer));
        });
    }

    void ended(const std::shared_ptr<Question>& question, std::optional<QString> answer) {
        const std::lock_guard guard(lock_);
        // An answer that came before the close is kept.
        if (question->askers > 0 && question->putBack && !answer) {
            question->state = Question::State::waiting;
            question->putBack = false;
            // First of the waiting background questions, as it came before them.
            questions_.erase(std::find(questions_.begin(), questions_.end(), question));
            questions_.insert(std::find_if(questions_.begin(), questions_.end(),
                                           [](const auto& other) {
                                               return other->state == Question::State::waiting &&
                                                      other->priority ==
                                                          LocalModelQuestions::Priority::background;
                                           }),
                              question);
        } else {
            finish(question, question->askers > 0 ? std::move(answer) : std::nullopt);
        }
        dispatch();
    }

    void finish(const std::shared_ptr<Question>& question, std::optional<QString> answer) {
        question->state = Question::State::done;
        question->promise.addResult(std::move(answer));
        question->promise.finish();
        questions_.erase(std::find(questions_.begin(), questions_.end(), question));
    }

    std::mutex lock_;
    std::deque<std::shared_ptr<Question>> questions_;  // in the order asked
    QThreadPool pool_;
};

}  // namespace

QCoro::Task<std::optional<QString>> LocalModelQuestions::ask(LocalModelClient client, QString instructions,
                                                             QString prompt, Priority priority,
                                                             std::stop_token stop) {
    if (stop.stop_requested()) co_return std::nullopt;
    Line& line = Line::shared();
    const std::shared_ptr<Question> question =
        line.join(std::move(client), std::move(instructions), std::move(prompt), priority);
    QFuture<std::optional<QString>> answer = question->promise.future();
    // Leaves at once when stopped already; the future then ends without this asker.
    const std::stop_callback leaving(stop, [&line, question] { line.leave(question); });
    co_return co_await answer;
}

bool LocalModelQuestions::waitForTransfers(int milliseconds) {
    return Line::shared().waitForTransfers(milliseconds);
}

}  // namespace vantel
