// The write actions: one store call, actionFailed on failure, then one reload; and where
// each action departs from that.
#include "HomeFixture.h"

#include "Doubles/InMemoryDefaults.h"

#include <QSignalSpy>

namespace vantel::test {
namespace {

// Adds a count of finished reload passes to the home fixture, plus short readers for names. Names
// read through model show what the window lists, while organizer is the store; the two differ
// while a delete can still be undone.
class ActionTest : public HomeTest {
protected:
    ActionTest() { watch(); }
    // The spy is tied to the model object it was created with, so a test that calls make and wants
    // to count reloads afterwards has to call this again.
    void watch() { reloads = std::make_unique<QSignalSpy>(model.get(), &HomeModel::passEnded); }
    // Reading the count also resets it, so each call answers for the time since the last one.
    // Tests call it without using the result to drop the passes caused by their setup.
    int reloaded() {
        const int count = int(reloads->count());
        reloads->clear();
        return count;
    }
    QStringList listNames() const {
        QStringList names;
        for (const ChainRecord& list : model->collections()) names << list.name;
        return names;
    }
    QStringList tagNames() const {
        QStringList names;
        for (const TagRecord& tag : model->tags()) names << tag.name;
        return names;
    }
    // Reads the email fresh from the store, so its tags and other fields are current. It takes the
    // first email of the company, which is the wanted one just where that email comes first.
    ThreadItem loaded(const QString& messageID) { return organizer.threadItems(threadOf(messageID)).at(0); }
    QString threadName(const QString& messageID) {
        return organizer.thread(MessageIdentity::rfc("acct", messageID))->summary.name;
    }

    std::unique_ptr<QSignalSpy> reloads;
};

TEST_F(ActionTest, WithoutTheirServiceActionsDoNothing) {
    file("a@x", "Acme");
    const ThreadItem email = loaded("a@x");
    // Only the organizer in the first place is passed; the other five services are null. The email
    // was filed and loaded beforehand because the actions below need a real row to work on.
    make(HomeServices{&organizer, nullptr, nullptr, nullptr, nullptr, nullptr});
    watch();
    run(model->showThread(threadOf("a@x")));
    reloaded();
    // The baseline is taken after showThread, whose own store calls would otherwise be counted
    // against the actions.
    const int calls = caller->ran();
    run(model->add(email, QUuid::createUuid()));
    run(model->removeFromCollection(email.id, QUuid::createUuid()));
    run(model->setTag(QUuid::createUuid(), {email.id}, true));
    run(model->toggle(QUuid::createUuid(), email));
    run(model->setColor(std::nullopt, QUuid::createUuid()));
    run(model->clearRecentlyViewed());
    run(model->tick(SenderTask{}));
    InMemoryDefaults defaults;
    run(model->addPremadeTagsIfNeeded(defaults));
    std::optional<ChainRecord> list;
    // Actions with an answer are awaited in a small coroutine that writes it into a local. The
    // lambda lives until the whole run call is over, so the references it captured stay valid
    // while the coroutine runs.
    run([&]() -> QCoro::Task<void> { list = co_await model->createCollection("Later", std::nullopt); }());
    std::optional<TagRecord> tag;
    run([&]() -> QCoro::Task<void> { tag = co_await model->createTag("Hot", std::nullopt); }());
    // Both start as true so that the false expected below must come from the actions.
    bool saved = true, renamed = true;
    run([&]() -> QCoro::Task<void> { saved = co_await model->saveCompanyNote("Hi"); }());
    run([&]() -> QCoro::Task<void> { renamed = co_await model->renameTag(QUuid::createUuid(), "X"); }());
    std::unique_ptr<PersonProfileModel> profile;
    run([&]() -> QCoro::Task<void> { profile = co_await model->profile(email); }());
    std::optional<QString> exported;
    run([&]() -> QCoro::Task<void> { exported = co_await model->exportThreadMarkdown(QTimeZone("UTC")); }());
    EXPECT_EQ(caller->ran(), calls);
    EXPECT_EQ(reloaded(), 0);
    EXPECT_FALSE(model->actionFailed());
    EXPECT_FALSE(list || tag || saved || renamed || profile || exported);
    // The key stays unset when the service is missing, so a later start that has it can still add
    // the tags.
    EXPECT_FALSE(defaults.boolean(HomeModel::premadeTagsKey));
}

TEST_F(ActionTest, CompanyChanges) {
    file("a@x", "Acme");
    file("b@x", "Acme");
    file("c@y", "Beta");
    const QUuid acme = threadOf("a@x"), beta = threadOf("c@y");
    run(model->showThread(acme));
    reloaded();

    // Into itself: nothing written, still reloaded.
    int calls = caller->ran();
    // Measures how many store calls a plain reload costs. The merge of a company into itself must
    // cost exactly the same, which shows that it wrote nothing.
    run(model->refresh());
    const int oneRefresh = caller->ran() - calls;
    reloaded();
    calls = caller->ran();
    run(model->merge(acme, acme));
    EXPECT_EQ(reloaded(), 1);
    EXPECT_EQ(caller->ran() - calls, oneRefresh);
    EXPECT_FALSE(model->actionFailed());

    // Names are cleaned; unusable ones fail and change nothing.
    run(model->rename(acme, "  Acme \t  Corp  "));
    // Spaces at both ends go, and the run of spaces and a tab in the middle becomes a single
    // space.
    EXPECT_EQ(threadName("a@x"), "Acme Corp");
    // The three refused names are a blank one, one with a control character and one of 81
    // characters. The limit is inclusive, since 80 characters pass further down.
    for (const QString& bad : {QString("   "), QString("A\u0007B"), QString(81, QChar('n'))}) {
        // The flag is cleared in each round, or the first refusal would make the later checks pass
        // by itself.
        model->setActionFailed(false);
        run(model->rename(acme, bad));
        EXPECT_TRUE(model->actionFailed());
        EXPECT_EQ(threadName("a@x"), "Acme Corp");
    }
    model->setActionFailed(false);
    run(model->rename(acme, QString(80, QChar('n'))));
    EXPECT_FALSE(model->actionFailed());

    // Splitting off no emails leaves no company and reports nothing.
    const auto before = model->threads().size();
    run(model->split({}, "Nothing"));
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(model->threads().size(), before);
    // The split takes b@x out of the selected company into a new one, while the selection stays on
    // the old company.
    run(model->split({idOf("b@x")}, "Acme Labs"));
    EXPECT_EQ(threadName("b@x"), "Acme Labs");
    EXPECT_EQ(model->selectedThread(), acme) << "a split opens nothing";

    // Moving to a company that is gone fails.
    run(model->move({idOf("a@x")}, QUuid::createUuid()));
    EXPECT_TRUE(model->actionFailed());
    model->setActionFailed(false);

    // Merging the selected company (no summary) away clears the selection.
    run(model->merge(acme, beta));
    EXPECT_FALSE(model->actionFailed());
    // The first argument is the company that disappears and the second the one that stays. The
    // selection pointed at the first, so it is cleared together with its emails, and a@x now
    // answers to Beta.
    EXPECT_EQ(model->selectedThread(), std::nullopt);
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(threadName("a@x"), "Beta");
}

TEST_F(ActionTest, TheCompanySummaryKeepsTheListsOnAFailedSave) {
    file("a@x", "Acme");
    run(model->showThread(threadOf("a@x")));
    bool saved = false;
    // The text is trimmed at both ends before it is stored, including the line break.
    run([&]() -> QCoro::Task<void> { saved = co_await model->saveCompanyNote("  Good people \n"); }());
    EXPECT_TRUE(saved);
    EXPECT_EQ(model->companyNote(), "Good people");
    reloaded();

    // Arms the store so that its next call fails. Here that is the save itself, so the answer is
    // false, the flag is set and no reload follows, unlike the failed changes in other tests.
    organizer.failNext(busy());
    run([&]() -> QCoro::Task<void> { saved = co_await model->saveCompanyNote("Changed"); }());
    EXPECT_FALSE(saved);
    EXPECT_TRUE(model->actionFailed());
    EXPECT_EQ(reloaded(), 0);

    // The text is blank after trimming, which removes the note. That counts as a successful save,
    // so the answer is true.
    run([&]() -> QCoro::Task<void> { saved = co_await model->saveCompanyNote(" \n "); }());
    EXPECT_TRUE(saved);
    EXPECT_EQ(model->companyNote(), std::nullopt) << "an empty summary deletes it";

    // Forgetting opened emails never shows a notice.
    model->setActionFailed(false);
    organizer.failNext(busy());
    run(model->clearRecentlyViewed());
    EXPECT_FALSE(model->actionFailed());
    // One reload comes from the save that deleted the note and one from clearRecentlyViewed, which
    // reloads even though its store call failed. The failed save before them added none, and the
    // count was reset there.
    EXPECT_EQ(reloaded(), 2);
}

TEST_F(ActionTest, TheExportAnswersNoneWhenTheNotesCannotBeRead) {
    file("a@x", "Acme");
    run(model->showThread(threadOf("a@x")));
    std::optional<QString> text;
    run([&]() -> QCoro::Task<void> { text = co_await model->exportThreadMarkdown(QTimeZone("UTC")); }());
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains("Acme"));
    EXPECT_TRUE(text->contains("About a@x"));
    // text still holds the first export at this point, so the empty answer below can come only
    // from the second call. A failed export is reported through that answer and leaves the flag
    // alone.
    organizer.failNext(busy());
    run([&]() -> QCoro::Task<void> { text = co_await model->exportThreadMarkdown(QTimeZone("UTC")); }());
    EXPECT_EQ(text, std::nullopt);
    EXPECT_FALSE(model->actionFailed());

    // A profile needs the sender key stored with the email.
    std::unique_ptr<PersonProfileModel> profile;
    run([&]() -> QCoro::Task<void> { profile = co_await model->profile(loaded("a@x")); }());
    // The email as filed here has no such key, so no profile is made and the answer is null.
    EXPECT_EQ(profile, nullptr);
}

TEST_F(ActionTest, ListsAnswerInsteadOfFlagging) {
    file("a@x", "Acme");
    const ThreadItem email = loaded("a@x");
    std::optional<ChainRecord> list;
    // Every call overwrites list, including with nothing on a refusal, so a check below never sees
    // the answer of an earlier call.
    const auto create = [&](QString name, std::optional<ThreadItem> with) {
        run([&]() -> QCoro::Task<void> { list = co_await model->createCollection(name, with); }());
    };
    create("Later", email);
    ASSERT_TRUE(list);
    EXPECT_EQ(organizer.items(list->id).size(), 1u);
    EXPECT_EQ(reloaded(), 1);
    const QUuid later = list->id;

    // Names are compared without regard to case, so LATER clashes with Later. The clash is
    // answered with no list, but the page is still brought up to date; a blank name stops before
    // that.
    create("LATER", std::nullopt);
    EXPECT_EQ(list, std::nullopt);
    EXPECT_EQ(reloaded(), 1) << "a taken name still reloads";
    create("   ", std::nullopt);
    EXPECT_EQ(list, std::nullopt);
    EXPECT_EQ(reloaded(), 0) << "an unusable name reloads nothing";

    ThreadItem fingerprinted = email;
    // An email known by a fingerprint instead of its message id cannot be put into a list.
    // Creating the list and adding the email are separate steps, so the first holds although the
    // second fails.
    fingerprinted.identity = MessageIdentity::fingerprint("acct", "abcd");
    create("Odd", fingerprinted);
    ASSERT_TRUE(list) << "the list was made, so its name is not refused";
    EXPECT_EQ(list->name, "Odd");
    EXPECT_TRUE(organizer.items(list->id).empty()) << "the list stays, empty";
    EXPECT_EQ(listNames(), (QStringList{"Later", "Odd"}));
    EXPECT_TRUE(model->actionFailed()) << "the email that did not go in is a failed change";
    model->setActionFailed(false);

    // The email is already in this list, since it was created with it. Adding it again and
    // removing an unknown one both leave things as asked for, so neither is flagged.
    run(model->add(email, later));
    run(model->removeFromCollection(QUuid::createUuid(), later));
    EXPECT_FALSE(model->actionFailed()) << "twice in, or out of a list it is not in, is no failure";
    run(model->add(fingerprinted, later));
    EXPECT_TRUE(model->actionFailed());

    bool renamed = false;
    // A list may take its own name in other letters, because the check for a taken name must not
    // count the list being renamed.
    run([&]() -> QCoro::Task<void> { renamed = co_await model->renameCollection(later, "later"); }());
    EXPECT_TRUE(renamed);
    EXPECT_EQ(listNames().at(0), "later");
    reloaded();
    run([&]() -> QCoro::Task<void> {
        renamed = co_await model->renameCollection(QUuid::createUuid(), "X");
    }());
    EXPECT_FALSE(renamed);
    EXPECT_EQ(reloaded(), 1);
}

TEST_F(ActionTest, SavedViewsAnswerInsteadOfFlagging) {
    // Created directly in the store so that a list and a saved view can carry the same name; the
    // two kinds are checked separately.
    organizer.createChain("Later", std::nullopt);
    std::optional<SavedViewRecord> view;
    const auto create = [&](QString name, SavedViewDefinition definition) {
        run([&]() -> QCoro::Task<void> { view = co_await model->createView(name, definition); }());
    };
    SavedViewDefinition waiting;
    waiting.statuses = {SavedViewDefinition::StatusFilter::waiting};
    create("Later", waiting);
    ASSERT_TRUE(view) << "a list's name is free for a saved view";
    // A new view goes to the end: the first gets place 0 and the next gets 1.
    EXPECT_EQ(view->sortKey, 0);
    EXPECT_EQ(reloaded(), 1);
    const QUuid later = view->id;
    create("Soon", {});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->sortKey, 1);
    reloaded();

    create("SOON", {});
    EXPECT_EQ(view, std::nullopt);
    EXPECT_EQ(reloaded(), 1) << "a taken name still reloads";
    create(" \t ", {});
    EXPECT_EQ(view, std::nullopt);
    EXPECT_EQ(reloaded(), 0) << "an unusable name reloads nothing";
    SavedViewDefinition tooLong;
    // One more than the limit, so this is the shortest text that is refused. The same definition
    // is used again below to show that updateView refuses it too.
    tooLong.text = QString(SavedViewDefinition::maximumTextScalars + 1, QChar('w'));
    create("Wordy", tooLong);
    EXPECT_EQ(view, std::nullopt);
    EXPECT_EQ(model->savedViews().size(), 2u);

    bool answered = false;
    run([&]() -> QCoro::Task<void> { answered = co_await model->renameView(later, "later"); }());
    EXPECT_TRUE(answered) << "its own name in other letters";
    // The name belongs to the view Soon, so the rename is refused and the view keeps the name from
    // the call before.
    run([&]() -> QCoro::Task<void> { answered = co_await model->renameView(later, "soon"); }());
    EXPECT_FALSE(answered);
    EXPECT_EQ(model->savedViews().at(0).name, "later");

    // A new filter keeps the name, the place and the id, and the open page follows it.
    const QUuid email = file("a@x", "Acme");
    run(model->showView(later));
    // The view asks for waiting emails and the new one has no status, so the page is empty. An
    // empty definition then sets no condition and lets the same email in, without the view being
    // opened again.
    EXPECT_TRUE(model->viewItems().empty());
    run([&]() -> QCoro::Task<void> { answered = co_await model->updateView(later, {}); }());
    EXPECT_TRUE(answered);
    EXPECT_EQ(model->savedViews().at(0).id, later);
    EXPECT_EQ(model->savedViews().at(0).name, "later");
    EXPECT_EQ(model->savedViews().at(0).sortKey, 0);
    ASSERT_EQ(model->viewItems().size(), 1u);
    EXPECT_EQ(model->viewItems().at(0).id, email);
    // An unknown view and a text that is too long are both answered with false, and the stored
    // view stays as it was.
    run([&]() -> QCoro::Task<void> { answered = co_await model->updateView(QUuid::createUuid(), {}); }());
    EXPECT_FALSE(answered);
    run([&]() -> QCoro::Task<void> { answered = co_await model->updateView(later, tooLong); }());
    EXPECT_FALSE(answered);
    EXPECT_FALSE(model->actionFailed()) << "answers, never the flag";

    // Deleting the open view: gone from the page and unselected at once, stored until the window ends.
    run(model->deleteViewUndoably(later));
    EXPECT_EQ(model->savedViews().size(), 1u);
    EXPECT_EQ(model->selectedView(), std::nullopt);
    EXPECT_TRUE(model->viewItems().empty());
    EXPECT_EQ(model->deletes().pending()->message, "Smart list deleted");
    EXPECT_EQ(announcer.texts(), QStringList{"Smart list deleted. Undo is available."});
    // The model lists one view while the store still holds two; this gap is what makes undo
    // possible. The store catches up after 8 seconds.
    EXPECT_EQ(organizer.savedViews().size(), 2u);
    timers.advance(std::chrono::seconds(8));
    // Moving the clock on fires the timer, but the delete it starts runs as a coroutine, so it has
    // to finish before the store is checked.
    settle();
    EXPECT_EQ(organizer.savedViews().size(), 1u);
    EXPECT_FALSE(model->deletes().pending());
}

TEST_F(ActionTest, DeletesWaitEightSecondsAndCanBeUndone) {
    const QUuid later = organizer.createChain("Later", std::nullopt).id;
    const QUuid hot = organizer.createTag("Hot", std::nullopt).id;
    // The list is opened first so that the delete has a selection to clear.
    run(model->showCollection(later));

    run(model->deleteCollectionUndoably(later));
    EXPECT_TRUE(model->collections().empty());
    EXPECT_EQ(model->selectedCollection(), std::nullopt);
    EXPECT_EQ(announcer.texts(), QStringList{"List deleted. Undo is available."});
    timers.advance(std::chrono::seconds(7));
    settle();
    EXPECT_EQ(organizer.chains().size(), 1u) << "still in the store inside the window";
    // Undo comes at 7 seconds, inside the window, and the list returns from the store, which never
    // lost it. Nothing has to be written again.
    run(model->deletes().undo());
    EXPECT_EQ(listNames(), QStringList{"Later"});
    EXPECT_EQ(model->selectedCollection(), std::nullopt) << "undo does not reselect";
    // The clock now stands at 17 seconds, well past the end of the window, so a timer that
    // survived the undo would have deleted the list by now.
    timers.advance(std::chrono::seconds(10));
    settle();
    EXPECT_EQ(organizer.chains().size(), 1u) << "an undone delete never commits";

    // A second delete commits the first before it starts.
    run(model->deleteCollectionUndoably(later));
    run(model->deleteTagUndoably(hot));
    // No time has passed since the list was deleted, so it is the second delete that pushed the
    // first through. One delete can be pending at a time, and the tag is now the one still held in
    // the store.
    EXPECT_TRUE(organizer.chains().empty());
    EXPECT_EQ(model->deletes().pending()->message, "Tag deleted");
    EXPECT_TRUE(model->tags().empty());
    EXPECT_EQ(organizer.tags().size(), 1u);
    run(model->commitPendingDeletes());
    EXPECT_TRUE(organizer.tags().empty()) << "quitting commits";
    EXPECT_FALSE(model->deletes().pending());

    // The window's end commits too; a failing store delete flags it and the tag comes back.
    const QUuid cold = organizer.createTag("Cold", std::nullopt).id;
    run(model->deleteTagUndoably(cold));
    // Armed after the delete was asked for, so the failure hits the store call at the end of the
    // window and not the reload at its start.
    organizer.failNext(busy());
    timers.advance(std::chrono::seconds(8));
    settle();
    EXPECT_TRUE(model->actionFailed());
    // The failed delete left the tag in the store, and it is no longer hidden as pending, so the
    // refresh lists it again.
    run(model->refresh());
    EXPECT_EQ(tagNames(), QStringList{"Cold"});
}

TEST_F(ActionTest, CreatingATagFindsItsNameKeyFirst) {
    file("a@x", "Acme");
    const ThreadItem email = loaded("a@x");
    const QUuid important = organizer.createTag("Important", std::nullopt).id;
    std::optional<TagRecord> tag;
    const auto create = [&](QString name) {
        run([&]() -> QCoro::Task<void> { tag = co_await model->createTag(name, email); }());
    };
    // After trimming and ignoring case this is the existing tag. It is reused under its own
    // spelling and put on the email, so no second tag appears.
    create("  important ");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->id, important);
    EXPECT_EQ(tagNames(), QStringList{"Important"});
    EXPECT_EQ(loaded("a@x").tagIDs, QList<QUuid>{important});

    // An empty name, a blank one, one with a control character and one of 81 characters are
    // refused by answer alone; 80 characters are still accepted.
    for (const QString& bad : {QString(), QString(" \t "), QString("a\u0001b"), QString(81, QChar('t'))}) {
        create(bad);
        EXPECT_EQ(tag, std::nullopt);
    }
    EXPECT_FALSE(model->actionFailed());
    create(QString(80, QChar('t')));
    EXPECT_TRUE(tag);
    // A line break counts as white space and becomes a space, whereas the control character above
    // makes the name unusable.
    create("Line\nbreak");
    EXPECT_EQ(tag->name, "Line break");

    // The name of a tag in its undo window: that delete goes through, a new tag is made.
    run(model->deleteTagUndoably(important));
    create("IMPORTANT");
    ASSERT_TRUE(tag);
    // The old tag was hidden but still stored, so its name would have matched. Reusing it would
    // bring back something the user deleted, hence the pending delete is carried out first and the
    // new tag gets its own id.
    EXPECT_NE(tag->id, important);
    EXPECT_FALSE(model->deletes().pending());
}

TEST_F(ActionTest, TagActionsDepartures) {
    file("a@x", "Acme");
    const QUuid hot = organizer.createTag("Hot", std::nullopt).id;
    organizer.createTag("Cold", std::nullopt);
    // Both tags were made directly in the store, so the model has to load them before the actions
    // run; the reload this causes is then dropped.
    run(model->refresh());
    reloaded();

    bool renamed = true;
    // The name is taken by Cold if case is ignored. The rename answers false and still reloads
    // once, without setting the flag.
    run([&]() -> QCoro::Task<void> { renamed = co_await model->renameTag(hot, "cold"); }());
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(model->actionFailed());
    EXPECT_EQ(reloaded(), 1);
    run([&]() -> QCoro::Task<void> { renamed = co_await model->renameTag(hot, "HOT"); }());
    EXPECT_TRUE(renamed);
    reloaded();

    // One value has five digits after the sign and the other has six digits but no sign. A colour
    // needs both the sign and six digits, as in the accepted one below.
    for (const QString& bad : {QString("#12345"), QString("123456")}) {
        model->setActionFailed(false);
        run(model->setColor(bad, hot));
        EXPECT_TRUE(model->actionFailed());
    }
    EXPECT_EQ(reloaded(), 0) << "a refused colour reloads nothing";
    run(model->setColor(QString("#AABBCC"), hot));
    // No value removes the colour that the line before has set.
    run(model->setColor(std::nullopt, hot));
    EXPECT_EQ(model->tags().at(1).color, std::nullopt);

    // Toggling follows the email as last loaded.
    model->setActionFailed(false);
    // The direction comes from the tags on the email that is passed in, so it is loaded again for
    // each call. Passing the first copy twice would add the tag twice instead of removing it.
    run(model->toggle(hot, loaded("a@x")));
    EXPECT_TRUE(loaded("a@x").tagIDs.contains(hot));
    run(model->toggle(hot, loaded("a@x")));
    EXPECT_FALSE(loaded("a@x").tagIDs.contains(hot));
    reloaded();
    // With no emails there is nothing to tag, yet the action still ends in its usual single
    // reload.
    run(model->setTag(hot, {}, true));
    EXPECT_EQ(reloaded(), 1);
    run(model->setTag(hot, {QUuid::createUuid()}, true));
    EXPECT_TRUE(model->actionFailed()) << "an unknown email";

    // Ticking a to-do: without tickTask nothing; a refused tick flags without a reload.
    model->setActionFailed(false);
    reloaded();
    run(model->tick(SenderTask{}));
    EXPECT_EQ(reloaded(), 0);
    // Stands in for the code that completes a to-do and answers false, which means the tick was
    // refused.
    model->tickTask = [](SenderTask) -> QCoro::Task<bool> { co_return false; };
    run(model->tick(SenderTask{}));
    EXPECT_TRUE(model->actionFailed());
    EXPECT_EQ(reloaded(), 0);
}

TEST_F(ActionTest, PremadeTagsAreAddedOnce) {
    organizer.createTag("follow up", std::nullopt);
    InMemoryDefaults defaults;
    // The first try fails in the store. The key must stay unset then, so that the next call can
    // try again, and the user sees no notice for something they did not ask for.
    organizer.failNext(busy());
    run(model->addPremadeTagsIfNeeded(defaults));
    EXPECT_FALSE(defaults.boolean(HomeModel::premadeTagsKey));
    EXPECT_FALSE(model->actionFailed());

    run(model->addPremadeTagsIfNeeded(defaults));
    EXPECT_TRUE(defaults.boolean(HomeModel::premadeTagsKey));
    EXPECT_FALSE(model->failed());
    // The tag that was there before keeps its spelling and gets no twin, so three tags are added
    // and not four.
    EXPECT_EQ(tagNames(), (QStringList{"follow up", "Important", "Personal", "Referral"}));
    // Takes one of the four away directly in the store. The key is set by now, so the next call
    // does not bring it back and three remain.
    organizer.deleteTag(model->tags().at(1).id);
    run(model->addPremadeTagsIfNeeded(defaults));
    EXPECT_EQ(organizer.tags().size(), 3u) << "a second start adds nothing";
}

}  // namespace
}  // namespace vantel::test

namespace vantel::test {
namespace {

TEST_F(ActionTest, FollowUpsPassTheEmailAsLastLoaded) {
    ThreadItem email;
    email.id = QUuid::createUuid();
    email.dueOn = "2026-03-02";
    int remindersChanged = 0;
    model->onRemindersChanged = [&] { ++remindersChanged; };
    using Status = ListedFollowUps::Status;

    // Status and due day are written in one call, so the half that is not changed is taken from
    // the email passed in. Clearing the status drops the due day as well, while setting waiting
    // keeps 2026-03-02.
    run(model->setStatus(std::nullopt, email));
    run(model->setStatus(TrackerStatus::waiting, email));
    email.dueOn.reset();
    // The email has no status at this point, so the due-day change is written with open. Once it
    // is waiting, the next call keeps that status.
    run(model->setDue(std::nullopt, email));
    email.status = TrackerStatus::waiting;
    run(model->setDue(QString("2026-03-03"), email));
    EXPECT_EQ(followUps.statuses, (std::vector<Status>{{std::nullopt, std::nullopt, email.id},
                                                       {TrackerStatus::waiting, "2026-03-02", email.id},
                                                       {TrackerStatus::open, std::nullopt, email.id},
                                                       {TrackerStatus::waiting, "2026-03-03", email.id}}));
    EXPECT_EQ(reloaded(), 4);

    email.pinned = true;
    run(model->togglePin(email));
    // The email is pinned as loaded, so toggling writes false. As with tags, the direction comes
    // from the email passed in and not from the store.
    EXPECT_EQ(followUps.pins.back(), std::make_pair(false, email.id));
    reloaded();

    // A time the store refuses flags the change and still reloads and re-plans reminders.
    for (const FollowUpTime refused : {followUpTimeFromSeconds(-1), followUpTimeFromSeconds(253402300800)}) {
        model->setActionFailed(false);
        run(model->remind(email, refused));
        EXPECT_TRUE(model->actionFailed());
        EXPECT_EQ(reloaded(), 1);
    }
    EXPECT_TRUE(followUps.reminders.empty());
    // One for each refused reminder. The status, due-day and pin changes above did not raise the
    // count, so reminder delivery hears of reminder changes alone.
    EXPECT_EQ(remindersChanged, 2);
    run(model->clearReminder(email));
    // Clearing is written as a reminder without a time for the same email, and delivery is told so
    // that it can drop the old one.
    EXPECT_EQ(followUps.reminders.back().first, std::nullopt);
    EXPECT_EQ(remindersChanged, 3);

    // Without the service nothing is written, yet reminder delivery still hears of it.
    make(HomeServices{&organizer, &organizer, &organizer, nullptr, nullptr, &organizer});
    // The callback was set on the model that make has just replaced, so the new one needs it
    // again.
    model->onRemindersChanged = [&] { ++remindersChanged; };
    const int calls = caller->ran();
    run(model->setStatus(TrackerStatus::open, email));
    run(model->togglePin(email));
    run(model->remind(email, clock.now()));
    EXPECT_EQ(caller->ran(), calls);
    // Of the three calls only remind adds to the count, from 3 to 4; setStatus and togglePin do
    // nothing at all without the service.
    EXPECT_EQ(remindersChanged, 4);
    EXPECT_FALSE(model->actionFailed());
}

// Gives the time type that the follow-up service records, so the expected values compare directly
// with what was written.
FollowUpTime utc(const char* text) {
    return followUpTimeOf(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

TEST_F(ActionTest, QuickRemindersAreNineOClockOfACalendarDayInTheUsersZone) {
    const QTimeZone berlin("Europe/Berlin");
    ThreadItem email;
    email.id = QUuid::createUuid();
    email.dueOn = "2026-03-01";
    int remindersChanged = 0;
    model->onRemindersChanged = [&] { ++remindersChanged; };
    using Choice = FollowUpQuickChoice;
    struct Case {
        const char* name;
        Choice choice;
        const char* now;
        const char* remindAt;
    };
    // Nine o'clock in Berlin is 07:00 UTC in summer and 08:00 in winter. The first two cases are
    // two minutes apart on either side of 5 May and differ in local day: 23:59 on the 5th and
    // 00:01 on that same day's start both lead to the 6th. Adding 24 hours to now would miss nine
    // o'clock.
    const Case cases[] = {
        {"tomorrow at 23:59", Choice::tomorrow(), "2026-05-05T21:59:00Z", "2026-05-06T07:00:00Z"},
        {"tomorrow at 00:01", Choice::tomorrow(), "2026-05-04T22:01:00Z", "2026-05-06T07:00:00Z"},
        {"next week on a Monday is the Monday after", Choice::nextWeek(), "2026-05-04T08:00:00Z",
         "2026-05-11T07:00:00Z"},
        {"next week on a Sunday is the next day", Choice::nextWeek(), "2026-05-10T20:00:00Z",
         "2026-05-11T07:00:00Z"},
        {"over the spring change", Choice::inThreeDays(), "2026-03-27T12:00:00Z", "2026-03-30T07:00:00Z"},
        {"next week across the autumn change", Choice::nextWeek(), "2026-10-22T12:00:00Z",
         "2026-10-26T08:00:00Z"},
        {"a day chosen in the evening is that day's nine, passed or not",
         Choice::onDay(dateTimeOf(utc("2026-05-04T19:00:00Z"))), "2026-05-04T20:00:00Z",
         "2026-05-04T07:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the size check below proves that one choice writes exactly one
        // reminder.
        followUps.reminders.clear();
        run(model->remind(email, c.choice, Clock::WallTime(utc(c.now)), berlin));
        ASSERT_EQ(followUps.reminders.size(), 1u);
        EXPECT_EQ(followUps.reminders.back().first, utc(c.remindAt));
        EXPECT_EQ(followUps.reminders.back().second, email.id);
    }
    // Told and reloaded once per case, including the last one, whose nine o'clock had already
    // passed when it was chosen. That reminder is written like the others.
    EXPECT_EQ(remindersChanged, int(std::size(cases)));
    EXPECT_EQ(reloaded(), int(std::size(cases)));
    EXPECT_TRUE(followUps.statuses.empty()) << "a quick reminder leaves the due day alone";

    // 09:00 of a day the store can't hold: flagged, with no write, no reload and no re-plan.
    followUps.reminders.clear();
    // Noon UTC is still the same calendar day in Berlin, so the day asked for is clear. Unlike a
    // refused time passed in directly, which still reloads and tells delivery, this choice is
    // turned down before either happens.
    const Choice beyond = Choice::onDay(QDateTime(QDate(10000, 1, 3), QTime(12, 0), Qt::UTC));
    run(model->remind(email, beyond, clock.now(), berlin));
    EXPECT_TRUE(model->actionFailed());
    EXPECT_TRUE(followUps.reminders.empty());
    EXPECT_EQ(reloaded(), 0);
    // The count is still the one from the table, so delivery was not told about the refused day.
    EXPECT_EQ(remindersChanged, int(std::size(cases)));
}

}  // namespace
}  // namespace vantel::test
