// Hands the server's mails to the mail server on threads of its own, so that no request
// thread waits on it. A mail must be handed over within the deadline from being posted, well
// inside the client's 15 seconds; one that cannot be, or that finds the queue full, fails.
// Enough workers that a slow mail server (seconds a mail) still takes a burst of sign-ins.
#pragma once

#include "TeamSimService.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantel {

// Thrown by a send when the mail server may have taken the mail without saying so in time:
// the mail counts as handed over, so that the code it carries still works, and the log is told.
struct MailInDoubt : TeamSimService::MailFailure {
    using MailFailure::MailFailure;
};

class MailQueue {
public:
    // Hands one mail over within the time given; throws TeamSimService::MailFailure.
    using Send = std::function<void(const TeamSimService::Mail&, std::chrono::milliseconds within)>;
    // Told once, on a thread of the queue (or the caller's, when the queue is full): nothing
    // when the mail was handed over, else why not.
    using Done = std::function<void(std::optional<std::string> failure)>;

    struct Options {
        int workers = 16;
        std::size_t capacity = 64;
        std::chrono::milliseconds deadline{10'000};
        std::function<void(const std::string&)> log{};  // where a mail in doubt is told
    };

    MailQueue(Send send, Options options);
    ~MailQueue();
    MailQueue(const MailQueue&) = delete;
    MailQueue& operator=(const MailQueue&) = delete;

    void post(const TeamSimService::Mail& mail, Done done);
    // Lets the mails being handed over finish, fails those still waiting and joins the threads.
    void stop();

private:
    struct Job {
        TeamSimService::Mail mail;
        Done done;
        std::chrono::steady_clock::time_point posted;
    };
    void work();

    Send send_;
    Options options_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vantel
