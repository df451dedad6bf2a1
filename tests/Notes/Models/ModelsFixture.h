// The organiser models over the in-memory organiser, through a store caller that holds
// every call until the test runs it, so a test decides where a load or a change is
// suspended and in which order overlapping ones finish. `ScriptedOrganizer` passes each
// call on and can make one named operation fail, and counts the calls of each.
#pragma once

#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Models/OrganizerCaller.h"
#include "Notes/Organizer/OrganizerError.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

namespace vantel::test {

// Each override calls enter() before the inner organiser; the comma operator finishes its left
// side first, so a scripted failure is thrown before the inner organiser can change anything. A
// new override has to keep that order and pass a name, or failNext() and count() cannot reach it.
// Calls made straight on the inner organiser bypass both.
class ScriptedOrganizer final : public OrganizerServing {
public:
    explicit ScriptedOrganizer(InMemoryOrganizer& inner) : inner_(inner) {}

    // The next call of `operation` throws `error`, once.
    void failNext(const QString& operation, OrganizerError error = OrganizerError::database(1, "disk")) {
        // A second failure for the same name replaces one still pending. The name must equal the
        // string the override gives to enter(); a misspelt one stays in the map and never fires.
        failures_.insert(operation, error);
    }
    int count(const QString& operation) const { return counts_.value(operation); }
    int total() const {
        int sum = 0;
        for (int n : counts_) sum += n;
        return sum;
    }

    std::vector<ChainRecord> chains() override { return enter("chains"), inner_.chains(); }
    std::vector<ChainRecord> chains(const QString& key) override {
        // Has its own operation name, so tests can tell it from the overload above; the two
        // removeItem overloads share one.
        return enter("chainsOfSender"), inner_.chains(key);
    }
    std::vector<ChainItemRecord> items(const QUuid& id) override { return enter("items"), inner_.items(id); }
    ChainRecord createChain(const QString& name, const std::optional<QString>& color) override {
        return enter("createChain"), inner_.createChain(name, color);
    }
    ChainRecord renameChain(const QUuid& id, const QString& name) override {
        return enter("renameChain"), inner_.renameChain(id, name);
    }
    bool deleteChain(const QUuid& id) override { return enter("deleteChain"), inner_.deleteChain(id); }
    ChainItemRecord addItem(const QUuid& id, const ResolvedIdentity& message,
                            const MessageLabel& label) override {
        return enter("addItem"), inner_.addItem(id, message, label);
    }
    bool removeItem(const QUuid& id, const ResolvedIdentity& message) override {
        return enter("removeItem"), inner_.removeItem(id, message);
    }
    bool removeItem(const QUuid& id, const QUuid& reference) override {
        return enter("removeItem"), inner_.removeItem(id, reference);
    }
    std::vector<TagRecord> tags() override { return enter("tags"), inner_.tags(); }
    TagRecord createTag(const QString& name, const std::optional<QString>& color) override {
        return enter("createTag"), inner_.createTag(name, color);
    }
    TagRecord renameTag(const QUuid& id, const QString& name) override {
        return enter("renameTag"), inner_.renameTag(id, name);
    }
    void setTagColor(const QUuid& id, const std::optional<QString>& color) override {
        enter("setTagColor"), inner_.setTagColor(id, color);
    }
    bool deleteTag(const QUuid& id) override { return enter("deleteTag"), inner_.deleteTag(id); }
    void attachTag(const QUuid& tag, const QUuid& note) override {
        enter("attachTag"), inner_.attachTag(tag, note);
    }
    bool detachTag(const QUuid& tag, const QUuid& note) override {
        return enter("detachTag"), inner_.detachTag(tag, note);
    }
    NoteStatusRecord setStatus(TrackerStatus status, const std::optional<QString>& dueOn,
                               const QUuid& note) override {
        return enter("setStatus"), inner_.setStatus(status, dueOn, note);
    }
    bool clearStatus(const QUuid& note) override { return enter("clearStatus"), inner_.clearStatus(note); }
    QUuid ensureEmail(const ResolvedIdentity& message, const std::optional<QString>& title,
                      std::optional<Clock::WallTime> mailDate = std::nullopt,
                      const std::optional<QString>& sender = std::nullopt) override {
        return enter("ensureEmail"), inner_.ensureEmail(message, title, mailDate, sender);
    }
    void setEmailTag(const QUuid& tag, const QUuid& email, bool attached) override {
        enter("setEmailTag"), inner_.setEmailTag(tag, email, attached);
    }
    void setEmailStatus(const std::optional<TrackerStatus>& status, const std::optional<QString>& dueOn,
                        const QUuid& email) override {
        enter("setEmailStatus"), inner_.setEmailStatus(status, dueOn, email);
    }
    MessageOrganization organization(const ResolvedIdentity& message) override {
        return enter("organization"), inner_.organization(message);
    }
    std::vector<SavedViewRecord> savedViews() override { return enter("savedViews"), inner_.savedViews(); }
    SavedViewRecord createSavedView(const QString& name, const SavedViewDefinition& definition) override {
        return enter("createSavedView"), inner_.createSavedView(name, definition);
    }
    SavedViewRecord renameSavedView(const QUuid& id, const QString& name) override {
        return enter("renameSavedView"), inner_.renameSavedView(id, name);
    }
    SavedViewRecord updateSavedView(const QUuid& id, const SavedViewDefinition& definition) override {
        return enter("updateSavedView"), inner_.updateSavedView(id, definition);
    }
    bool deleteSavedView(const QUuid& id) override {
        return enter("deleteSavedView"), inner_.deleteSavedView(id);
    }
    std::vector<TrackerGroup> tracker(const TrackerFilter& filter) override {
        // The result is edited before it goes back, so enter() stands alone here. Titles are
        // cleared after the filter has run, so `untitledNotes` does not affect which entries come
        // back.
        enter("tracker");
        std::vector<TrackerGroup> groups = inner_.tracker(filter);
        for (TrackerGroup& group : groups)
            for (TrackerEntry& entry : group.entries)
                if (untitledNotes.contains(entry.noteID)) entry.title.reset();
        return groups;
    }
    std::vector<NoteTemplateRecord> templates() override { return enter("templates"), inner_.templates(); }
    NoteTemplateRecord createTemplate(const QString& name, const QString& body) override {
        return enter("createTemplate"), inner_.createTemplate(name, body);
    }
    NoteTemplateRecord renameTemplate(const QUuid& id, const QString& name) override {
        return enter("renameTemplate"), inner_.renameTemplate(id, name);
    }
    NoteTemplateRecord updateTemplate(const QUuid& id, const QString& body) override {
        return enter("updateTemplate"), inner_.updateTemplate(id, body);
    }
    bool deleteTemplate(const QUuid& id) override {
        return enter("deleteTemplate"), inner_.deleteTemplate(id);
    }

    // Board entries of these notes come without a stored title, as rows filed before
    // their email had a label do; the in-memory organiser always stores one.
    QSet<QUuid> untitledNotes;

private:
    // Counts first, so a call that throws still shows in count(). The error is copied because
    // erase() destroys the stored one, and erased before the throw so that it fires once: after
    // failNext("tags"), two calls of tags() give one error, one result and a count of 2.
    void enter(const QString& operation) {
        counts_[operation] += 1;
        if (auto failure = failures_.find(operation); failure != failures_.end()) {
            OrganizerError error = *failure;
            failures_.erase(failure);
            throw error;
        }
    }

    InMemoryOrganizer& inner_;
    QHash<QString, OrganizerError> failures_;
    QHash<QString, int> counts_;
};

// post() only stores the job, so whoever awaits its result stays suspended until a test runs it.
// The job then executes inside runOldest() or runNewest(), on the test's own thread.
class QueuedOrganizerCaller final : public OrganizerCaller {
public:
    explicit QueuedOrganizerCaller(OrganizerServing& store) : store_(store) {}

    void post(Job job) override { jobs_.push_back(std::move(job)); }
    std::size_t waiting() const { return jobs_.size(); }
    // Returns false when nothing is held. The job is popped before it runs because it may lead to
    // another post(), and waiting() should not count the job in progress.
    bool runOldest() {
        if (jobs_.empty()) return false;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        job(store_);
        return true;
    }
    // With A, B and C held this runs C. Popping after the run could drop a job posted meanwhile,
    // since that one would then be at the back.
    bool runNewest() {
        if (jobs_.empty()) return false;
        Job job = std::move(jobs_.back());
        jobs_.pop_back();
        job(store_);
        return true;
    }

private:
    OrganizerServing& store_;
    std::deque<Job> jobs_;
};

// Handling one event may post another, so one pass could leave a resumed coroutine half way. No
// pass waits when nothing is pending.
inline void processEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Both parameters are taken by value so that they live in the coroutine frame while it is
// suspended. If the task throws, the assignment is skipped and `out` stays empty, which run()
// reports as never finished.
template <typename T>
QCoro::Task<void> into(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await task;
}
inline QCoro::Task<void> into(QCoro::Task<void> task, std::shared_ptr<std::optional<bool>> out) {
    co_await task;
    *out = true;
}

// Members build on each other in declaration order: clock, organiser, scripted wrapper, caller.
// Destruction goes the other way, so the references between them stay valid; keep that order when
// adding one.
class OrganizerModelsTest : public ::testing::Test {
protected:
    // Starts a task and keeps it running; its result appears once it finishes.
    template <typename T>
    std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
        auto out = std::make_shared<std::optional<T>>();
        running_.push_back(into(std::move(task), out));
        return out;
    }
    std::shared_ptr<std::optional<bool>> start(QCoro::Task<void> task) {
        auto out = std::make_shared<std::optional<bool>>();
        running_.push_back(into(std::move(task), out));
        return out;
    }

    // Runs held calls, oldest first (or newest first), and events until nothing is left.
    void settle(bool newestFirst = false) {
        // An empty queue alone does not end the loop: the events processed after it may post a new
        // call, so waiting() is checked again. One call runs per round, and the limit turns a
        // model that keeps asking into a test failure instead of a hang.
        for (int i = 0; i < 100'000; ++i) {
            processEvents();
            if (!(newestFirst ? caller->runNewest() : caller->runOldest())) {
                processEvents();
                if (caller->waiting() == 0) return;
            }
        }
        ADD_FAILURE() << "the models never settled";
    }
    // Stops a load part way. Events run before each call because the model may post its next one
    // only after it has received the previous result. A failed ASSERT_TRUE leaves this helper, not
    // the calling test.
    void runCalls(int count) {
        for (int i = 0; i < count; ++i) {
            processEvents();
            ASSERT_TRUE(caller->runOldest()) << "call " << i << " was not made";
        }
        processEvents();
    }
    template <typename T>
    T run(QCoro::Task<T> task) {
        // settle() also drives tasks started earlier. The check is an EXPECT because gtest's
        // ASSERT macros need a void function; T{} is the result when the task did not finish.
        auto out = start(std::move(task));
        settle();
        EXPECT_TRUE(out->has_value()) << "the task never finished";
        return out->value_or(T{});
    }
    void run(QCoro::Task<void> task) {
        auto out = start(std::move(task));
        settle();
        EXPECT_TRUE(out->has_value()) << "the task never finished";
    }

    // One account serves all messages, so the same message ID names the same email in noted() and
    // in addItem().
    static ResolvedIdentity rfc(const QString& messageID) {
        return ResolvedIdentity{MessageIdentity::rfc(QStringLiteral("acct"), messageID), std::nullopt};
    }

    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'750'000'000))};
    InMemoryOrganizer organizer{clock};
    ScriptedOrganizer scripted{organizer};
    std::shared_ptr<QueuedOrganizerCaller> caller = std::make_shared<QueuedOrganizerCaller>(scripted);

private:
    std::vector<QCoro::Task<void>> running_;
};

}  // namespace vantel::test
