/*
 * Checks the model that serves both the template library and the snippet library. Each model
 * reaches the same in-memory organizer through its own service interface, by way of a caller that
 * runs jobs immediately. The run helpers drive a coroutine to its end by pumping the event loop,
 * so tests read as plain sequential code. Call counts and change signals show when the store is
 * reached and when a reload stays silent. The starter snippet tests also rely on a stored flag
 * that outlives the snippets themselves.
 */
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryOrganizer.h"
#include "Notes/Extras/TemplatesModel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Runs each job at once, so a task has finished when it returns.
template <typename Services, typename Store>
class DirectCaller final : public ServiceCaller<Services> {
public:
    // Holds the store by reference, so the store must outlive the caller and each model that
    // shares it.
    explicit DirectCaller(Store& store) : store_(store) {}
    void post(typename ServiceCaller<Services>::Job job) override { job(store_); }

private:
    Store& store_;
};

// Moves a task's result into a variable the caller can poll. The variable is held by reference and
// must outlive the coroutine.
template <typename T>
QCoro::Task<void> into(QCoro::Task<T> task, std::optional<T>& out) {
    out = co_await task;
}
// A void task has no result to store, so a flag marks its end.
QCoro::Task<void> finish(QCoro::Task<void> task, bool& done) {
    co_await task;
    done = true;
}

// Pumps events for at most ten rounds, so a task that never ends fails the test and does not hang
// it. On failure it returns a default value, which means T must be default constructible.
template <typename T>
T run(QCoro::Task<T> task) {
    std::optional<T> out;
    // The task is kept in a variable for the whole loop, since it may still be suspended when this
    // line returns.
    auto running = into(std::move(task), out);
    for (int i = 0; i < 10 && !out; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(out.has_value()) << "the task never finished";
    return out.value_or(T{});
}
void run(QCoro::Task<void> task) {
    bool done = false;
    auto running = finish(std::move(task), done);
    for (int i = 0; i < 10 && !done; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(done) << "the task never finished";
}

// The organizer is declared first because both models reach it through references. Sharing one
// organizer also lets a test see that a change to one library stays out of the other.
class TemplatesModelTest : public ::testing::Test {
protected:
    InMemoryOrganizer organizer;
    InMemoryDefaults defaults;
    std::unique_ptr<TemplatesModel> templates = TemplatesModel::templates(
        std::make_shared<DirectCaller<OrganizerServing&, InMemoryOrganizer>>(organizer));
    std::unique_ptr<TemplatesModel> snippets = TemplatesModel::snippets(
        std::make_shared<DirectCaller<SnippetServing&, InMemoryOrganizer>>(organizer));
};

TEST_F(TemplatesModelTest, WithoutAStoreEverythingIsRefusedQuietly) {
    for (const bool isSnippets : {false, true}) {
        auto model = isSnippets ? TemplatesModel::snippets(nullptr) : TemplatesModel::templates(nullptr);
        EXPECT_FALSE(model->isAvailable());
        EXPECT_EQ(model->isSnippets(), isSnippets);
        EXPECT_EQ(run(model->create(QStringLiteral("A"), QStringLiteral("b"))), std::nullopt);
        EXPECT_FALSE(run(model->rename(QUuid::createUuid(), QStringLiteral("A"))));
        EXPECT_FALSE(run(model->update(QUuid::createUuid(), QStringLiteral("b"))));
        run(model->remove(QUuid::createUuid()));
        run(model->refresh());
        run(model->addStarterSnippetsIfNeeded(defaults));
        EXPECT_TRUE(model->records().empty());
    }
    // The flag must stay unset when there was no store, or the starters would be lost once one is
    // available.
    EXPECT_FALSE(defaults.storedBoolean(TemplatesModel::startersAddedKey).has_value());
}

TEST_F(TemplatesModelTest, ChangesReloadTheListAndRefusalsReturnNothing) {
    QSignalSpy changed(templates.get(), &TemplatesModel::recordsChanged);
    const auto made = run(templates->create(QStringLiteral("Standup"), QStringLiteral("- yesterday\n")));
    ASSERT_TRUE(made.has_value());
    // The list already holds the new record, so create reloads before it finishes, and that reload
    // sends the one signal counted below.
    EXPECT_EQ(templates->records(), std::vector<NoteTemplateRecord>{*made});
    EXPECT_EQ(changed.count(), 1);

    // The count is taken here so that the next checks measure only their own calls.
    const int calls = organizer.calls();
    EXPECT_EQ(run(templates->create(QStringLiteral("Blank"), QStringLiteral(" \n"))), std::nullopt);
    // One character over the limit of 100,000, refused by the model itself just like the blank
    // body above.
    EXPECT_FALSE(run(templates->update(made->id, QString(100'001, QLatin1Char('a')))));
    EXPECT_EQ(organizer.calls(), calls) << "refused bodies never reach the store";

    // Names clash without regard to case, and this refusal comes from the store. The two calls are
    // the create and the reload after it; the reloaded list is equal, so no signal follows.
    EXPECT_EQ(run(templates->create(QStringLiteral("STANDUP"), QStringLiteral("b"))), std::nullopt);
    EXPECT_EQ(organizer.calls(), calls + 2) << "a refused create still reloads";
    EXPECT_EQ(changed.count(), 1) << "an equal list notifies no one";

    EXPECT_TRUE(run(templates->rename(made->id, QStringLiteral("Daily"))));
    EXPECT_FALSE(run(templates->rename(QUuid::createUuid(), QStringLiteral("X"))));
    EXPECT_TRUE(run(templates->update(made->id, QStringLiteral("new"))));
    EXPECT_EQ(templates->records().front().name, QStringLiteral("Daily"));
    EXPECT_EQ(templates->records().front().body, QStringLiteral("new"));
    run(templates->remove(made->id));
    EXPECT_TRUE(templates->records().empty());
    EXPECT_TRUE(snippets->records().empty());
}

TEST_F(TemplatesModelTest, RefreshKeepsTheListWhenTheStoreFails) {
    organizer.createTemplate(QStringLiteral("A"), QStringLiteral("b"));
    run(templates->refresh());
    // Makes the next organizer call fail, so the refresh gets an error in place of a list. The
    // model must keep its old record and not show an empty library.
    organizer.failNext(OrganizerError::database(1, "disk"));
    run(templates->refresh());
    EXPECT_EQ(templates->records().size(), 1u);
}

TEST_F(TemplatesModelTest, StarterSnippetsComeOnceAndOnlyToAnEmptyLibrary) {
    ASSERT_EQ(TemplatesModel::starterSnippets().size(), 2u);
    // Pins the length of each starter text in UTF-16 units, so an accidental edit to the wording
    // shows up here.
    EXPECT_EQ(TemplatesModel::starterSnippets()[0].body.size(), 193);
    EXPECT_EQ(TemplatesModel::starterSnippets()[1].body.size(), 221);

    run(templates->addStarterSnippetsIfNeeded(defaults));  // not the snippets instance
    EXPECT_FALSE(defaults.storedBoolean(TemplatesModel::startersAddedKey).has_value());

    run(snippets->addStarterSnippetsIfNeeded(defaults));
    ASSERT_EQ(snippets->records().size(), 2u);
    EXPECT_EQ(snippets->records()[0].name, QStringLiteral("Follow-up after applying"));
    // The sort keys follow the order of the starter list, which fixes the order in which they are
    // shown.
    EXPECT_EQ(snippets->records()[0].sortKey, 0);
    EXPECT_EQ(snippets->records()[1].name, QStringLiteral("Thank you after an interview"));
    EXPECT_EQ(snippets->records()[1].sortKey, 1);
    EXPECT_TRUE(defaults.boolean(TemplatesModel::startersAddedKey));

    // Deleted starters stay deleted on the next launch.
    for (const auto& record : std::vector(snippets->records())) run(snippets->remove(record.id));
    // The library is empty again, as on a first launch, but the stored flag prevents a second
    // round of starters.
    run(snippets->addStarterSnippetsIfNeeded(defaults));
    EXPECT_TRUE(snippets->records().empty());
}

TEST_F(TemplatesModelTest, ExistingSnippetsGetNoStarters) {
    // Created behind the model's back, so its list is still empty at the next call. The decision
    // must rest on what the store holds, not on the loaded list.
    organizer.createSnippet(QStringLiteral("Mine"), QStringLiteral("text"));
    run(snippets->addStarterSnippetsIfNeeded(defaults));
    ASSERT_EQ(snippets->records().size(), 1u);
    // The flag is set although nothing was added, so deleting the user's own snippets later does
    // not bring the starters in.
    EXPECT_TRUE(defaults.boolean(TemplatesModel::startersAddedKey));
}

TEST_F(TemplatesModelTest, CopyPutsTheExactBodyOnTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text comes first, so that copying an unknown id can be seen to leave the clipboard
    // alone.
    clipboard->setText(QStringLiteral("before"));
    const auto made = run(snippets->create(QStringLiteral("Nudge"), QStringLiteral("  Any news?\n")));
    ASSERT_TRUE(made.has_value());
    snippets->copy(QUuid::createUuid(), clipboard);
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
    snippets->copy(made->id, clipboard);
    // Leading spaces and the final line feed survive: nothing is trimmed on create or on copy.
    EXPECT_EQ(clipboard->text(), QStringLiteral("  Any news?\n"));
}

}  // namespace
}  // namespace vantel
