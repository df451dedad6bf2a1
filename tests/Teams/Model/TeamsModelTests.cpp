// The teams model over a scripted team server and an in-memory keychain: its state, the
// account operations, the refresh with its key checks, teams, invites, rotation and
// recovery.
#include "Doubles/InMemoryDefaults.h"
#include "Doubles/InMemoryKeychain.h"
#include "ScriptedTeamsServer.h"
#include "Teams/Model/TeamsModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using test::ScriptedTeamsServer;

// QCoro::waitFor runs an event loop until the coroutine has finished, so a test can call the
// model's coroutines one after another and check the result on the next line. The value of the
// task is handed back, which lets refresh() or restore() stand directly inside an EXPECT.
template <typename T>
T done(QCoro::Task<T> task) {
    return QCoro::waitFor(task);
}
void done(QCoro::Task<void> task) {
    QCoro::waitFor(task);
}

const QString me = QStringLiteral("me@example.com");

// Makes generations 1 to `generation` without gaps. addTeam reads both the last key and
// keys.at(1), so it needs a set made with at least 1; zero would give an empty map.
TeamKeys keysUpTo(std::int64_t generation) {
    TeamKeys keys;
    for (std::int64_t g = 1; g <= generation; ++g) keys.emplace(g, TeamsCrypto::newTeamKey());
    return keys;
}

// Another computer: its own device key and the proof it publishes with an invite code.
struct OtherDevice {
    // Declared before the key because members are initialized in this order and the key is loaded
    // from, or created in, this keychain.
    InMemoryKeychain keychain;
    DeviceKey key = DeviceKey::loadOrCreate(keychain);
    // `generation` is the generation whose key the device is asking for. The proof is computed
    // from the code, team, e-mail, device id and public key together, so a test that changes one
    // of them afterwards has to compute the proof again. The approval is left for the test to add.
    RemoteDevice record(const QString& team, const QString& id, const QString& account, const QString& email,
                        const QString& sealedRecord, const QString& code, std::int64_t generation) const {
        RemoteDevice device;
        device.deviceId = id;
        device.publicKey = key.publicKeyText();
        device.generation = generation;
        device.accountId = account;
        device.email = email;
        device.invite = sealedRecord;
        device.proof = TeamsCrypto::proof(code, team, email, id, key.publicKeyText());
        return device;
    }
};

class TeamsModelTest : public ::testing::Test {
protected:
    // Server, keychain and defaults live in the fixture, not in the model, so they outlast a model
    // that make() replaces. The model is declared last and is therefore destroyed first, while the
    // things it was built from still exist.
    std::shared_ptr<ScriptedTeamsServer> server = std::make_shared<ScriptedTeamsServer>();
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    InMemoryDefaults defaults;
    std::unique_ptr<TeamsModel> model;

    // Calling this a second time stands for a relaunch: what the old model held in memory is gone,
    // and the new one has just the server, the keychain and the defaults to start from. Set the
    // managed defaults before calling it, as the tests here do.
    void make() {
        model = std::make_unique<TeamsModel>(server, keychain, defaults, QStringLiteral("help@x.example"));
    }
    // The session has to be on the server double before make(), because the model takes its
    // starting state from it when built. The ids acc-me and dev-me return in the expectations
    // about proofs, posted keys and removals.
    void makeSignedIn() {
        server->signedIn =
            TeamsSession{QStringLiteral("token"), QStringLiteral("acc-me"), QStringLiteral("dev-me"), me};
        make();
    }
    // Reads the same keychain the model was given, so a key wrapped to this public key is one the
    // model can unwrap.
    QString myPublicKey() { return DeviceKey::loadOrCreate(*keychain).publicKeyText(); }

    // A team this account belongs to, its key of `generation` wrapped to this computer
    // (when `wrapped`), links for every generation from 2 up, and this account's invite
    // record sealed under generation 1. Returns the invite code of that record.
    QString addTeam(const QString& id, const QString& name, const TeamKeys& keys, const QString& role,
                    bool wrapped = true) {
        const std::int64_t generation = keys.rbegin()->first;
        RemoteTeam team;
        team.id = id;
        team.role = role;
        team.generation = generation;
        team.nameSealed = TeamsCrypto::seal(name, keys.at(generation));
        // Just the newest generation is wrapped. Older keys can be reached solely through the
        // links below, which is what lets a test cut the chain by dropping one link.
        if (wrapped) team.wraps = {{generation, TeamsCrypto::wrap(keys.at(generation), myPublicKey())}};
        // The link of generation g holds key g-1 sealed under key g, so the chain is read from new
        // to old. With three generations there are two links: 2 holds key 1, and 3 holds key 2.
        // Generation 1 has no link.
        for (std::int64_t g = 2; g <= generation; ++g)
            team.links.push_back({g, TeamsCrypto::sealKey(keys.at(g - 1), keys.at(g))});
        // Sealed under generation 1 on purpose: the model must walk down to the first key before
        // it can open this record, which makes the record a check on the whole chain.
        const auto invite = TeamsCrypto::newInvite(id, me, keys.at(1));
        team.invite = invite.sealed;
        server->teamList.push_back(team);
        return invite.code;
    }
    // The code typed here, as a member's computer does on joining.
    void typeCode(const QString& team, const QString& code) { done(model->enterInviteCode(code, team)); }
    // Returns the generations in ascending order. An empty result means the model offers no usable
    // keys for the team, since a missing answer from keys() adds nothing.
    std::vector<std::int64_t> generationsHeld(const QString& team) {
        std::vector<std::int64_t> held;
        if (const auto usable = model->keys(team))
            for (const auto& [g, key] : *usable->all) held.push_back(g);
        return held;
    }
    // The server lists generation `generation` of the team, its key wrapped to this
    // computer, its name sealed under it, and linked to `earlier`.
    void listGeneration(RemoteTeam& team, std::int64_t generation, const TeamKey& key,
                        const TeamKey& earlier) {
        team.generation = generation;
        team.nameSealed = TeamsCrypto::seal(QStringLiteral("Design"), key);
        team.links.push_back({generation, TeamsCrypto::sealKey(earlier, key)});
        team.wraps.push_back({generation, TeamsCrypto::wrap(key, myPublicKey())});
    }
    RemoteMember member(const QString& account, const QString& email,
                        const QString& role = QStringLiteral("member")) {
        return {account, email, role, std::nullopt};
    }
};

// --- State and managed settings --------------------------------------------------------

TEST_F(TeamsModelTest, ManagedSettingsAreTrimmedLowerCasedAndReadOnce) {
    struct Case {
        QVariant email, domain;
        std::optional<QString> wantEmail, wantDomain;
    };
    // The rows cover trimming, lower case and the leading @. A value of blanks counts as not set,
    // like a missing one. Just one @ is taken off the domain, so "@@example.com" becomes
    // "@example.com".
    const std::vector<Case> cases{
        {QStringLiteral("  Ann@Example.COM\t"), QStringLiteral("@Example.com"),
         QStringLiteral("ann@example.com"), QStringLiteral("example.com")},
        {QStringLiteral("   "), QStringLiteral(" EXAMPLE.com "), std::nullopt, QStringLiteral("example.com")},
        {QVariant(), QStringLiteral("@@example.com"), std::nullopt, QStringLiteral("@example.com")},
    };
    for (const Case& c : cases) {
        defaults.set(QString::fromLatin1(TeamsModel::managedEmailKey), c.email);
        defaults.set(QString::fromLatin1(TeamsModel::managedDomainKey), c.domain);
        // A new model for each row, built after the defaults are set, because the managed values
        // are taken when the model is created.
        make();
        EXPECT_EQ(model->managedEmail(), c.wantEmail);
        EXPECT_EQ(model->managedDomain(), c.wantDomain);
        EXPECT_FALSE(model->isTurnedOff());
    }
}

TEST_F(TeamsModelTest, AStoredSessionStartsSignedInAndEqualStatesNotifyNobody) {
    makeSignedIn();
    EXPECT_EQ(model->state(), TeamsModel::State::signedIn(me));
    // Building the model with a stored session asks the server nothing; the teams are listed
    // later, on a refresh or an account operation.
    EXPECT_TRUE(server->calls.isEmpty());
    QSignalSpy changed(model.get(), &TeamsModel::stateChanged);
    model->setState(TeamsModel::State::signedIn(me));
    EXPECT_EQ(changed.count(), 0);
    model->setState(TeamsModel::State::codeSent(me));
    EXPECT_EQ(changed.count(), 1);
    // Both states carry the same address, so the comparison has to include the kind of state and
    // not the address alone.
    EXPECT_NE(TeamsModel::State::codeSent(me), TeamsModel::State::signedIn(me));
}

// --- Account ---------------------------------------------------------------------------

TEST_F(TeamsModelTest, ManagedRefusalsComeBeforeTheServerAndTheTurnedOffCheck) {
    defaults.set(QString::fromLatin1(TeamsModel::turnedOffKey), true);
    defaults.set(QString::fromLatin1(TeamsModel::managedDomainKey), QStringLiteral("example.com"));
    make();
    // The domain must match exactly: sub.example.com is not accepted for example.com. Teams is
    // turned off here as well, yet the answer is about the domain. The next address passes the
    // domain check after trimming and lower-casing, and just then does the turned-off sentence
    // appear.
    done(model->requestCode(QStringLiteral("ann@sub.example.com")));
    EXPECT_EQ(model->problem(), "Your organization allows only addresses ending in @example.com.");
    done(model->requestCode(QStringLiteral(" Ann@Example.com ")));
    EXPECT_EQ(model->problem(), "Your organization turned off Vantel for Teams on this computer.");
    EXPECT_TRUE(server->calls.isEmpty());
    EXPECT_FALSE(model->isBusy());

    // An address and a domain that disagree refuse every address.
    defaults.set(QString::fromLatin1(TeamsModel::turnedOffKey), false);
    defaults.set(QString::fromLatin1(TeamsModel::managedEmailKey), QStringLiteral("ann@other.com"));
    make();
    // This address satisfies the managed address but fails the domain; the next one satisfies the
    // domain but fails the managed address. Each gets the sentence of the rule it breaks, and
    // neither reaches the server.
    done(model->requestCode(QStringLiteral("ann@other.com")));
    EXPECT_EQ(model->problem(), "Your organization allows only addresses ending in @example.com.");
    done(model->requestCode(QStringLiteral("bo@example.com")));
    EXPECT_EQ(model->problem(), "Your organization set this computer to sign in as ann@other.com.");
    EXPECT_TRUE(server->calls.isEmpty());
}

// The server took the address but could not mail the code: the person is told so, not
// that the server failed, and stays signed out to ask again.
TEST_F(TeamsModelTest, ACodeMailNotSentSaysSo) {
    make();
    server->failures["requestCode"] = TeamsError::mailNotSent;
    done(model->requestCode(QStringLiteral("ann@example.com")));
    EXPECT_EQ(model->problem(), "Vantel couldn't send the sign-in code e-mail. Try again later.");
    EXPECT_EQ(model->state(), TeamsModel::State::signedOut());
}

TEST_F(TeamsModelTest, SignInSendsOnlyAsciiDigits) {
    struct Case {
        QString typed, sent;
    };
    // Filtering is by the characters 0 to 9, not by what Unicode calls a number. In the last row
    // the fraction and the Roman numeral are dropped and 1, 2 and 3 remain, giving 123.
    const std::vector<Case> cases{{"123 456", "123456"},
                                  {"12-34-56", "123456"},
                                  {QStringLiteral("٣٤٥٦٧٨"), ""},
                                  {QStringLiteral("1½2Ⅻ3"), "123"}};
    for (const Case& c : cases) {
        // The row before ended signed in. Without clearing the session the new model would start
        // signed in instead of signed out.
        server->signedIn.reset();
        make();
        done(model->requestCode(QStringLiteral(" Me@Example.com")));
        ASSERT_EQ(model->state(), TeamsModel::State::codeSent(me));
        done(model->signIn(c.typed));
        EXPECT_EQ(server->sentCodes.last(), c.sent) << c.typed.toStdString();
        EXPECT_EQ(model->state(), TeamsModel::State::signedIn(me));
    }
    // Outside codeSent nothing happens.
    const qsizetype calls = server->calls.size();
    done(model->signIn(QStringLiteral("123456")));
    EXPECT_EQ(server->calls.size(), calls);
    EXPECT_EQ(model->problem(), std::nullopt);
}

TEST_F(TeamsModelTest, FailuresBecomeSentencesAndARefusedSessionSignsOut) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(1);
    const QString code = addTeam("t1", "Design", keys, "member");
    // The invite is for another team than the one joined, so there is an invite row whose removal
    // can be checked after the session is refused.
    server->inviteList = {{"i1", "t9", 0}};
    typeCode("t1", code);
    ASSERT_EQ(model->teamRows().size(), 1u);
    // Loads a member list now so that the check after the refused session has something that could
    // have been lost.
    done(model->loadMembers(QStringLiteral("t1")));

    server->failures["teams"] = TeamsError::offline;
    EXPECT_FALSE(done(model->refresh()));
    EXPECT_EQ(model->problem(), "Vantel couldn't reach its server. Check your connection and try again.");
    EXPECT_EQ(model->state(), TeamsModel::State::signedIn(me));

    // Being offline left the state alone, but a refused session ends it. Rows and invites are
    // emptied, while the loaded members and the keys stay in memory. An explicit signOut()
    // differs: it drops the keys too.
    server->failures["teams"] = TeamsError::signedOut;
    EXPECT_FALSE(done(model->refresh()));
    EXPECT_EQ(model->problem(), "You're signed out. Sign in again to see your teams.");
    EXPECT_EQ(model->state(), TeamsModel::State::signedOut());
    EXPECT_TRUE(model->teamRows().empty());
    EXPECT_TRUE(model->invites().empty());
    EXPECT_TRUE(model->members(QStringLiteral("t1")).has_value());  // kept
    EXPECT_TRUE(model->keys(QStringLiteral("t1")).has_value());     // kept
    EXPECT_FALSE(model->isBusy());

    // The server works again from here, so the failure can come solely from the keychain. It gets
    // a sentence of its own, since nothing has gone wrong on the network.
    keychain->failWith(-1);
    server->failures.clear();
    EXPECT_FALSE(done(model->refresh()));
    EXPECT_EQ(model->problem(), "Vantel couldn't use its keys on this computer. Nothing was sent.");
}

TEST_F(TeamsModelTest, SigningOutAndDeletingTheAccount) {
    makeSignedIn();
    typeCode("t1", addTeam("t1", "Design", keysUpTo(1), "owner"));
    ASSERT_TRUE(model->keys(QStringLiteral("t1")));
    // A marker: operations that go through the common helper start by clearing the problem, so
    // finding this text unchanged after signOut() shows that it took another path.
    model->setProblem(QStringLiteral("Earlier"));
    done(model->signOut());
    EXPECT_EQ(model->state(), TeamsModel::State::signedOut());
    EXPECT_EQ(model->problem(), "Earlier");  // not run through the helper
    EXPECT_FALSE(model->keys(QStringLiteral("t1")));

    makeSignedIn();
    // When signing out everywhere fails, this computer stays signed in too, so the person can try
    // again with the same session.
    server->failures["signOutEverywhere"] = TeamsError::offline;
    done(model->signOutEverywhere());
    EXPECT_EQ(model->state(), TeamsModel::State::signedIn(me));

    server->failures["deleteAccount"] = TeamsError::lastOwner;
    EXPECT_FALSE(done(model->deleteAccount()));
    EXPECT_EQ(model->problem(), "A team needs an owner. Make someone else an owner first.");
    // A refused deletion must leave the device key in place: the account still exists, and the
    // keys wrapped to this computer can be opened with no other key.
    EXPECT_TRUE(keychain->read(TeamsKeychainItems::deviceKey()));

    server->failures.clear();
    bool keyStillThere = false;
    // The callback has to run before the device key is deleted, which it records through the
    // captured flag. The closure is stored in the model, so its captures are still there while the
    // coroutine runs.
    model->onAccountDeleted = [&]() -> QCoro::Task<void> {
        keyStillThere = keychain->read(TeamsKeychainItems::deviceKey()).has_value();
        co_return;
    };
    // Put there by hand so that deleting the account has a pending rotation to clear away along
    // with the device key.
    keychain->write("[\"t1\"]", TeamsKeychainItems::rotationDue());
    EXPECT_TRUE(done(model->deleteAccount()));
    EXPECT_TRUE(keyStillThere);
    EXPECT_FALSE(keychain->read(TeamsKeychainItems::deviceKey()));
    EXPECT_FALSE(keychain->read(TeamsKeychainItems::rotationDue()));
    EXPECT_EQ(model->state(), TeamsModel::State::signedOut());
}

// --- The refresh -----------------------------------------------------------------------

TEST_F(TeamsModelTest, RefreshOpensKeysDownTheLinks) {
    makeSignedIn();
    TeamKeys full = keysUpTo(3);
    typeCode("t1", addTeam("t1", "Design", full, "member"));
    // Just key 3 was wrapped. It opens link 3 and gives key 2, which opens link 2 and gives key 1;
    // key 1 then opens this account's invite record, and with that all three count.
    EXPECT_EQ(generationsHeld("t1"), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(model->teamRows()[0], (TeamsModel::TeamRow{"t1", "Design", "member", true, std::nullopt}));

    // Without the link of generation 3 the walk stops at 3, and the own record (sealed
    // under generation 1) is out of reach: the key is not trusted.
    server->teamList.clear();
    makeSignedIn();
    const QString code = addTeam("t2", "Ops", full, "member");
    server->team("t2")->links.erase(server->team("t2")->links.begin() + 1);  // drop generation 3's
    typeCode("t2", code);
    EXPECT_EQ(model->teamRows()[0].name, "A team waiting for its key");
    EXPECT_FALSE(model->keys(QStringLiteral("t2")));
}

TEST_F(TeamsModelTest, KeysThatDoNotReachTheOwnRecordAreRefused) {
    makeSignedIn();
    TeamKeys genuine = keysUpTo(1);
    const QString code = addTeam("t1", "Design", genuine, "member", false);
    typeCode("t1", code);
    EXPECT_EQ(model->teamRows()[0].name, "A team waiting for its key");

    // The server wraps a key of its own to this computer, with a name sealed under it.
    TeamKey forged = TeamsCrypto::newTeamKey();
    RemoteTeam* team = server->team("t1");
    team->nameSealed = TeamsCrypto::seal(QStringLiteral("Design"), forged);
    team->wraps = {{1, TeamsCrypto::wrap(forged, myPublicKey())}};
    // A refused key does not make the refresh fail. The other data was read properly, so the
    // result is true and the refusal shows in the row.
    EXPECT_TRUE(done(model->refresh()));
    // The forged key does open the name, yet the row shows the waiting text: a name sealed under a
    // key that is not accepted must not be shown. The last two values are false and true here,
    // while a key refused after a rotation tried here sets the first of them and keeps the name.
    EXPECT_EQ(model->teamRows()[0],
              (TeamsModel::TeamRow{"t1", "A team waiting for its key", "member", false, {}, false, true}));
    EXPECT_FALSE(model->keys(QStringLiteral("t1")));
    // Without a key that counts, this computer must not ask which devices lack one, as it has
    // nothing it may hand over.
    EXPECT_EQ(server->count("keylessDevices"), 0);

    // The genuine key, wrapped by a teammate, is taken.
    team->nameSealed = TeamsCrypto::seal(QStringLiteral("Design"), genuine.at(1));
    team->wraps = {{1, TeamsCrypto::wrap(genuine.at(1), myPublicKey())}};
    EXPECT_TRUE(done(model->refresh()));
    EXPECT_TRUE(model->teamRows()[0].hasKey);
}

TEST_F(TeamsModelTest, RefreshEdgesOfNamesInvitesAndMissingTeams) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(1);
    typeCode("t1", addTeam("t1", "Design", keys, "member"));
    ASSERT_TRUE(model->teamRows()[0].hasKey);

    // A name that does not open: waiting, no device handling.
    server->calls.clear();
    server->team("t1")->nameSealed = QStringLiteral("bm90IGEgYm94");
    done(model->refresh());
    EXPECT_FALSE(model->teamRows()[0].hasKey);
    EXPECT_EQ(server->count("keylessDevices"), 0);

    // Listing invites fails after the teams: new rows, old invites.
    server->team("t1")->nameSealed = TeamsCrypto::seal(QStringLiteral("Design 2"), keys.at(1));
    server->inviteList = {{"i1", "t5", 0}};
    done(model->refresh());
    // The server's list is emptied as well as made to fail. Finding i1 afterwards therefore shows
    // that the old rows were kept, not that they were read again.
    server->inviteList = {};
    server->failures["invites"] = TeamsError::server;
    server->team("t1")->nameSealed = TeamsCrypto::seal(QStringLiteral("Design 3"), keys.at(1));
    EXPECT_FALSE(done(model->refresh()));
    EXPECT_EQ(model->teamRows()[0].name, "Design 3");
    EXPECT_EQ(model->invites(), (std::vector<TeamsModel::InviteRow>{{"i1", "t5"}}));

    // A team no longer listed keeps its keys but has no row.
    server->failures.clear();
    server->teamList.clear();
    done(model->refresh());
    EXPECT_TRUE(model->teamRows().empty());
    EXPECT_TRUE(model->keys(QStringLiteral("t1")));
}

TEST_F(TeamsModelTest, HandOverNeedsAnApprovalAnInviteProofAndMembership) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(2);
    typeCode("t1", addTeam("t1", "Design", keys, "member"));
    // A real invite record for bo, sealed under generation 1. Whether the device can prove it
    // knows the code that goes with this record is varied per row below.
    const auto record = TeamsCrypto::newInvite("t1", "bo@example.com", keys.at(1));
    OtherDevice bo;
    // The order matters: the loop changes entry 1, bo's, to make the account listed or not.
    server->memberLists["t1"] = {member("acc-me", me), member("acc-bo", "bo@example.com")};

    struct Case {
        const char* what;
        bool approved, proof, listed;
        std::int64_t lacking;
        bool handed;
    };
    // The first row has all three conditions and each of the next three takes away exactly one, so
    // a failing row names the check at fault. The last asks for generation 1 although 2 is
    // current, and must be given key 1 instead of the newest.
    const std::vector<Case> cases{
        {"approved and invited", true, true, true, 2, true},
        {"approval without proof", true, false, true, 2, false},
        {"proof without approval (not an owner here)", false, true, true, 2, false},
        {"not a listed member", true, true, false, 2, false},
        {"lacks the older generation", true, true, true, 1, true},
    };
    for (const Case& c : cases) {
        // The proof without the right code is computed from a recovery text instead, so the device
        // still sends a proof but one that does not belong to the record.
        RemoteDevice device =
            bo.record("t1", "dev-bo", "acc-bo", "bo@example.com", record.sealed,
                      c.proof ? record.code : TeamsCrypto::recoveryText(keys.at(2)), c.lacking);
        // Made last, from the finished device record, and sealed under the current key, generation
        // 2.
        if (c.approved) device.approval = TeamsCrypto::sealApproval("t1", device, keys.at(2));
        server->keyless["t1"] = {device};
        server->memberLists["t1"][1].accountId = c.listed ? "acc-bo" : "acc-someone";
        // Loads this row's member list before the refresh, so that the model does not decide by
        // the list of the row before.
        done(model->loadMembers(QStringLiteral("t1")));
        server->postedKeys.clear();
        done(model->refresh());
        ASSERT_EQ(server->postedKeys.size(), c.handed ? 1u : 0u) << c.what;
        if (!c.handed) continue;
        EXPECT_EQ(server->postedKeys[0].generation, c.lacking) << c.what;
        // Unwrapping with the other device's own key checks two things at once: that the key was
        // wrapped to that device, and that it is the key of the generation asked for.
        EXPECT_EQ(TeamsCrypto::unwrap(server->postedKeys[0].wrapped, bo.key), keys.at(c.lacking)) << c.what;
    }
    // This account is a plain member here. It may pass keys on to approved devices but does not
    // approve any itself.
    EXPECT_TRUE(server->approvals.empty());
}

TEST_F(TeamsModelTest, AnOwnersComputerApprovesInvitedDevicesAndRotatesWhatIsOwed) {
    makeSignedIn();
    ASSERT_TRUE(done(model->createTeam(QStringLiteral("  Design \n"))));
    EXPECT_TRUE(model->recoveryToShow().has_value());
    EXPECT_EQ(server->count("putOwnRecord"), 1);
    EXPECT_EQ(server->count("putProof"), 1);
    EXPECT_EQ(model->teamRows()[0], (TeamsModel::TeamRow{"t-new", "Design", "owner", true, {}}));

    // After a relaunch the own wrap is trusted again through the own record.
    make();
    done(model->refresh());
    ASSERT_TRUE(model->teamRows()[0].hasKey);

    const auto keys = model->keys(QStringLiteral("t-new"));
    const auto record = TeamsCrypto::newInvite("t-new", "bo@example.com", keys->all->at(1));
    OtherDevice bo;
    RemoteDevice invited =
        bo.record("t-new", "dev-bo", "acc-bo", "bo@example.com", record.sealed, record.code, 1);
    // The proof is computed for dev-x and fits it, so the missing account is the one thing wrong
    // with this device. It is listed first to show that the model passes over it and still handles
    // the next one.
    RemoteDevice noAccount =
        bo.record("t-new", "dev-x", "acc-bo", "bo@example.com", record.sealed, record.code, 1);
    noAccount.accountId.reset();
    server->keyless["t-new"] = {noAccount, invited};
    server->memberLists["t-new"] = {member("acc-me", me, "owner"), member("acc-bo", "bo@example.com")};
    done(model->refresh());
    ASSERT_EQ(server->approvals.size(), 1u);
    EXPECT_EQ(server->approvals[0].device, "dev-bo");
    ASSERT_EQ(server->postedKeys.size(), 1u);
    // Puts the posted approval back on the device as the server would list it, then checks that it
    // opens under the team key for exactly this device.
    RemoteDevice approved = invited;
    approved.approval = server->approvals[0].wrapped;
    EXPECT_TRUE(TeamsCrypto::isApproved(approved, "t-new", keys->all->at(1)));

    // A rotation owed: the owner rotates and leaves the devices alone this time.
    server->calls.clear();
    server->team("t-new")->rotationDue = true;
    done(model->refresh());
    EXPECT_EQ(server->count("rotate"), 1);
    EXPECT_EQ(server->count("keylessDevices"), 1);  // the rotation's own question
    // The team was at generation 1, so the rotation asks for 1 + 1 = 2.
    EXPECT_EQ(server->rotations[0].generation, 2);
}

// --- Teams, invites, membership --------------------------------------------------------

TEST_F(TeamsModelTest, InvitesAreCheckedHereFirst) {
    defaults.set(QString::fromLatin1(TeamsModel::managedDomainKey), QStringLiteral("example.com"));
    makeSignedIn();
    ASSERT_TRUE(done(model->createTeam(QStringLiteral("Design"))));
    // Counted from here so that the sum at the end of the test covers the invites sent below and
    // nothing that creating the team did.
    const int before = server->count("invite");

    done(model->invite(QStringLiteral("bo@sub.example.com"), QStringLiteral("t-new")));
    EXPECT_EQ(model->problem(), "Your organization allows only addresses ending in @example.com.");
    done(model->invite(QStringLiteral("  Bo@Example.com "), QStringLiteral("t-new")));
    ASSERT_TRUE(model->inviteCodeToShow());
    EXPECT_EQ(model->inviteCodeToShow()->email, "bo@example.com");
    EXPECT_EQ(model->inviteCodeToShow()->code.size(), 64);
    EXPECT_EQ(server->calls.filter("invite bo@example.com t-new").size(), 1);

    server->memberLists["t-new"] = {member("acc-bo", "bo@example.com")};
    done(model->loadMembers(QStringLiteral("t-new")));
    // The member list loaded above is compared without regard to case, and the invite is refused
    // on this computer before the server is asked.
    done(model->invite(QStringLiteral("BO@example.com"), QStringLiteral("t-new")));
    EXPECT_EQ(model->problem(),
              "They're already in this team. On a new computer they enter the invite code they joined with.");

    server->failures["invite"] = TeamsError::tooManyCodes;
    // Clears the code shown for bo. Otherwise the check that a failed invite shows no code would
    // find the earlier one.
    model->setInviteCodeToShow(std::nullopt);
    done(model->invite(QStringLiteral("cy@example.com"), QStringLiteral("t-new")));
    EXPECT_EQ(model->problem(),
              "That's 30 invites today, the most for a team or a person. Try again tomorrow.");
    EXPECT_FALSE(model->inviteCodeToShow());
    EXPECT_FALSE(model->isBusy());

    done(model->invite(QStringLiteral("cy@example.com"), QStringLiteral("t-none")));
    EXPECT_EQ(model->problem(), "Only a team owner can do that.");
    // Five invites were tried and two reached the server: bo's accepted one and cy's, which the
    // server refused. The wrong domain, the existing member and the unknown team were stopped
    // here.
    EXPECT_EQ(server->count("invite"), before + 2);
}

TEST_F(TeamsModelTest, AcceptingTakesTheCodeAsTypedAndNeverSendsIt) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(1);
    const QString code = addTeam("t1", "Design", keys, "member", false);
    server->inviteList = {{"i1", "t1", 0}};
    done(model->refresh());

    // An invite id that is not in the list is answered with the same sentence as a malformed code,
    // and nothing is sent. The next call has a known invite but a code cut to 60 of its 64
    // characters.
    done(model->accept(QStringLiteral("i-other"), code));
    EXPECT_EQ(model->problem(), TeamsModel::notACodeSentence());
    done(model->accept(QStringLiteral("i1"), code.left(60)));
    EXPECT_EQ(model->problem(), TeamsModel::notACodeSentence());
    EXPECT_EQ(server->count("accept"), 0);

    // Types the code as a person might: lower case, blanks for the dashes and the letter o for
    // zero. The proof the server receives must equal the one computed from the original code, so
    // all of these have to be undone before the proof is made.
    QString typed = code.toLower();
    typed.replace(QLatin1Char('-'), QLatin1Char(' '));
    typed.replace(QLatin1Char('0'), QLatin1Char('o'));
    done(model->accept(QStringLiteral("i1"), typed));
    EXPECT_EQ(model->problem(), std::nullopt);
    EXPECT_EQ(server->proofs["t1"], TeamsCrypto::proof(code, "t1", me, "dev-me", myPublicKey()).value());
    for (const QString& call : server->calls) EXPECT_FALSE(call.contains(code));
}

TEST_F(TeamsModelTest, RemovingAMemberRotatesTheKeyPastThem) {
    makeSignedIn();
    ASSERT_TRUE(done(model->createTeam(QStringLiteral("Design"))));
    const auto keys = model->keys(QStringLiteral("t-new"));
    const auto record = TeamsCrypto::newInvite("t-new", "bo@example.com", keys->all->at(1));
    OtherDevice bo;
    RemoteDevice device =
        bo.record("t-new", "dev-bo", "acc-bo", "bo@example.com", record.sealed, record.code, 2);
    // This computer must be in the server's list of devices lacking generation 2, the one about to
    // be made, to receive the new key itself.
    RemoteDevice own;
    own.deviceId = "dev-me";
    own.publicKey = myPublicKey();
    own.generation = 2;
    server->memberLists["t-new"] = {member("acc-me", me, "owner"), member("acc-bo", "bo@example.com")};
    // The server keeps listing bo, whose proof still checks out.
    server->keyless["t-new"] = {device, own};
    server->failures["rotate"] = TeamsError::server;
    done(model->remove(QStringLiteral("acc-bo"), QStringLiteral("t-new")));
    // The removal went through but the rotation did not, so the debt is written to the keychain as
    // a JSON list of team ids. There it survives a relaunch until a rotation succeeds.
    EXPECT_EQ(keychain->read(TeamsKeychainItems::rotationDue()), QByteArray("[\"t-new\"]"));
    EXPECT_EQ(model->problem(), "Vantel's server had a problem. Nothing was changed. Try again later.");

    server->failures.clear();
    // Lists bo as a member again, so neither the member list nor the proof would keep the device
    // out. The single wrap for dev-me below shows that the model itself remembers whom it removed.
    server->memberLists["t-new"].push_back(member("acc-bo", "bo@example.com"));
    done(model->loadMembers(QStringLiteral("t-new")));
    done(model->rotateKey(QStringLiteral("t-new")));
    ASSERT_EQ(server->rotations.size(), 1u);
    EXPECT_EQ(server->rotations[0].wraps.size(), 1u);
    EXPECT_TRUE(server->rotations[0].wraps.count("dev-me"));
    EXPECT_FALSE(keychain->read(TeamsKeychainItems::rotationDue()));
    EXPECT_EQ(model->keys(QStringLiteral("t-new"))->current, 2);

    // Invited again from here and joined, they are welcome back.
    server->memberLists["t-new"].pop_back();
    done(model->loadMembers(QStringLiteral("t-new")));
    done(model->invite(QStringLiteral("bo@example.com"), QStringLiteral("t-new")));
    ASSERT_TRUE(model->inviteCodeToShow());
    server->memberLists["t-new"].push_back(member("acc-bo", "bo@example.com"));
    done(model->loadMembers(QStringLiteral("t-new")));
    done(model->rotateKey(QStringLiteral("t-new")));
    EXPECT_TRUE(server->rotations.back().wraps.count("dev-bo"));
}

// The server flags a rotation, answers it as if another owner rotated first, and lists
// a generation made from the key someone who left still holds.
TEST_F(TeamsModelTest, AfterARotationIsTriedOnlyKeysLeadingToOneMadeHereCount) {
    makeSignedIn();
    ASSERT_TRUE(done(model->createTeam(QStringLiteral("Design"))));
    // A copy kept by the test, since it is needed to build a generation after the model's own keys
    // have moved on. `made` below is copied for the same reason.
    const TeamKey first = model->keys(QStringLiteral("t-new"))->all->at(1).clone();
    RemoteDevice own;  // this computer, to be given each new key
    own.deviceId = "dev-me";
    own.publicKey = myPublicKey();
    own.generation = 2;
    server->keyless["t-new"] = {own};
    RemoteTeam* team = server->team("t-new");
    team->rotationDue = true;
    // The rotation is tried and refused. The attempt alone is enough: from now on a newer
    // generation has to lead to a key made on this computer.
    server->failures["rotate"] = TeamsError::server;
    done(model->refresh());
    ASSERT_EQ(server->count("rotate"), 1);

    const TeamKey theirs = TeamsCrypto::newTeamKey();
    team->rotationDue = false;
    listGeneration(*team, 2, theirs, first);
    done(model->refresh());
    // The name opens and is shown, since the key does fit the team, but the row says the team has
    // no usable key and that this one was refused.
    EXPECT_EQ(model->teamRows()[0], (TeamsModel::TeamRow{"t-new", "Design", "owner", false, {}, true}));
    EXPECT_FALSE(model->keys(QStringLiteral("t-new")));
    EXPECT_EQ(server->count("rotate"), 2);  // again, though the server no longer asks

    // Taken, the next generation links to the refused key, so older keys stay in reach.
    server->failures.clear();
    done(model->refresh());
    ASSERT_EQ(server->rotations.size(), 1u);
    // The refused generation still uses up its number: the server stands at 2, so the next is 3.
    // Its link holds the refused key, which the check on `previous` confirms.
    EXPECT_EQ(server->rotations[0].generation, 3);
    auto usable = model->keys(QStringLiteral("t-new"));
    ASSERT_TRUE(usable);
    EXPECT_EQ(usable->current, 3);
    EXPECT_EQ(usable->refused, (std::set<std::int64_t>{2}));
    EXPECT_TRUE(TeamsCrypto::openKey(server->rotations[0].previous, usable->all->at(3)) == theirs);
    EXPECT_TRUE(model->teamRows()[0].hasKey);
    EXPECT_FALSE(keychain->read(TeamsKeychainItems::rotationDue()));
    const TeamKey made = usable->all->at(3).clone();

    // After a relaunch the key made here is known again, the refused one still refused.
    make();
    done(model->refresh());
    // Key 2 is left out because it was refused, while key 1 is still reached through it. The
    // refusal and the key made here are both known after the relaunch, so they are not kept in
    // memory alone.
    EXPECT_EQ(generationsHeld("t-new"), (std::vector<std::int64_t>{1, 3}));
    ASSERT_TRUE(model->keys(QStringLiteral("t-new")));
    EXPECT_EQ(model->keys(QStringLiteral("t-new"))->refused, (std::set<std::int64_t>{2}));

    // A later owner's key that builds on the one made here counts; one that goes round
    // it does not, and is replaced at once.
    listGeneration(*team, 4, TeamsCrypto::newTeamKey(), made);
    done(model->refresh());
    EXPECT_EQ(model->keys(QStringLiteral("t-new"))->current, 4);
    EXPECT_EQ(server->rotations.size(), 1u);
    // Generation 5 links to the key refused as generation 2, not to generation 4, so nothing leads
    // from it to the key made here. It is refused, and the same refresh replaces it with 5 + 1 =
    // 6.
    listGeneration(*team, 5, TeamsCrypto::newTeamKey(), theirs);
    done(model->refresh());
    ASSERT_EQ(server->rotations.size(), 2u);
    EXPECT_EQ(model->keys(QStringLiteral("t-new"))->current, 6);
    EXPECT_EQ(model->keys(QStringLiteral("t-new"))->refused, (std::set<std::int64_t>{2, 5}));
}

// A member's computer that once tried a rotation refuses a newer key it cannot trace to
// one made here; the owner's recovery key, typed in, is taken.
TEST_F(TeamsModelTest, ARefusedKeyOnAMembersComputerWaitsForTheRecoveryKey) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(1);
    typeCode("t1", addTeam("t1", "Design", keys, "member"));
    // Written by hand in place of a rotation once tried at generation 1: the floor is 1 and no
    // later key is vouched for. Generation 2 lies above the floor and so needs more than a link to
    // key 1.
    keychain->write(QByteArray(R"({"floor":1,"vouched":{}})"), QStringLiteral("key-trust.t1"));
    keys.emplace(2, TeamsCrypto::newTeamKey());
    listGeneration(*server->team("t1"), 2, keys.at(2), keys.at(1));
    server->calls.clear();
    done(model->refresh());
    EXPECT_EQ(model->teamRows()[0], (TeamsModel::TeamRow{"t1", "Design", "member", false, {}, true}));
    // An owner's computer would rotate at once, but a member's has no right to. It waits, and does
    // not hand keys to other devices in the meantime.
    EXPECT_EQ(server->count("rotate"), 0);
    EXPECT_EQ(server->count("keylessDevices"), 0);

    EXPECT_TRUE(done(model->restore(QStringLiteral("t1"), TeamsCrypto::recoveryText(keys.at(2)))));
    EXPECT_EQ(model->teamRows()[0], (TeamsModel::TeamRow{"t1", "Design", "member", true, {}, false}));
    // The relaunch checks that accepting the recovery key was stored and not just held in memory;
    // otherwise generation 2 would be refused again here.
    make();
    done(model->refresh());
    EXPECT_TRUE(model->teamRows()[0].hasKey);

    // Leaving forgets what this computer knew of the team's keys.
    done(model->leave(QStringLiteral("t1")));
    EXPECT_FALSE(keychain->read(QStringLiteral("key-trust.t1")));
}

TEST_F(TeamsModelTest, RotationFailsWholeOnABadDeviceKey) {
    makeSignedIn();
    ASSERT_TRUE(done(model->createTeam(QStringLiteral("Design"))));
    const auto keys = model->keys(QStringLiteral("t-new"));
    const auto record = TeamsCrypto::newInvite("t-new", "bo@example.com", keys->all->at(1));
    RemoteDevice bad;
    bad.deviceId = "dev-bo";
    bad.publicKey = "not base64!";
    bad.generation = 2;
    bad.accountId = "acc-bo";
    bad.email = "bo@example.com";
    bad.invite = record.sealed;
    // The proof is computed over the unreadable key text, so the device passes the invite check
    // and the trouble comes when the new key has to be wrapped to it.
    bad.proof = TeamsCrypto::proof(record.code, "t-new", "bo@example.com", "dev-bo", bad.publicKey);
    server->memberLists["t-new"] = {member("acc-bo", "bo@example.com")};
    server->keyless["t-new"] = {bad};
    done(model->rotateKey(QStringLiteral("t-new")));
    // One device that cannot be given the key stops the whole rotation before anything is sent.
    // The team stays at generation 1 and the debt stays in the keychain, to be tried again.
    EXPECT_EQ(server->count("rotate"), 0);
    EXPECT_EQ(model->problem(), TeamsModel::keysSentence());
    EXPECT_TRUE(keychain->read(TeamsKeychainItems::rotationDue()));
    EXPECT_EQ(model->keys(QStringLiteral("t-new"))->current, 1);
}

TEST_F(TeamsModelTest, RecoveryRegainsOnlyTheCurrentKey) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(2);
    addTeam("t1", "Design", keys, "member", false);
    done(model->refresh());
    ASSERT_FALSE(model->teamRows()[0].hasKey);

    // Key 1 is a genuine key of this team, but 2 is current. Text that is no recovery key at all
    // gets the same sentence.
    EXPECT_FALSE(done(model->restore(QStringLiteral("t1"), TeamsCrypto::recoveryText(keys.at(1)))));
    EXPECT_EQ(model->problem(), "That recovery key doesn't open this team.");
    EXPECT_FALSE(done(model->restore(QStringLiteral("t1"), QStringLiteral("ABCD"))));
    EXPECT_EQ(model->problem(), "That recovery key doesn't open this team.");

    QString typed = TeamsCrypto::recoveryText(keys.at(2)).toLower().remove(QLatin1Char('-'));
    EXPECT_TRUE(done(model->restore(QStringLiteral("t1"), typed)));
    // Just key 2 was typed in; key 1 came through the link of generation 2. The restored key is
    // then posted as a wrap for dev-me, so the server has one for this computer again.
    EXPECT_EQ(generationsHeld("t1"), (std::vector<std::int64_t>{1, 2}));
    ASSERT_EQ(server->postedKeys.size(), 1u);
    EXPECT_EQ(server->postedKeys[0].device, "dev-me");
    EXPECT_EQ(server->postedKeys[0].generation, 2);

    // The session is gone from the server while the model still believes it is signed in. A
    // correct recovery key does not help then, and the model moves to signed out.
    server->signedIn.reset();
    EXPECT_FALSE(done(model->restore(QStringLiteral("t1"), typed)));
    EXPECT_EQ(model->state(), TeamsModel::State::signedOut());
}

TEST_F(TeamsModelTest, LeavingDeletingAndDomains) {
    make();
    done(model->leave(QStringLiteral("t1")));
    EXPECT_TRUE(server->calls.isEmpty());

    makeSignedIn();
    TeamKeys keys = keysUpTo(1);
    typeCode("t1", addTeam("t1", "Design", keys, "owner"));
    done(model->deleteTeam(QStringLiteral("t1")));  // the server still lists it
    EXPECT_TRUE(model->keys(QStringLiteral("t1")));

    // A domain of blanks is sent as no domain, which lifts the limit. A real one is trimmed and
    // lower-cased, and the row shows the new value afterwards.
    done(model->setDomain(QStringLiteral("  \t "), QStringLiteral("t1")));
    EXPECT_TRUE(server->calls.contains("setDomain t1 (none)"));
    done(model->setDomain(QStringLiteral(" Example.COM "), QStringLiteral("t1")));
    EXPECT_EQ(model->teamRows()[0].domain, "example.com");

    server->teamList.clear();  // gone from the server's answer once left
    done(model->leave(QStringLiteral("t1")));
    // Leaving is sent as the removal of this account's own id, the same request as removing
    // another member.
    EXPECT_TRUE(server->calls.contains("remove acc-me t1"));
    EXPECT_FALSE(model->keys(QStringLiteral("t1")));

    // The name is blank once trimmed, so no team is made. The busy mark must not be left set on
    // this early way out.
    EXPECT_FALSE(done(model->createTeam(QStringLiteral(" \n "))));
    EXPECT_FALSE(model->isBusy());
}

TEST_F(TeamsModelTest, CodeForAnotherComputerNeedsARecord) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(1);
    const QString code = addTeam("t1", "Design", keys, "member");
    typeCode("t1", code);
    done(model->showCodeForAnotherComputer(QStringLiteral("t1")));
    ASSERT_TRUE(model->inviteCodeToShow());
    EXPECT_EQ(model->inviteCodeToShow()->email, me);
    // The code is the one typed when joining, not a new one, so it still fits the record the
    // server holds.
    EXPECT_EQ(model->inviteCodeToShow()->code, code);

    // A plain member whose team carries no record gets nothing and stores nothing.
    server->team("t1")->invite.reset();
    // Clears the code shown above, so that the check below can tell a refusal from a code left
    // over.
    model->setInviteCodeToShow(std::nullopt);
    done(model->showCodeForAnotherComputer(QStringLiteral("t1")));
    EXPECT_FALSE(model->inviteCodeToShow());
    EXPECT_EQ(model->problem(), "Only a team owner can do that.");
    EXPECT_EQ(server->count("putOwnRecord"), 0);
}

TEST_F(TeamsModelTest, RotationDueMarkReadsGarbageAsNothing) {
    makeSignedIn();
    TeamKeys keys = keysUpTo(1);
    typeCode("t1", addTeam("t1", "Design", keys, "owner"));
    // Valid JSON but an object instead of a list, so it counts as no debt even though it names the
    // team. The list written further down does cause a rotation.
    keychain->write("{\"t1\": 1}", TeamsKeychainItems::rotationDue());
    server->calls.clear();
    done(model->refresh());
    EXPECT_EQ(server->count("rotate"), 0);
    keychain->write("[\"t1\"]", TeamsKeychainItems::rotationDue());
    done(model->refresh());
    EXPECT_EQ(server->count("rotate"), 1);
    EXPECT_FALSE(keychain->read(TeamsKeychainItems::rotationDue()));  // the last one deletes the item
}

TEST(TeamsModelSentences, ActivityEvents) {
    struct Case {
        RemoteEvent event;
        QString sentence;
    };
    // Fills the first field with 0, which no expected sentence depends on, and leaves the detail
    // unset unless a row gives one.
    const auto event = [](QString kind, std::optional<QString> actor, std::optional<QString> target,
                          std::optional<QString> detail = {}) {
        return RemoteEvent{0, kind, actor, target, detail};
    };
    // A missing actor or target reads as a former member, except for a changed key, where the
    // sentence names an owner's computer instead. Kinds are matched with their case: "Joined" is
    // not "joined" and falls through to the general sentence, which repeats the kind as received.
    const std::vector<Case> cases{
        {event("created", "ann", {}), "ann made the team."},
        {event("joined", {}, {}), "A former member joined."},
        {event("removed", {}, {}), "A former member removed a former member."},
        {event("made-owner", "ann", "bo"), "ann made bo an owner."},
        {event("made-member", "ann", "bo"), "ann made bo a member, no longer an owner."},
        {event("key-changed", {}, {}), "An owner's computer changed the team key."},
        {event("domain", "ann", {}, ""), "ann limited the team to @ addresses."},
        {event("domain", "ann", {}), "ann allowed any address."},
        {event("Joined", "ann", {}), "Something changed (Joined)."},
    };
    for (const Case& c : cases) EXPECT_EQ(TeamsModel::sentence(c.event), c.sentence);
}

}  // namespace
}  // namespace vantel
