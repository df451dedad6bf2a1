// The tracker model over the in-memory trackers and approvals, with a store caller that
// holds every call until the test runs it, so a test decides exactly where a refresh
// or an operation is suspended.
#pragma once

#include "Doubles/InMemoryApplications.h"
#include "Doubles/InMemoryApprovals.h"
#include "Doubles/RecordingAnnouncer.h"
#include "Notes/Organizer/ExpectOrganizerError.h"
#include "Notes/Organizer/OrganizerError.h"
#include "Tracker/InternshipsModel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

namespace vantel::test {

// Lets a test step the model through its store calls one at a time. The model posts jobs to the
// queued caller, which holds them; runOne() runs the oldest against the in-memory stores, and
// processEvents() lets the waiting coroutine resume and post its next job. The ModelTest fixture
// joins the two in settle(), which goes on until nothing is left, and in runCalls(), which stops
// after a given count so that a refresh stays suspended midway. Its run() wraps both a task's
// start and its settling.
class QueuedStoreCaller final : public StoreCaller {
public:
    QueuedStoreCaller(ApplicationServing& applications, ApprovalServing* approvals)
        : applications_(applications), approvals_(approvals) {}

    bool servesApprovals() const override { return approvals_ != nullptr; }
    void post(Job job) override { jobs_.push_back(std::move(job)); }

    std::size_t waiting() const { return jobs_.size(); }
    // Runs the oldest held call; false when none is held.
    bool runOne() {
        if (jobs_.empty()) return false;
        // The job leaves the queue before it runs, so a job that posts another one cannot disturb
        // the entry being run.
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        job(TrackerServices{applications_, approvals_});
        return true;
    }

private:
    ApplicationServing& applications_;
    ApprovalServing* approvals_;
    std::deque<Job> jobs_;
};

// Repeated so that work queued while one pass runs gets its turn in a later one.
inline void processEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The item exists in no store: it serves tests that hand a summary straight to the model.
inline ApplicationSummary summaryWith(const QString& role,
                                      std::optional<Clock::WallTime> last = std::nullopt) {
    ApplicationSummary item;
    item.id = QUuid::createUuid();
    item.role = role;
    item.lastEmailAt = last;
    return item;
}

class ModelTest : public ::testing::Test {
protected:
    ModelTest() { make(); }

    void make(bool withStore = true, bool withApprovals = true) {
        // The old model goes first, along with the caller it owns; the raw pointer is stale until
        // it is set again below.
        model.reset();
        if (withStore) {
            auto owned =
                std::make_unique<QueuedStoreCaller>(applications, withApprovals ? &approvals : nullptr);
            // Taken before the move, as ownership passes to the model.
            caller = owned.get();
            model = std::make_unique<InternshipsModel>(
                std::move(owned), clock, [this](const QString& url) { opened.push_back(url); }, announcer);
        } else {
            caller = nullptr;
            model =
                std::make_unique<InternshipsModel>(nullptr, clock, InternshipsModel::OpenURL(), announcer);
        }
        // Day limits then do not depend on the time zone of the machine.
        model->zone = QTimeZone("UTC");
    }

    // Runs held calls and events until nothing is left to do.
    void settle() {
        // The bound turns a model that keeps posting calls into a test failure rather than a hang.
        for (int i = 0; i < 10'000; ++i) {
            processEvents();
            // An empty queue is not yet the end: a coroutine resumed by the events below may post
            // again, so the queue is looked at once more.
            if (!caller || !caller->runOne()) {
                processEvents();
                if (!caller || caller->waiting() == 0) return;
            }
        }
        ADD_FAILURE() << "the model never settled";
    }
    // Runs `count` held calls, with the events between them.
    void runCalls(int count) {
        for (int i = 0; i < count; ++i) {
            processEvents();
            // A failed assertion leaves this helper but not the calling test.
            ASSERT_TRUE(caller->runOne()) << "call " << i << " was not made";
        }
        processEvents();
    }

    template <typename T>
    T run(QCoro::Task<T> task) {
        std::optional<T> result;
        std::exception_ptr error;
        bool done = false;
        // The closure is a named local because the coroutine reaches its captures through it, also
        // after it has been suspended.
        auto wrapper = [&]() -> QCoro::Task<void> {
            try {
                result = co_await task;
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto running = wrapper();
        settle();
        EXPECT_TRUE(done);
        // Errors are rethrown here, after settling, so a test can expect them as from a plain
        // call.
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
    void run(QCoro::Task<void> task) {
        std::exception_ptr error;
        bool done = false;
        auto wrapper = [&]() -> QCoro::Task<void> {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        auto running = wrapper();
        settle();
        EXPECT_TRUE(done);
        if (error) std::rethrow_exception(error);
    }

    // A job email of `company` with `role`, filed into the built-in tracker.
    QUuid file(const QString& messageID, const QString& company, const QString& role,
               std::optional<Clock::WallTime> date = std::nullopt,
               std::optional<ApplicationStage> stage = std::nullopt) {
        InternshipReading reading;
        // "Acme" gets the domain "acme.com", so emails filed for one company name share a company.
        reading.company = CompanyIdentity{company.toLower() + ".com", company, std::nullopt};
        reading.role = role;
        reading.stage = stage;
        const ResolvedIdentity identity{MessageIdentity::rfc(QStringLiteral("acct"), messageID),
                                        std::nullopt};
        MessageLabel label{QStringLiteral("About ") + role, std::nullopt, date};
        return applications.file(identity, reading, label).value();
    }
    std::optional<ApplicationSummary> stored(const QUuid& id) {
        // Asks the store rather than the model, so a test sees what was really written; nullopt
        // once the item is deleted.
        for (const ApplicationSummary& item : applications.applications(std::nullopt, true))
            if (item.id == id) return item;
        return std::nullopt;
    }
    QStringList groupNames() const {
        QStringList names;
        for (const CompanyGroup& group : model->groups()) names << group.name;
        return names;
    }
    QStringList rolesIn(int group) const {
        QStringList roles;
        for (const ApplicationSummary& item : model->groups().at(group).applications) roles << item.role;
        return roles;
    }
    Clock::WallTime ago(std::chrono::seconds by) const { return clock.now() - by; }

    // A fixed start keeps ages and deadlines the same in each run.
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'750'000'000))};
    InMemoryApplications applications{clock};
    InMemoryApprovals approvals{clock};
    RecordingAnnouncer announcer;
    QueuedStoreCaller* caller = nullptr;
    // Declared after the clock, the stores and the announcer, so it is destroyed before them.
    std::unique_ptr<InternshipsModel> model;
    QStringList opened;
};

}  // namespace vantel::test
