#include "Doubles/InMemoryNoteStore.h"
#include "Notes/Stores/NoteStoreActor.h"
#include "StoreTestSupport.h"

#include <QCoroTask>
#include <QFile>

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

// The checks that read the whole file, left for later, run on the worker before any call:
// a sound file serves as ever; a damaged one opens, and then every call fails as the open
// would have.
TEST_F(NoteStoreActorTest, ChecksLeftForLaterFailEveryCallOfADamagedFile) {
    NoteStore::Options later = options();
    later.verifyLater = true;
    {
        NoteStoreActor actor(std::make_unique<NoteStore>(path, later));
        for (int i = 0; i < 200; ++i)
            await(actor.save(QString(500, 'a') + QString::number(i), rfc("A", QString::number(i))));
        EXPECT_EQ(await(actor.note(rfc("A", "7")))->content, QString(500, 'a') + "7");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 4096 * 4);  // note pages, past the schema
    file.write(QByteArray(4096 * 4, '\xff'));
    file.close();
    NoteStoreActor actor(std::make_unique<NoteStore>(path, later));
    EXPECT_EQ(errorOf([&] { await(actor.note(rfc("A", "7"))); }), NoteStoreError::corrupt());
    EXPECT_EQ(errorOf([&] { await(actor.save("new", rfc("A", "new"))); }), NoteStoreError::corrupt());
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
