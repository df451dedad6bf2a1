// Trackers and stages: create, rename and delete trackers; edit the shown tracker's
// stages; name stages and count the items at one.
#include "Notes/Organizer/OrganizerError.h"
#include "Notes/Organizer/OrganizerNaming.h"
#include "Tracker/InternshipsModelShapes.h"

namespace vantel {

// A missing store or a failure to create the tracker is thrown to the caller. A failing template
// isn't: the tracker exists by then, so its id is returned all the same.
QCoro::Task<QUuid> InternshipsModel::addTracker(QString name, std::optional<StarterTracker> from) {
    if (!store_) throw OrganizerError(OrganizerError::Case::notFound);
    const Alive alive = alive_;
    auto adding = store_->call([name](TrackerServices s) { return s.applications.addTracker(name); });
    const QUuid id = co_await adding;
    if (from) {
        // A template that fails part-way leaves the tracker with what it added.
        try {
            auto stages = store_->call(
                [id, template_ = *from](TrackerServices s) { template_.addStages(id, s.applications); });
            co_await stages;
        } catch (...) {
        }
    }
    if (!*alive) co_return id;
    // The selection and the emails belong to the tracker shown before, so both are cleared along
    // with the switch and ahead of the refresh.
    setTrackerID(id);
    setSelected(std::nullopt);
    setEmails({});
    auto pass = refresh();
    co_await pass;
    co_return id;
}

// Errors from the store pass to the caller; actionFailed stays as it was and no refresh runs then.
QCoro::Task<void> InternshipsModel::renameTracker(QUuid tracker, QString name) {
    if (!store_) co_return;
    const Alive alive = alive_;
    auto renaming =
        store_->call([tracker, name](TrackerServices s) { s.applications.renameTracker(tracker, name); });
    co_await renaming;
    if (!*alive) co_return;
    auto pass = refresh();
    co_await pass;
}

QCoro::Task<void> InternshipsModel::deleteTracker(QUuid tracker) {
    // Only the tracker set as shown has to be left. That happens before the delete, so the model
    // doesn't point at a tracker that is being removed, and the refresh inside noResult starts
    // without it.
    if (trackerID_ == tracker) {
        setTrackerID(std::nullopt);
        setSelected(std::nullopt);
        setEmails({});
    }
    auto deleting = noResult([tracker](TrackerServices s) { s.applications.deleteTracker(tracker); });
    co_await deleting;
}

// Answers none for a missing store, a refused name and a failed call alike. The caller can tell
// them apart by the state left behind: a refusal sets refusal_, a failure raises actionFailed.
// withResult doesn't raise that flag, so the call is written out here.
QCoro::Task<std::optional<StageRef>> InternshipsModel::addStage(QString name) {
    if (!store_) co_return std::nullopt;
    setRefusal(stageNameRefusal(name));
    if (refusal_) co_return std::nullopt;
    const Alive alive = alive_;
    // Read before the wait, so the stage goes to the tracker shown when it was asked for.
    const QUuid target = shownID();
    std::optional<StageRef> added;
    try {
        auto adding =
            store_->call([name, target](TrackerServices s) { return s.applications.addStage(name, target); });
        added = co_await adding;
    } catch (...) {
        added.reset();
    }
    if (!*alive) co_return added;
    if (!added) setActionFailed(true);
    auto pass = refresh();
    co_await pass;
    co_return added;
}

QCoro::Task<void> InternshipsModel::renameStage(StageRef stage, QString name) {
    if (!store_) co_return;
    const std::optional<QString> cleaned = OrganizerNaming::cleanName(name);
    // A name the rules refuse is told why; trying again unchanged could never work.
    setRefusal(stageNameRefusal(name));
    // Nothing is sent to the store for such a name, but the refresh still runs. Otherwise the
    // cleaned form is stored, not the text as typed.
    if (!cleaned) {
        auto pass = refresh();
        co_await pass;
        co_return;
    }
    auto renaming = noResult(
        [stage, cleaned = *cleaned](TrackerServices s) { s.applications.renameStage(stage, cleaned); });
    co_await renaming;
}

QCoro::Task<void> InternshipsModel::moveStage(StageRef stage, int offset) {
    auto moving = noResult([stage, offset](TrackerServices s) { s.applications.moveStage(stage, offset); });
    co_await moving;
}

// The store's answer is a number, and 0 is a success like any other. So the test is whether there
// is an answer at all; a failed call leaves none.
QCoro::Task<bool> InternshipsModel::deleteStage(StageRef stage) {
    auto deleting = withResult([stage](TrackerServices s) { return s.applications.deleteStage(stage); });
    const std::optional<int> moved = co_await deleting;
    co_return moved.has_value();
}

QCoro::Task<void> InternshipsModel::setStageEnds(StageRef stage, bool ends) {
    auto setting = noResult([stage, ends](TrackerServices s) { s.applications.setStageEnds(stage, ends); });
    co_await setting;
}

int InternshipsModel::itemCount(const StageRef& stage) const {
    // While only the first screen is held, the store counted them.
    if (firstScreenCounts_) return firstScreenStages_.value(stage);
    // The two ends come from separate calls, so unfiltered() must hand out the same list each time
    // and not a fresh copy.
    return static_cast<int>(
        std::count_if(unfiltered().begin(), unfiltered().end(),
                      [&](const ApplicationSummary& item) { return item.stage == stage; }));
}

// Tries the most specific name first: the one listed for the shown tracker, then the default name
// of a built-in stage. A stage that is neither listed nor built in has no name to fall back on and
// reads "Stage".
QString InternshipsModel::stageName(const DisplayStage& display) const {
    if (!display.stage) return QStringLiteral("No reply");
    for (const StageInfo& stage : stages_)
        if (stage.ref == *display.stage) return stage.name;
    const ApplicationStage* builtin = display.stage->builtinStage();
    if (!builtin) return QStringLiteral("Stage");
    return defaultStageName(*builtin);
}

}  // namespace vantel
