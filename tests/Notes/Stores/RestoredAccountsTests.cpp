/*
 * Checks how references restored under another computer's account keys are matched to the accounts
 * used here. A test writes rows under keys such as K1, declares those keys adoptable, then reads
 * the same message under account A; that read does the adopting. Rows are written before
 * adoptable() is called, because using a key afterwards marks it as a live account and takes it
 * out of the set. The last two cases cover which account keys are reported and what a full
 * deletion leaves.
 */
#include "StoreTestSupport.h"

namespace vantel::test {
namespace {

class RestoredAccounts : public StoreTest {
protected:
    std::unique_ptr<NoteStore> store = open();
    // Each set the store reports through its callback, in order; it stays empty as long as the
    // adoptable set is unchanged.
    std::vector<QSet<QString>> changes;

    void adoptable(const QSet<QString>& keys) {
        store->setAdoptableAccounts(keys, [this](const QSet<QString>& now) { changes.push_back(now); });
    }
    // Returns the account key of the single reference for a message. Any other number of rows
    // comes back as text such as "2 rows", so a failed comparison shows what was found.
    QString accountOf(const QString& messageID) {
        const auto rows = raw()->query("SELECT account_key FROM email_references WHERE message_id = ?", {messageID},
                                       [](const SQLiteDatabase::Row& row) { return row.text(0).value_or("NULL"); });
        return rows.size() == 1 ? rows.front() : QString::number(rows.size()) + " rows";
    }
};

TEST_F(RestoredAccounts, AdoptsTheOneRestoredReference) {
    store->save("restored", rfc("K1", "m"));
    adoptable({"K1"});
    const auto note = store->note(rfc("A", "m"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->content, "restored");
    EXPECT_EQ(note->identity, MessageIdentity::rfc("A", "m"));
    // Adoption rewrites the key of the existing row from K1 to A; it does not copy the row. K1
    // stays adoptable for other messages, so no change is reported.
    EXPECT_EQ(accountOf("m"), "A");
    EXPECT_TRUE(changes.empty());
}

// With two candidates the store cannot tell which one belongs to A, so it returns no note and
// creates no reference for A.
TEST_F(RestoredAccounts, AnAmbiguousMatchAdoptsNothing) {
    store->save("one", rfc("K1", "m"));
    store->save("two", rfc("K2", "m"));
    adoptable({"K1", "K2"});
    EXPECT_EQ(store->note(rfc("A", "m")), std::nullopt);
    EXPECT_EQ(count("email_references WHERE account_key = 'A'"), 0);
}

TEST_F(RestoredAccounts, AnAccountSeenHereLeavesTheSet) {
    store->save("restored", rfc("K1", "m"));
    adoptable({"K1", "K2"});
    EXPECT_EQ(store->note(rfc("K1", "m"))->content, "restored");
    // Reading under K1 itself shows that K1 is an account in use here. The callback receives what
    // remains, and the reference keeps its key.
    EXPECT_EQ(changes, std::vector<QSet<QString>>{QSet<QString>{"K2"}});
    EXPECT_EQ(accountOf("m"), "K1");
}

TEST_F(RestoredAccounts, ANoteWrittenHereWins) {
    store->save("restored", rfc("K1", "m"));
    store->save("local", rfc("A", "m"));
    adoptable({"K1"});
    EXPECT_EQ(store->note(rfc("A", "m"))->content, "local");
    // A already has a note, so the restored reference is left alone under K1 and not merged.
    EXPECT_EQ(count("email_references"), 2);
}

TEST_F(RestoredAccounts, TheLiveReferenceIsAbsorbedWithItsRows) {
    store->save("restored", rfc("K1", "m"));
    const auto attachment = store->addAttachment("f", "t", "bytes", rfc("A", "m"));
    auto db = raw();
    const QString live = *db->query("SELECT id FROM email_references WHERE account_key = 'A'", {},
                                    [](const SQLiteDatabase::Row& row) { return row.text(0); })[0];
    db->run("INSERT INTO chains (id, name, name_key, created_at, updated_at) VALUES ('L', 'L', 'l', 0, 0)");
    // Gives A's reference a chain entry besides its attachment, but no note, so the restored one
    // can still be adopted.
    db->run("INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) VALUES ('L', ?, 0, 0)", {live});
    adoptable({"K1"});
    EXPECT_EQ(store->note(rfc("A", "m"))->content, "restored");
    EXPECT_EQ(count("email_references"), 1);
    // The restored row survives and A's former row goes. Its chain entry and attachment must move
    // across first, or they would be lost with it.
    EXPECT_EQ(count("email_references WHERE id = ?", {live}), 0);
    EXPECT_EQ(count("chain_items"), 1);
    EXPECT_EQ(store->attachments(rfc("A", "m")).at(0).id, attachment.id);
}

TEST_F(RestoredAccounts, AccountKeysListMessageIDAccountsOnly) {
    store->save("a", rfc("A", "1"));
    store->save("b", rfc("", "2"));
    store->save("c", {MessageIdentity::unscopedRFC("3"), std::nullopt});
    store->save("d", {MessageIdentity::fingerprint("F", "digest"), std::nullopt});
    // An empty account is still an account key and is listed; unscoped and fingerprint identities
    // have none.
    EXPECT_EQ(store->accountKeys(), (QSet<QString>{"A", ""}));
}

TEST_F(RestoredAccounts, DeleteEverythingKeepsReferencesOrganiserRowsHold) {
    store->save("a", rfc("A", "1"));
    advance(1000);
    store->save("a2", rfc("A", "1"));
    store->save("b", rfc("A", "2"));
    auto db = raw();
    db->run("INSERT INTO tags (id, name, name_key, created_at, updated_at) VALUES ('T', 'T', 't', 0, 0)");
    db->run("INSERT INTO email_tags (email_reference_id, tag_id, added_at) SELECT id, 'T', 0 FROM email_references "
            "WHERE message_id = '2'");
    // Counts notes, not versions: "a2" replaced "a" and left a version, yet the result is 2.
    EXPECT_EQ(store->deleteEverything(), 2);
    EXPECT_EQ(count("notes"), 0);
    EXPECT_EQ(count("note_versions"), 0);
    // The reference of message 2 stays because its tag row still points to it.
    EXPECT_EQ(count("email_references"), 1);
    EXPECT_EQ(store->deleteEverything(), 0);
}

}  // namespace
}  // namespace vantel::test
