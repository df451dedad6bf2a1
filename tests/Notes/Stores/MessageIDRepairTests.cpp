/*
 * Reopens note files that hold Message-IDs in a non-canonical Unicode form and checks what the
 * open makes of them. A typical test fills a store in an inner scope, changes rows by raw SQL,
 * lets the store close, and then opens the file again, which is when the repair runs. An id with
 * no canonical twin under its account is rewritten in place and leaves no safety copy. An id that
 * has a twin is merged into it, and the file is copied to the backup folder first. The later tests
 * cover a copy that can't be made, a repair that fails midway, and the naming and pruning of
 * copies.
 */
#include "Notes/Database/SafetyCopies.h"
#include "Notes/Stores/MessageIDRepair.h"
#include "StoreTestSupport.h"
#include "Support/Text.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace vantel::test {
namespace {

// Both strings show the same text: here é is the single code point U+00E9, below it is e followed
// by the combining U+0301. They differ as stored text but share one canonical form.
const QString canonical = QString::fromUtf8("caf\u00e9@x");
const QString decomposed = QString::fromUtf8("cafe\u0301@x");

class MessageIDRepairTest : public StoreTest {
protected:
    QString backups() { return folder.file("Notes/Backups"); }
    QStringList copies() { return QDir(backups()).entryList({"pre-identity-repair-*.sqlite"}, QDir::Files); }

    // Looks the row up by the id exactly as stored, so the canonical and decomposed spellings are
    // told apart. A null account stands for an unscoped reference, and the result is an empty
    // string when no row matches.
    QString referenceOf(const QString& account, const QString& messageID) {
        // IS also matches when both sides are NULL; with = an unscoped reference would never be
        // found.
        const auto ids =
            raw()->query("SELECT id FROM email_references WHERE account_key IS ? AND message_id = ?",
                         {account.isNull() ? SQLValue() : SQLValue(account), messageID},
                         [](const SQLiteDatabase::Row& row) { return *row.text(0); });
        return ids.empty() ? QString() : ids.front();
    }
    // Saves a note under a stand-in id, then gives it `stored` as it would have been written long ago.
    QString saveStoredAs(NoteStore& store, const QString& account, const QString& stored,
                         const QString& text) {
        // A fresh plain id for each call makes the save create its own reference, which the UPDATE
        // below can then rename without touching another note.
        const QString standIn = "stand-in-" + QString::number(++standIns_);
        store.save(text, account.isNull()
                             ? ResolvedIdentity{MessageIdentity::unscopedRFC(standIn), std::nullopt}
                             : rfc(account, standIn));
        const QString id = referenceOf(account, standIn);
        raw()->run("UPDATE email_references SET message_id = ? WHERE id = ?", {stored, id});
        return id;
    }
    // The list string serves as id, name and key at once, so a test can refer to a list by one
    // short word.
    void addToList(const QString& referenceID, const QString& list) {
        auto db = raw();
        // OR IGNORE lets two references join the same list: the second call finds the chain
        // already there and adds only its item.
        db->run(
            "INSERT OR IGNORE INTO chains (id, name, name_key, created_at, updated_at) VALUES (?, ?, ?, 0, "
            "0)",
            {list, list, list});
        db->run(
            "INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES (?, ?, 0, 0)",
            {list, referenceID});
    }

private:
    // Counts up within one test; googletest builds a new fixture for each test, so it starts again
    // at 0.
    int standIns_ = 0;
};

using MessageIDRepair = MessageIDRepairTest;

TEST_F(MessageIDRepair, CanonicalFilesOpenWithoutASafetyCopy) {
    // The returned store is a temporary that goes at the end of the statement, so the file is
    // closed before the second open looks at it.
    open()->save("x", rfc("A", canonical));
    open();
    EXPECT_TRUE(copies().isEmpty());
}

// With no other reference under the canonical id there is nothing to merge, so the same row gets
// the new id and the backup folder stays empty.
TEST_F(MessageIDRepair, RewritesALoneDecomposedMessageIDInPlace) {
    {
        auto store = open();
        saveStoredAs(*store, "A", decomposed, "old note");
    }
    auto store = open();
    EXPECT_EQ(store->note(rfc("A", canonical))->content, "old note");
    EXPECT_EQ(referenceOf("A", canonical).isEmpty(), false);
    EXPECT_TRUE(copies().isEmpty());
}

TEST_F(MessageIDRepair, MergesADecomposedTwinIntoTheCanonicalReference) {
    QString survivor;
    {
        auto store = open();
        store->save("canonical, older", rfc("A", canonical));
        survivor = referenceOf("A", canonical);
        // Makes the twin 60 seconds younger, so that the merge has to choose its text over that of
        // the reference that survives.
        advance(60000);
        const QString twin = saveStoredAs(*store, "A", decomposed, "decomposed, newer");
        // The twin is in L1 and L2, the survivor in L1 only. The merge must give the survivor the
        // union, so two items are expected below and not three.
        addToList(twin, "L1");
        addToList(twin, "L2");
        addToList(survivor, "L1");
        raw()->run(
            "INSERT INTO email_labels (email_reference_id, title, updated_at) VALUES (?, 'Subject', 0)",
            {twin});
    }
    auto store = open();
    EXPECT_EQ(copies().size(), 1);
    EXPECT_EQ(count("email_references"), 1);
    const auto note = store->note(rfc("A", canonical));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->content, "decomposed, newer");
    // The merged note takes the newer text but keeps the earlier creation time, that of the
    // canonical note saved a minute before.
    EXPECT_EQ(note->createdAt, clock.now() - std::chrono::milliseconds(60000));
    EXPECT_EQ(count("chain_items WHERE email_reference_id = ?", {survivor}), 2);
    EXPECT_EQ(count("email_labels WHERE email_reference_id = ?", {survivor}), 1);
    // The copy holds the file as it was before the merge.
    SQLiteDatabase copy(backups() + "/" + copies().front(), true);
    EXPECT_EQ(copy.scalarInt("SELECT COUNT(*) FROM email_references"), 2);
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(backups() + "/" + copies().front()).constData(), &info), 0);
    // st_mode also carries the file type, so the mask leaves just the permission bits: owner only,
    // for the copy here and for its folder below.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(backups()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The repair reads only Message-IDs outside printable ASCII, but a canonical form may be
// ASCII: a Kelvin sign's is the letter K. Its ASCII twin is still found and merged into.
TEST_F(MessageIDRepair, ACanonicalFormInASCIIStillFindsItsASCIITwin) {
    QString survivor;
    {
        auto store = open();
        store->save("ascii, older", rfc("A", "Key@x"));
        survivor = referenceOf("A", "Key@x");
        advance(60000);
        saveStoredAs(*store, "A", QString::fromUtf8("\u212Aey@x"), "kelvin, newer");
        // Printable ASCII and a control character are left as they are.
        saveStoredAs(*store, "A", "plain@x", "plain");
        saveStoredAs(*store, "A", QString::fromUtf8("tab\tid@x"), "tab");
    }
    auto store = open();
    EXPECT_EQ(copies().size(), 1);
    // Four references went in: Key@x, its Kelvin twin, plain@x and the one with a tab. Only the
    // first two become one, which leaves three.
    EXPECT_EQ(count("email_references"), 3);
    EXPECT_EQ(store->note(rfc("A", "Key@x"))->content, "kelvin, newer");
    EXPECT_EQ(referenceOf("A", "Key@x"), survivor);
    EXPECT_EQ(store->note(rfc("A", "plain@x"))->content, "plain");
    EXPECT_FALSE(referenceOf("A", QString::fromUtf8("tab\tid@x")).isEmpty());
}

// Both twins have a history; whichever text loses the merge becomes a version, and a
// second open changes nothing more.
TEST_F(MessageIDRepair, MergedTwinsKeepEveryTextAsHistory) {
    // Each case is one order of saves. With targetSavedLast the canonical note gets a third text
    // after the twin's last one, so the canonical side wins the merge.
    struct Case {
        const char* name;
        bool targetSavedLast;
        QString note;
        QStringList versions;  // newest first
    };
    // In the second case canonical 2 comes ahead of twin 2 although it was saved earlier: it was
    // replaced only when canonical 3 arrived, after twin 2 had been written.
    const std::vector<Case> cases{
        {"the twin is newer", false, "twin 2", {"twin 1", "canonical 2", "canonical 1"}},
        {"the canonical note is newer",
         true,
         "canonical 3",
         {"canonical 2", "twin 2", "twin 1", "canonical 1"}},
    };
    for (const Case& c : cases) {
        // Both cases share one fixture, so the file and the copies of the case before have to go
        // first.
        QFile::remove(path);
        QDir(backups()).removeRecursively();
        {
            auto store = open();
            store->save("canonical 1", rfc("A", canonical));
            // Saves a full interval apart each leave the replaced text behind as a version; closer
            // together, some texts could be missing from the history.
            advance(NoteStore::versionInterval);
            store->save("canonical 2", rfc("A", canonical));
            advance(NoteStore::versionInterval);
            // The twin keeps a plain id while it is still being saved to, so that twin 2 lands on
            // the same reference. It gets its decomposed id only after that.
            const QString twin = saveStoredAs(*store, "A", "stand-in", "twin 1");
            advance(NoteStore::versionInterval);
            store->save("twin 2", rfc("A", "stand-in"));
            raw()->run("UPDATE email_references SET message_id = ? WHERE id = ?", {decomposed, twin});
            if (c.targetSavedLast) {
                advance(NoteStore::versionInterval);
                store->save("canonical 3", rfc("A", canonical));
            }
        }
        QStringList texts;
        // Outlives the store of the first reopen, so that the history can be compared with what
        // the next open finds. A merge that ran twice would show up there as extra versions.
        std::vector<NoteVersion> afterFirst;
        {
            auto store = open();
            ASSERT_EQ(count("email_references"), 1) << c.name;
            EXPECT_EQ(store->note(rfc("A", canonical))->content, c.note) << c.name;
            afterFirst = store->versions(rfc("A", canonical));
            for (const NoteVersion& version : afterFirst) texts << version.content;
            EXPECT_EQ(texts, c.versions) << c.name;
        }
        auto store = open();
        EXPECT_EQ(store->versions(rfc("A", canonical)), afterFirst) << c.name;
        EXPECT_EQ(store->note(rfc("A", canonical))->content, c.note) << c.name;
    }
}

// The twin is newer by a second, but its text equals the canonical one, so the merge has no losing
// text to keep.
TEST_F(MessageIDRepair, TwinsWithTheSameTextAddNoVersion) {
    {
        auto store = open();
        store->save("same", rfc("A", canonical));
        advance(1000);
        saveStoredAs(*store, "A", decomposed, "same");
    }
    auto store = open();
    EXPECT_EQ(count("email_references"), 1);
    EXPECT_TRUE(store->versions(rfc("A", canonical)).empty());
}

// The two references end up with the same Message-ID but different account keys, none and A. That
// is no collision: the scoped id is rewritten in place and no copy is made.
TEST_F(MessageIDRepair, DifferentAccountKeysDoNotCollide) {
    {
        auto store = open();
        store->save("unscoped", {MessageIdentity::unscopedRFC(canonical), std::nullopt});
        saveStoredAs(*store, "A", decomposed, "scoped");
    }
    auto store = open();
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_EQ(store->note(rfc("A", canonical))->content, "scoped");
    EXPECT_EQ(store->note({MessageIdentity::unscopedRFC(canonical), std::nullopt})->content, "unscoped");
}

// Neither stored id is canonical, so the merge has no ready target. The variants hold the same two
// combining marks in opposite order, and normalizing puts them into one order.
TEST_F(MessageIDRepair, OfTwoDecomposedVariantsTheNewerSurvives) {
    const QString first = QString::fromUtf8("a\u0323\u0307@x");
    const QString second = QString::fromUtf8("a\u0307\u0323@x");
    ASSERT_EQ(Text::nfc(first), Text::nfc(second));
    {
        auto store = open();
        saveStoredAs(*store, "A", first, "older");
        advance(1000);
        saveStoredAs(*store, "A", second, "newer");
    }
    auto store = open();
    EXPECT_EQ(count("email_references"), 1);
    EXPECT_EQ(store->note(rfc("A", Text::nfc(first)))->content, "newer");
}

// Account A has a collision and account B a lone decomposed id. Without a copy the merge is
// skipped and both of A's references stay, while B's id is still rewritten.
TEST_F(MessageIDRepair, WithoutASafetyCopyCollisionsStayAndTheStoreOpens) {
    {
        auto store = open();
        store->save("canonical", rfc("A", canonical));
        saveStoredAs(*store, "A", decomposed, "twin");
        saveStoredAs(*store, "B", decomposed, "alone");
    }
    // A plain file stands where the backup folder's parent would have to be, so creating the
    // folder fails whatever the user's permissions are.
    QFile blocker(folder.file("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    NoteStore::Options blocked = options();
    blocked.backupDirectory = folder.file("blocker/Backups");
    NoteStore store(path, blocked);
    EXPECT_EQ(count("email_references"), 3);
    EXPECT_EQ(store.note(rfc("B", canonical))->content, "alone");
    EXPECT_EQ(store.note(rfc("A", canonical))->content, "canonical");
    EXPECT_FALSE(referenceOf("A", decomposed).isEmpty());
}

// Only the twin belongs to the thread. Its item has to move to the surviving reference, or the
// membership would be lost with the twin.
TEST_F(MessageIDRepair, ACollisionWithCompanyThreadItemsIsMergedNotLockedOut) {
    QString survivor;
    {
        auto store = open();
        store->save("canonical", rfc("A", canonical));
        survivor = referenceOf("A", canonical);
        const QString twin = saveStoredAs(*store, "A", decomposed, "twin");
        auto db = raw();
        db->run("INSERT INTO threads (id, name, created_at, updated_at) VALUES ('T', 'Company', 0, 0)");
        db->run(
            "INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) VALUES (?, 'T', "
            "'auto', 0)",
            {twin});
    }
    auto store = open();
    EXPECT_EQ(count("email_references"), 1);
    EXPECT_EQ(count("thread_items WHERE email_reference_id = ?", {survivor}), 1);
    EXPECT_EQ(store->note(rfc("A", canonical))->content, "canonical");  // a tie keeps the target
}

// The hook throws during the repair. By then A has a collision to merge and B an id to rewrite, so
// the test covers both kinds of change.
TEST_F(MessageIDRepair, AFailingHookRollsTheWholeRepairBack) {
    {
        auto store = open();
        store->save("canonical", rfc("A", canonical));
        saveStoredAs(*store, "A", decomposed, "twin");
        saveStoredAs(*store, "B", decomposed, "alone");
    }
    NoteStore::Options failing = options();
    failing.identityRepairHook = [] { throw std::runtime_error("provoked"); };
    EXPECT_THROW(NoteStore(path, failing), std::runtime_error);
    // Both decomposed ids are back, A's and B's: the in-place rewrite is undone together with the
    // merge.
    EXPECT_EQ(count("email_references WHERE message_id = ?", {decomposed}), 2);
    EXPECT_EQ(copies().size(), 1);  // the copy stays for the user
}

TEST_F(MessageIDRepair, ATakenCopyNameGetsACounter) {
    {
        auto store = open();
        store->save("canonical", rfc("A", canonical));
        saveStoredAs(*store, "A", decomposed, "twin");
    }
    QDir().mkpath(backups());
    // Copies are named after the clock's seconds. The manual clock doesn't move before the open
    // below, so the repair arrives at exactly this name and finds it taken.
    const QString seconds = QString::number(
        std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
    QFile taken(backups() + "/pre-identity-repair-" + seconds + ".sqlite");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    open();
    EXPECT_TRUE(QFile::exists(backups() + "/pre-identity-repair-" + seconds + "-2.sqlite"));
}

// Repair after repair, the folder keeps the newest few identity-repair copies.
TEST_F(MessageIDRepair, RepairsKeepOnlyTheNewestCopies) {
    for (int round = 0; round < 7; ++round) {
        {
            auto store = open();
            store->save("canonical", rfc("A", canonical));
            // The round before merged its twin away, so each round needs a new one to give the
            // next open something to repair and copy.
            saveStoredAs(*store, "A", decomposed, "twin " + QString::number(round));
        }
        // Ten seconds a round give every copy a name of its own, without a counter.
        clock.advance(std::chrono::seconds(10));
        open();
        EXPECT_EQ(static_cast<std::size_t>(copies().size()),
                  std::min<std::size_t>(round + 1, SafetyCopies::keptPerKind));
    }
    // The clock last moved just before the final open, so its present time is still the one in the
    // newest copy's name.
    const QString newest =
        "pre-identity-repair-" +
        QString::number(
            std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count()) +
        ".sqlite";
    EXPECT_TRUE(copies().contains(newest));
}

}  // namespace
}  // namespace vantel::test
