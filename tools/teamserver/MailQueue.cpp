/*
 * Runs a bounded queue of mails that worker threads empty. post adds a job or fails it at once;
 * work takes jobs in order and gives each the time left of its deadline. The mutex guards the
 * queue while a job is added or taken, but is free during sends and callbacks.
 */
#include "MailQueue.h"

namespace vantel {

namespace {

// Less than this left of a mail's deadline is not worth a connection to the mail server.
constexpr std::chrono::milliseconds least{1000};

}  // namespace

MailQueue::MailQueue(Send send, Options options) : send_(std::move(send)), options_(options) {
    for (int i = 0; i < std::max(1, options_.workers); ++i) workers_.emplace_back([this] { work(); });
}

MailQueue::~MailQueue() {
    stop();
}

void MailQueue::post(const TeamSimService::Mail& mail, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_ && jobs_.size() < options_.capacity) {
            // done is moved only here, so it is still whole for the refusal below.
            jobs_.push_back({mail, std::move(done), std::chrono::steady_clock::now()});
            ready_.notify_one();
            return;
        }
    }
    done(
        std::string(stopping_ ? "the server is stopping" : "too many mails are waiting for the mail server"));
}

void MailQueue::stop() {
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        left.swap(jobs_);
        ready_.notify_all();
    }
    // Called with the mutex released, so a callback that posts again does not deadlock. A callback
    // must not call stop from a worker, which would then join itself.
    for (Job& job : left) job.done(std::string("the server is stopping"));
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

void MailQueue::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const auto left = options_.deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - job.posted);
        // With a 10 s deadline, a mail that waited 9.2 s has 800 ms left and fails unsent; one
        // that waited 4 s is sent with 6000 ms.
        if (left < least) {
            job.done(std::string("the mail server did not take the mail in time"));
            continue;
        }
        std::optional<std::string> failure;
        try {
            send_(job.mail, left);
        } catch (const MailInDoubt& error) {
            // This handler must precede the general one, which would also catch MailInDoubt.
            // failure stays empty, so done hears of a success.
            if (options_.log)
                options_.log(std::string("the mail server did not confirm a mail it was sent in full (") +
                             error.what() + "); it may still arrive, so its code stays good");
        } catch (const std::exception& error) {
            failure = error.what();
        }
        job.done(std::move(failure));
    }
}

}  // namespace vantel
