/*
 * Checks the teams' encryption: wrapping a team key for a device, sealing text and older keys,
 * recovery text, invite codes with their proofs, approvals, batch keys, and keeping the device key
 * in the keychain. Most keys come from small helpers that turn a number into fixed bytes, so a
 * wrong key is just another number and results can be compared with stored values. Those stored
 * values and the exact lengths pin the formats; if one changes, data made earlier or by another
 * installation no longer matches. The tests share no state.
 */
#include "Support/Base32.h"
#include "Teams/CryptoPrimitives.h"
#include "Teams/Hpke.h"
#include "Teams/TeamsCrypto.h"

#include "Doubles/InMemoryKeychain.h"
#include "Platform/Keychain/KeychainError.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Gives 32 consecutive byte values: keyOf(1) holds 1 to 32 and keyOf(200) holds 200 to 231.
// Different starting numbers give different keys.
TeamKey keyOf(int first) {
    QByteArray bytes;
    for (int i = 0; i < 32; ++i) bytes.append(static_cast<char>(first + i));
    return SecretBuffer::fromBytes(bytes);
}

// The bytes serve as the private key, so the public key is the same on each run too.
DeviceKey deviceOf(int first) {
    return DeviceKey(keyOf(first));
}

// Pairs are generation and first byte: {2, 50} files keyOf(50) under generation 2. If a generation
// is given twice, the first key stays.
TeamKeys keysOf(std::initializer_list<std::pair<std::int64_t, int>> list) {
    TeamKeys keys;
    for (const auto& [generation, first] : list) keys.emplace(generation, keyOf(first));
    return keys;
}

TEST(TeamsCrypto, LabelsAreFixed) {
    EXPECT_EQ(TeamsCrypto::info(), "vantel-team-wrap-v1");
    EXPECT_EQ(TeamsCrypto::info().size(), 19);
    EXPECT_EQ(TeamsCrypto::inviteProofLabel().size(), 16);
    // The label ends in a NUL byte that counts: 15 characters and the NUL make 16. Without the
    // explicit size the QByteArray would stop before it.
    EXPECT_EQ(TeamsCrypto::batchLabel(), QByteArray("vantel-batch-v1\0", 16));
}

TEST(TeamsCrypto, WrapOpensOnlyForItsDevice) {
    const DeviceKey device = deviceOf(1);
    const TeamKey key = TeamsCrypto::newTeamKey();
    const QString wrapped = TeamsCrypto::wrap(key, device.publicKeyText());
    EXPECT_EQ(device.publicKeyText().size(), 44);
    // 32 bytes of encapsulated key, 32 of team key and a 16-byte tag make 80 bytes, which is 108
    // characters in base64.
    EXPECT_EQ(wrapped.size(), 108);
    EXPECT_TRUE(TeamsCrypto::unwrap(wrapped, device) == key);
    EXPECT_THROW(TeamsCrypto::unwrap(wrapped, deviceOf(2)), TeamsCryptoError);

    // A known ephemeral key gives a known wrap; so every installation opens the same form.
    const TeamKey ephemeral = keyOf(200);
    EXPECT_EQ(TeamsCrypto::wrap(key, device.publicKeyText(), &ephemeral),
              TeamsCrypto::wrap(key, device.publicKeyText(), &ephemeral));
}

TEST(TeamsCrypto, UnwrapRefusals) {
    const DeviceKey device = deviceOf(1);
    // True for cannotOpen alone; another kind of TeamsCryptoError, or no error at all, gives
    // false.
    const auto refused = [&](const QString& wrapped) {
        try {
            TeamsCrypto::unwrap(wrapped, device);
        } catch (const TeamsCryptoError& error) {
            return error.kind() == TeamsCryptoError::Kind::cannotOpen;
        }
        return false;
    };
    EXPECT_TRUE(refused(crypto::base64(QByteArray(32, 'x'))));  // 32 bytes or fewer: no HPKE work
    EXPECT_TRUE(refused("not base64"));
    // Opens, but to 31 bytes instead of a key.
    auto sender = hpke::setupSender(*crypto::strictBase64(device.publicKeyText()), TeamsCrypto::info());
    EXPECT_TRUE(
        refused(crypto::base64(sender->encapsulatedKey + sender->context.seal({}, QByteArray(31, 'k')))));
    QByteArray tampered = *crypto::strictBase64(TeamsCrypto::wrap(keyOf(5), device.publicKeyText()));
    // Byte 40 lies behind the 32 bytes of encapsulated key, so the flipped bit is in the encrypted
    // part and the tag no longer matches.
    tampered[40] = static_cast<char>(tampered[40] ^ 1);
    EXPECT_TRUE(refused(crypto::base64(tampered)));
}

TEST(TeamsCrypto, WrapRefusesUnusablePublicKeys) {
    // Text that is not base64, keys one byte too short and one too long, and an empty text. All
    // must be reported as badKey, which tells a bad recipient from a wrap that cannot be opened.
    for (const QString& text : {QString("not base64!"), crypto::base64(QByteArray(31, 'a')),
                                crypto::base64(QByteArray(33, 'a')), QString()}) {
        try {
            TeamsCrypto::wrap(keyOf(1), text);
            ADD_FAILURE() << text.toStdString();
        } catch (const TeamsCryptoError& error) {
            EXPECT_EQ(error.kind(), TeamsCryptoError::Kind::badKey);
        }
    }
}

TEST(TeamsCrypto, SealAndKeyLinks) {
    const TeamKey key = keyOf(1);
    const QString empty = TeamsCrypto::seal("", key);
    // Sealing adds 28 bytes, a 12-byte nonce and a 16-byte tag, so even an empty text becomes 40
    // base64 characters.
    EXPECT_EQ(empty.size(), 40);
    // Each seal differs, even for the same text and key, so sealed texts cannot be compared to
    // find out whether their contents are equal.
    EXPECT_NE(TeamsCrypto::seal("same", key), TeamsCrypto::seal("same", key));
    EXPECT_EQ(TeamsCrypto::open(TeamsCrypto::seal(QString::fromUtf8("Zoë's team"), key), key),
              QString::fromUtf8("Zoë's team"));
    // With the wrong key open() returns nothing, whereas openKey() below throws.
    EXPECT_EQ(TeamsCrypto::open(empty, keyOf(2)), std::nullopt);

    const TeamKey earlier = keyOf(10);
    const QString link = TeamsCrypto::sealKey(earlier, key);
    // The older key is sealed as its 44-character base64 text: 44 + 28 = 72 bytes, or 96
    // characters. The link works one way, from the newer key back to the older one.
    EXPECT_EQ(link.size(), 96);
    EXPECT_TRUE(TeamsCrypto::openKey(link, key) == earlier);
    EXPECT_THROW(TeamsCrypto::openKey(link, earlier), TeamsCryptoError);
    // A link that opens to something other than 32 key bytes.
    EXPECT_THROW(TeamsCrypto::openKey(TeamsCrypto::seal(crypto::base64(QByteArray(31, 'a')), key), key),
                 TeamsCryptoError);
    EXPECT_THROW(TeamsCrypto::openKey(TeamsCrypto::seal("plain words", key), key), TeamsCryptoError);
}

TEST(TeamsCrypto, RecoveryTextOfAKey) {
    const QString text = TeamsCrypto::recoveryText(keyOf(100));
    // 32 bytes are 256 bits, which take 52 characters of 5 bits: 13 groups of four with 12
    // hyphens, 64 characters in all.
    EXPECT_EQ(text, "CHJP-CSV8-D5N6-PV3D-DSQQ-0WBJ-EDT7-AXKQ-F1WQ-MYVW-FNZ7-Z041-GA1G");
    EXPECT_EQ(base32::decodeKey(*base32::canonical(text.toLower())), keyOf(100).exposedCopy());
    // Typed text is forgiven its case, its spaces and look-alike letters: o is read as 0, and i
    // and l as 1, so "zo4l gaig" becomes Z041GA1G.
    EXPECT_EQ(base32::canonical(" chjp csv8 d5n6 pv3d dsqq owbj edt7 axkq f1wq myvw fnz7 zo4l gaig"),
              QString(text).remove('-'));
    EXPECT_EQ(base32::canonical(text.left(60)), std::nullopt);
    // 52 characters carry 260 bits, 4 more than the key, and those must be zero. The last
    // character can therefore be 0 or G; H sets one of the spare bits.
    EXPECT_EQ(base32::canonical(QString(text).replace(63, 1, "H")), std::nullopt);  // leftover bits set
    EXPECT_EQ(base32::canonical(QString(text).replace(0, 1, "U")), std::nullopt);   // not in the alphabet
}

TEST(TeamsCrypto, InviteCodesComeBackFromAnyHeldGeneration) {
    const TeamKey first = keyOf(1);
    const auto invite = TeamsCrypto::newInvite("team-1", "Ann@Example.com", first);
    EXPECT_EQ(invite.code.size(), 64);
    // The invite was sealed with the key of generation 1, so holding that key among others is
    // enough, and holding generation 2 alone is not. The team and the address must match as well,
    // the address without regard to case.
    const TeamKeys keys = keysOf({{1, 1}, {2, 50}});
    EXPECT_EQ(TeamsCrypto::code(invite.sealed, "team-1", "ann@example.COM", keys), invite.code);
    EXPECT_EQ(TeamsCrypto::code(invite.sealed, "team-2", "ann@example.com", keys), std::nullopt);
    EXPECT_EQ(TeamsCrypto::code(invite.sealed, "team-1", "bo@example.com", keys), std::nullopt);
    EXPECT_EQ(TeamsCrypto::code(invite.sealed, "team-1", "ann@example.com", keysOf({{2, 50}})), std::nullopt);
}

TEST(TeamsCrypto, GoldenProofAndBatchKey) {
    const QString code = base32::grouped(base32::encode(keyOf(100).exposedCopy()));
    EXPECT_EQ(TeamsCrypto::proof(code, "team-1", "Ann@Example.com", "device-1", "PUBKEY"),
              QString("KEnAdDIDQB9sCOJ9YQFvV2AatQ3bxWcRYUCQOINIPNA="));
    // Text that is not a valid code gives no proof instead of an exception.
    EXPECT_EQ(TeamsCrypto::proof("not a code", "team-1", "a", "d", "k"), std::nullopt);

    const TeamKey key = keyOf(0);
    // The explicit length keeps the NUL inside the second text. With it, a negative number and a
    // non-ASCII letter are covered by the stored value; the next check does the same for an empty
    // list.
    EXPECT_EQ(TeamsCrypto::batchKey("device-1", -42,
                                    {"a", QString::fromUtf8("b\0c", 3), QString::fromUtf8("é")}, key),
              "22a3ddb6ff5d627a3cacb9550ec8128748e7e1fa7a0675186821bf4e8599d47a");
    EXPECT_EQ(TeamsCrypto::batchKey("device-1", 7, {}, key),
              "3c03342dbadd0ca8053f7370af72c96c8638210a0fdee49244b7c50c99cb862c");
    // Where one plaintext ends and the next begins matters.
    EXPECT_NE(TeamsCrypto::batchKey("d", 1, {"ab", "c"}, key),
              TeamsCrypto::batchKey("d", 1, {"a", "bc"}, key));
}

struct InvitedDevice {
    RemoteDevice device;
    TeamKeys keys;
};

// Makes a device whose invite was issued to one address and whose proof was made for another, so a
// test can vary them separately. The email is stored in lower case. The proof is set last because
// it is computed from the device id and public key already in the record.
InvitedDevice invitedDevice(const QString& invitedAs, const QString& provedAs) {
    TeamKeys keys = keysOf({{1, 1}});
    const auto invite = TeamsCrypto::newInvite("team-1", invitedAs, keys.at(1));
    const DeviceKey deviceKey = deviceOf(70);
    RemoteDevice device{"device-9",
                        deviceKey.publicKeyText(),
                        1,
                        QString("acc-9"),
                        provedAs.toLower(),
                        std::nullopt,
                        invite.sealed,
                        std::nullopt};
    device.proof = TeamsCrypto::proof(invite.code, "team-1", provedAs, device.deviceId, device.publicKey);
    return {device, std::move(keys)};
}

TEST(TeamsCrypto, InviteProofs) {
    auto [device, keys] = invitedDevice("Ann@Example.com", "ann@EXAMPLE.com");
    EXPECT_TRUE(TeamsCrypto::wasInvited(device, "team-1", keys));
    EXPECT_FALSE(TeamsCrypto::wasInvited(device, "team-2", keys));
    // The generation number is the same but the key differs, so the sealed invite cannot be
    // opened.
    EXPECT_FALSE(TeamsCrypto::wasInvited(device, "team-1", keysOf({{1, 2}})));

    RemoteDevice swapped = device;
    // Both values are still present, but in each other's place; the proof binds each to its own
    // role.
    std::swap(swapped.deviceId, swapped.publicKey);
    EXPECT_FALSE(TeamsCrypto::wasInvited(swapped, "team-1", keys));
    RemoteDevice noProof = device;
    // A missing proof or email gives false rather than an exception.
    noProof.proof.reset();
    EXPECT_FALSE(TeamsCrypto::wasInvited(noProof, "team-1", keys));
    RemoteDevice noEmail = device;
    noEmail.email.reset();
    EXPECT_FALSE(TeamsCrypto::wasInvited(noEmail, "team-1", keys));
    RemoteDevice otherAddress = device;
    otherAddress.email = "bo@example.com";
    EXPECT_FALSE(TeamsCrypto::wasInvited(otherAddress, "team-1", keys));
}

TEST(TeamsCrypto, Approvals) {
    const TeamKey key = keyOf(1);
    RemoteDevice device{"device-9", deviceOf(70).publicKeyText(), 3, QString("acc-9"), {}, {}, {}, {}};
    // The approval is bound to the team, generation, device, public key and account, and sealed
    // with the team key. The copies below change one of these at a time, and the old approval must
    // stop counting.
    device.approval = TeamsCrypto::sealApproval("team-1", device, key);
    ASSERT_TRUE(device.approval);
    EXPECT_TRUE(TeamsCrypto::isApproved(device, "team-1", key));
    EXPECT_FALSE(TeamsCrypto::isApproved(device, "team-2", key));
    EXPECT_FALSE(TeamsCrypto::isApproved(device, "team-1", keyOf(2)));

    RemoteDevice later = device;
    later.generation = 4;
    EXPECT_FALSE(TeamsCrypto::isApproved(later, "team-1", key));
    RemoteDevice otherAccount = device;
    otherAccount.accountId = "acc-1";
    EXPECT_FALSE(TeamsCrypto::isApproved(otherAccount, "team-1", key));

    RemoteDevice version2 = device;
    // All other fields are right and the key is the correct one, so the version number is the sole
    // reason to refuse.
    version2.approval =
        TeamsCrypto::seal(R"({"v":2,"team":"team-1","generation":3,"device":"device-9","publicKey":")" +
                              device.publicKey + R"(","account":"acc-9"})",
                          key);
    EXPECT_FALSE(TeamsCrypto::isApproved(version2, "team-1", key));

    RemoteDevice keyless = device;
    keyless.accountId.reset();
    // An approval names the account, so without one none can be made.
    EXPECT_EQ(TeamsCrypto::sealApproval("team-1", keyless, key), std::nullopt);
}

TEST(DeviceKey, LoadOrCreate) {
    InMemoryKeychain keychain;
    keychain.write("session-json", TeamsKeychainItems::session());
    const DeviceKey first = DeviceKey::loadOrCreate(keychain);
    EXPECT_EQ(keychain.read(TeamsKeychainItems::session()), std::nullopt);  // a new key signs out
    // Written again to show that loading an existing key, unlike making a new one, leaves the
    // session alone.
    keychain.write("session-json", TeamsKeychainItems::session());
    const DeviceKey again = DeviceKey::loadOrCreate(keychain);
    EXPECT_TRUE(again.privateKey() == first.privateKey());
    EXPECT_EQ(keychain.read(TeamsKeychainItems::session()), QByteArray("session-json"));

    // A stored key of 31 bytes is unusable, so it is replaced and the new key is written back.
    keychain.write(QByteArray(31, 'k'), TeamsKeychainItems::deviceKey());
    const DeviceKey replaced = DeviceKey::loadOrCreate(keychain);
    EXPECT_FALSE(replaced.privateKey() == first.privateKey());
    EXPECT_EQ(keychain.read(TeamsKeychainItems::deviceKey()), replaced.privateKey().exposedCopy());

    InMemoryKeychain failing;
    failing.failWith(-2);
    // A keychain that fails must raise an error and not be treated as empty, since a new key would
    // replace the device's identity.
    EXPECT_THROW(DeviceKey::loadOrCreate(failing), KeychainError);
}

}  // namespace
}  // namespace vantel
