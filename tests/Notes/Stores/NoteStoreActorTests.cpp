#include "Doubles/InMemoryNoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "StoreTestSupport.h"

#include <QCoroTask>
#include <QFile>

#include <atomic>
#include <future>

namespace vantel::test {
namespace {

using NoteStoreActorTest = StoreTest;

TEST_F(NoteStoreActorTest, RunsCallsInOrderOnItsThreadAndRethrows) {
    NoteStoreActor actor(open());
    const Note saved = await(actor.save("hosted", rfc("A", "m")));
    EXPECT_EQ(await(actor.note(rfc("A", "m"))), saved);
    EXPECT_EQ(await(actor.noteRecord(saved.id))->content, "hosted");
    EXPECT_THROW(await(actor.save(" ", rfc("A", "m"))), NoteStoreError);
    EXPECT_TRUE(await(actor.deleteNote(rfc("A", "m"))));
}

// The checks that read the whole file, left for later, run beside the calls: a sound
// file serves as ever; a damaged one opens, and once they have found it damaged every
// call fails as the open would have.
TEST_F(NoteStoreActorTest, ChecksLeftForLaterFailEveryCallOfADamagedFile) {
    NoteStore::Options later = options();
    later.verifyLater = true;
    {
        NoteStoreActor actor(std::make_unique<NoteStore>(path, later));
        for (int i = 0; i < 200; ++i)
            await(actor.save(QString(500, 'a') + QString::number(i), rfc("A", QString::number(i))));
        EXPECT_EQ(await(actor.note(rfc("A", "7")))->content, QString(500, 'a') + "7");
        EXPECT_TRUE(actor.fileChecked().get());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 4096 * 4);  // note pages, past the schema
    file.write(QByteArray(4096 * 4, '\xff'));
    file.close();
    NoteStoreActor actor(std::make_unique<NoteStore>(path, later));
    EXPECT_FALSE(actor.fileChecked().get());
    EXPECT_EQ(errorOf([&] { await(actor.note(rfc("A", "7"))); }), NoteStoreError::corrupt());
    EXPECT_EQ(errorOf([&] { await(actor.save("new", rfc("A", "new"))); }), NoteStoreError::corrupt());
}

// The first note does not wait for the checks: here they are held at their start until
// the note has come, and the Message-ID repair still lands after.
TEST_F(NoteStoreActorTest, FirstNoteComesWhileTheChecksStillRun) {
    {
        auto store = open();
        store->save("first", rfc("A", "kept"));
        store->save("second", rfc("A", "to-mend"));
    }
    const QString decomposed = QStringLiteral("cafe\u0301@example.com");
    raw()->run(QStringLiteral("UPDATE email_references SET message_id = ? WHERE message_id = 'to-mend'"),
               {decomposed});

    std::promise<void> noteCame, checksReached;
    std::shared_future<void> came = noteCame.get_future().share();
    NoteStore::Options later = options();
    later.verifyLater = true;
    std::atomic<bool> noteFirst = false;
    later.laterChecksHook = [&checksReached, &noteFirst, came] {
        checksReached.set_value();
        // Bounded, so that checks standing in front of the note fail here instead of hanging.
        noteFirst = came.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    auto reached = checksReached.get_future();
    NoteStoreActor actor(std::make_unique<NoteStore>(path, later));
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(await(actor.note(rfc("A", "kept")))->content, "first");
    noteCame.set_value();
    EXPECT_TRUE(actor.fileChecked().get());
    EXPECT_TRUE(noteFirst);
    EXPECT_EQ(count(QStringLiteral("email_references WHERE message_id = ?"),
                    {QStringLiteral("caf\u00e9@example.com")}),
              1);
}

// A quit stops the checks before the others that wait on them go: they then read the file
// as unchecked at once, and the store's calls still serve.
TEST_F(NoteStoreActorTest, StoppedChecksReleaseWhoWaitsForThem) {
    open()->save("first", rfc("A", "kept"));
    std::promise<void> checksReached, released;
    std::shared_future<void> release = released.get_future().share();
    NoteStore::Options later = options();
    later.verifyLater = true;
    later.laterChecksHook = [&checksReached, release] {
        checksReached.set_value();
        release.wait_for(std::chrono::seconds(30));
    };
    auto reached = checksReached.get_future();
    NoteStoreActor actor(std::make_unique<NoteStore>(path, later));
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    actor.stopChecks();
    released.set_value();
    ASSERT_EQ(actor.fileChecked().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(actor.fileChecked().get());
    EXPECT_EQ(await(actor.note(rfc("A", "kept")))->content, "first");
}

TEST(NoteStoreInMemory, KeepsTheStoreRules) {
    ManualClock clock;
    InMemoryNoteStore store(clock);
    const auto email = rfc("A", "m");
    EXPECT_EQ(await(store.note(email)), std::nullopt);
    EXPECT_EQ(await(store.save("one", email)).content, "one");
    EXPECT_EQ(await(store.note(email))->content, "one");
    clock.advance(std::chrono::milliseconds(1000));
    await(store.save("two", email));
    await(store.save("three", email));
    const auto versions = await(store.versions(email));
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].content, "one");
    EXPECT_THROW(await(store.save("\n", email)), NoteStoreError);
    const auto attachment = await(store.addAttachment("a/b.txt", "", "x", email));
    EXPECT_EQ(attachment.name, "b.txt");
    EXPECT_EQ(attachment.type, "public.data");
    EXPECT_TRUE(await(store.deleteNote(email)));
    EXPECT_EQ(await(store.attachments(email)).size(), 1u);
    store.failNext = NoteStoreError::notFound();
    EXPECT_THROW(await(store.note(email)), NoteStoreError);
    EXPECT_EQ(await(store.note(email)), std::nullopt);
}

}  // namespace
}  // namespace vantel::test
