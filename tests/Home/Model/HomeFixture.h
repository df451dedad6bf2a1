// The Home model over the in-memory organiser and trackers and a small follow-up list,
// with a caller that holds every store call until the test runs it, so a test decides
// where a refresh is suspended and which call fails.
#pragma once

#include "Doubles/InMemoryApplications.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Doubles/ManualTimers.h"
#include "Doubles/RecordingAnnouncer.h"
#include "Home/Model/HomeModel.h"
#include "Notes/Organizer/OrganizerError.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>

namespace vantel::test {

// Follow-ups kept as given; writes are recorded, and change the listed email.
class ListedFollowUps final : public HomeFollowUps {
public:
    // The arguments of one setEmailStatus call, comparable as a whole so a test can match a
    // recorded write in a single check.
    struct Status {
        std::optional<TrackerStatus> status;
        std::optional<QString> dueOn;
        QUuid email;
        bool operator==(const Status&) const = default;
    };

    std::vector<ThreadItem> pinnedEmails() override { return answer(pinned); }
    std::vector<ThreadItem> followedEmails() override { return answer(followed); }
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override {
        // Called only for its throw, and before the push, so a write that fails leaves no record
        // behind.
        answer({});
        statuses.push_back({status, dueOn, email});
    }
    void setEmailReminder(const std::optional<FollowUpTime>& at, const QUuid& email) override {
        answer({});
        // Checked after the armed failure, so failNext wins over a bad time. An absent time skips
        // the check and is recorded as it came.
        if (at && !ReminderInstant::seconds(*at))
            throw OrganizerError(OrganizerError::Case::invalidReminderTime);
        reminders.emplace_back(at, email);
    }
    void setPinned(bool pin, const QUuid& email) override {
        answer({});
        pins.emplace_back(pin, email);
    }
    // Arms one failure, which the next read or write takes, whichever comes first.
    void failNext() { fail_ = true; }

    std::vector<ThreadItem> pinned;
    std::vector<ThreadItem> followed;
    std::vector<Status> statuses;
    std::vector<std::pair<std::optional<FollowUpTime>, QUuid>> reminders;
    std::vector<std::pair<bool, QUuid>> pins;

private:
    std::vector<ThreadItem> answer(const std::vector<ThreadItem>& list) {
        // The flag is cleared as it is read, so exactly one call throws and the one after it
        // answers normally.
        if (std::exchange(fail_, false)) throw OrganizerError::database(5, "busy");
        return list;
    }
    bool fail_ = false;
};

// Jobs run oldest first, and only through runOne; post merely stores them. The services are held
// as plain pointers, so what they point to must outlive this caller.
class QueuedHomeCaller final : public HomeCaller {
public:
    explicit QueuedHomeCaller(HomeServices services) : services_(services) {}

    HomeOffer offered() const override { return HomeOffer::of(services_); }
    void post(Job job) override { jobs_.push_back(std::move(job)); }

    std::size_t waiting() const { return jobs_.size(); }
    int ran() const { return ran_; }
    // Runs the oldest held call; false when none is held.
    bool runOne() {
        if (jobs_.empty()) return false;
        // Taken off the queue before it runs, so a job that posts another finds the deque in a
        // settled state.
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // The hook sees the count before it is raised: 0 for the first call. Arming a failure here
        // makes it hit this very job.
        if (beforeCall) beforeCall(ran_);
        ++ran_;
        job(services_);
        return true;
    }

    // Called with the index of each call (from 0) just before it runs.
    std::function<void(int)> beforeCall;

private:
    HomeServices services_;
    std::deque<Job> jobs_;
    int ran_ = 0;
};

// Several rounds, because handling one event may queue another that needs a later round.
inline void processEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline OrganizerError busy() {
    return OrganizerError::database(5, "busy");
}

class HomeTest : public ::testing::Test {
protected:
    HomeTest() { make(); }

    // Builds a fresh model and caller over the same doubles, so records filed earlier stay and a
    // test can repeat a step with fewer services. A null pointer in `services` stands for an
    // absent service.
    void make(std::optional<HomeServices> services = std::nullopt) {
        model.reset();
        const HomeServices offered = services.value_or(
            HomeServices{&organizer, &organizer, &organizer, &followUps, &applications, &organizer});
        auto owned = std::make_unique<QueuedHomeCaller>(offered);
        // The model owns the caller, so this pointer is good only while the model lives. A test
        // that resets the model must set it to null, which settle() accepts.
        caller = owned.get();
        model = std::make_unique<HomeModel>(std::move(owned), announcer, timers, clock,
                                            [this](const QString& url) { opened.push_back(url); });
        // A fixed zone keeps day boundaries the same on every machine.
        model->zone = QTimeZone("UTC");
    }

    // Runs held calls and events until nothing is left to do.
    void settle() {
        // The bound turns a model that keeps posting calls into a test failure instead of a hang.
        for (int i = 0; i < 10'000; ++i) {
            processEvents();
            if (!caller || !caller->runOne()) {
                processEvents();
                // The last round of events may have posted a new call, so the queue is looked at
                // again before leaving.
                if (!caller || caller->waiting() == 0) return;
            }
        }
        ADD_FAILURE() << "the model never settled";
    }
    // Runs `count` held calls, with the events between them.
    void runCalls(int count) {
        for (int i = 0; i < count; ++i) {
            processEvents();
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_TRUE(caller->runOne()) << "call " << i << " was not made";
        }
        processEvents();
    }

    void run(QCoro::Task<void> task) {
        bool done = false;
        // The named lambda must outlive its coroutine, which reaches `task` and `done` through the
        // lambda's captures.
        auto wrapper = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        auto running = wrapper();
        settle();
        EXPECT_TRUE(done);
    }
    // Starts `task` and keeps it running without settling.
    void start(QCoro::Task<void> task) { started.push_back(std::move(task)); }

    // An email filed into the thread of `company`; its ID.
    QUuid file(const QString& messageID, const QString& company, std::optional<Clock::WallTime> date = {}) {
        const ResolvedIdentity identity{MessageIdentity::rfc(QStringLiteral("acct"), messageID),
                                        std::nullopt};
        // The subject is built from the message ID, so "a@x" reads "About a@x" and a search for
        // "about" finds every email filed here.
        organizer.record(identity, MessageLabel{QStringLiteral("About ") + messageID, std::nullopt, date},
                         CompanyIdentity{company.toLower(), company, std::nullopt}, {});
        return idOf(messageID);
    }
    // A null ID when no listed email has this message ID.
    QUuid idOf(const QString& messageID) {
        for (const ThreadItem& item : organizer.allEmails(100'000))
            if (item.identity.messageID() == messageID) return item.id;
        return {};
    }
    // The email must already be filed, since the thread is unwrapped without a check.
    QUuid threadOf(const QString& messageID) {
        return organizer.thread(MessageIdentity::rfc(QStringLiteral("acct"), messageID)).value().summary.id;
    }
    static QStringList ids(const std::vector<ThreadItem>& items) {
        QStringList out;
        for (const ThreadItem& item : items) out << item.identity.messageID().value_or(QStringLiteral("?"));
        return out;
    }

    // Read as Unix time this is 15:06:40 in UTC, so an hour's advance stays within the day and 24
    // hours reach the next. Declared before the doubles that are built from it.
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'750'000'000))};
    ManualTimers timers;
    InMemoryOrganizer organizer{clock};
    InMemoryApplications applications{clock};
    ListedFollowUps followUps;
    RecordingAnnouncer announcer;
    QueuedHomeCaller* caller = nullptr;
    // Declared after the doubles, so it is destroyed before them.
    std::unique_ptr<HomeModel> model;
    QStringList opened;
    std::vector<QCoro::Task<void>> started;
};

}  // namespace vantel::test
