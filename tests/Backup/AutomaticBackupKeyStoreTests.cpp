/*
 * Tests how the automatic backup key is loaded, created, relabelled or refused through a
 * KeychainStoring. checkContract runs one sequence of steps over whichever keychain it gets: the
 * in-memory one and, in a prepared session, the system one. The store and the test share the same
 * keychain object, so a test can read or alter the stored item behind the store's back and then
 * load again. Failed loads go through keyFailureOf, which turns the exception into a value to
 * compare.
 */
#include "Backup/AutomaticBackupFailure.h"
#include "Backup/AutomaticBackupKeyStore.h"
#include "Backup/AutomaticBackupRecoveryKey.h"
#include "Doubles/InMemoryKeychain.h"
#include "Platform/Keychain/SystemKeychain.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <cstdlib>

namespace vantel {
namespace {

using F = AutomaticBackupFailure::Case;
const QString account = QString::fromLatin1(KeychainAutomaticBackupKeyStore::account);
const QString label = QString::fromLatin1(KeychainAutomaticBackupKeyStore::label);

// Catches AutomaticBackupFailure alone; an exception of another type reaches GoogleTest and fails
// the test there.
F keyFailureOf(AutomaticBackupKeyProviding& store) {
    try {
        store.loadOrCreateKey();
    } catch (const AutomaticBackupFailure& failure) {
        return failure.kind();
    }
    // The value returned after this is a filler. The test is already marked failed here, so even a
    // caller that expected cannotWrite would not pass.
    ADD_FAILURE() << "no failure";
    return F::cannotWrite;
}

// Builds the array from pointer and size, which copies the bytes, so the text stays valid after
// the credential is gone.
QByteArray keyText(const AutomaticBackupCredential& credential) {
    return QByteArray(credential.key.view().constData(), credential.key.size());
}

// The key store's whole contract, over any keychain.
void checkContract(const std::shared_ptr<KeychainStoring>& keychain) {
    KeychainAutomaticBackupKeyStore store(keychain);
    const auto first = store.loadOrCreateKey();
    EXPECT_TRUE(first.isNew);
    EXPECT_TRUE(AutomaticBackupRecoveryKey::isValid(QString::fromLatin1(keyText(first))));
    EXPECT_EQ(keychain->read(account), keyText(first));
    EXPECT_EQ(keychain->label(account), label);

    const auto again = store.loadOrCreateKey();
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(keyText(again), keyText(first));

    // A load that finds a good key also puts the label back, without touching the key or reporting
    // it as new.
    keychain->setLabel(account, QStringLiteral("renamed by hand"));
    EXPECT_FALSE(store.loadOrCreateKey().isNew);
    EXPECT_EQ(keychain->label(account), label);

    // Only the canonical form counts; the item is never replaced.
    const QByteArray lower = keyText(first).toLower();
    keychain->write(lower, account, label);
    EXPECT_EQ(keyFailureOf(store), F::keychainUnavailable);
    EXPECT_EQ(keychain->read(account), lower);
    keychain->remove(account);  // the keyring as it was, for a repeat of the test in this session
}

TEST(AutomaticBackupKeyStore, CreatesReadsAndRelabelsInMemory) {
    checkContract(std::make_shared<InMemoryKeychain>());
}

TEST(AutomaticBackupKeyStore, OnlyTheCanonicalFormIsAccepted) {
    const QByteArray key = AutomaticBackupRecoveryKey::make().view();
    const QByteArray canonical(key.constData(), key.size());
    // An empty item counts as present but invalid: it must lead to a failure, not to a new key as
    // a missing item would.
    for (const QByteArray& stored :
         {canonical.toLower(), AutomaticBackupRecoveryKey::grouped(QString::fromLatin1(canonical)).toLatin1(),
          canonical + "\n", QByteArray("\xff\xfe"), QByteArray()}) {
        auto keychain = std::make_shared<InMemoryKeychain>();
        keychain->write(stored, account, label);
        KeychainAutomaticBackupKeyStore store(keychain);
        EXPECT_EQ(keyFailureOf(store), F::keychainUnavailable) << stored.toStdString();
        EXPECT_EQ(keychain->read(account), stored);
        // Still one item, so the refused text was neither removed nor joined by a second entry.
        EXPECT_EQ(keychain->count(), 1);
    }
}

TEST(AutomaticBackupKeyStore, KeychainFailuresAreToldApart) {
    auto keychain = std::make_shared<InMemoryKeychain>();
    KeychainAutomaticBackupKeyStore store(keychain);
    keychain->failWith(2, KeychainError::Kind::accessDenied);
    EXPECT_EQ(keyFailureOf(store), F::keychainAccessDenied);
    keychain->failWith(5);
    EXPECT_EQ(keyFailureOf(store), F::keychainUnavailable);
    keychain->failWith(std::nullopt);
    // Readable again now that the failure is lifted; zero items show that neither failed load
    // stored a key.
    EXPECT_EQ(keychain->count(), 0);

    // A failed relabel leaves the load alone.
    store.loadOrCreateKey();
    // The wrong label gives the next load a reason to relabel, which then fails.
    keychain->setLabel(account, QStringLiteral("other"));
    keychain->failLabelChanges(true);
    EXPECT_FALSE(store.loadOrCreateKey().isNew);
}

// Another copy stores its key between our read and our write: the stored one wins.
class RacingKeychain final : public KeychainStoring {
public:
    std::optional<QByteArray> read(const QString& a) const override { return inner.read(a); }
    void write(const QByteArray& bytes, const QString& a) override { write(bytes, a, a); }
    // The second write replaces the first, so the item already holds theirs when the call returns.
    // A store that trusted its own write instead of reading back would hand out a key that is not
    // in the keychain.
    void write(const QByteArray& bytes, const QString& a, const QString& l) override {
        inner.write(bytes, a, l);
        inner.write(theirs, a, l);
    }
    void remove(const QString& a) override { inner.remove(a); }
    std::optional<QString> label(const QString& a) const override { return inner.label(a); }
    void setLabel(const QString& a, const QString& l) override { inner.setLabel(a, l); }
    InMemoryKeychain inner;
    QByteArray theirs;
};

TEST(AutomaticBackupKeyStore, AKeyStoredMeanwhileWins) {
    auto keychain = std::make_shared<RacingKeychain>();
    const SecureBytes other = AutomaticBackupRecoveryKey::make();
    // Must be set before the load, because write stores whatever theirs holds at that moment.
    keychain->theirs = QByteArray(other.view().constData(), other.size());
    const auto credential = KeychainAutomaticBackupKeyStore(keychain).loadOrCreateKey();
    EXPECT_FALSE(credential.isNew);
    EXPECT_EQ(keyText(credential), keychain->theirs);
}

// Runs only inside with-private-keyring.sh (see CMakeLists.txt): the real Secret Service.
TEST(AutomaticBackupKeyStoreSession, CreatesReadsAndRelabelsInTheKeyring) {
    // Tests only that the variable exists, so an empty value also lets the test run.
    if (!std::getenv("VANTEL_SECRET_SERVICE_SESSION")) GTEST_SKIP() << "needs the private keyring session";
    checkContract(
        std::make_shared<SystemKeychain>(QString::fromLatin1(KeychainAutomaticBackupKeyStore::service)));
}

}  // namespace
}  // namespace vantel
