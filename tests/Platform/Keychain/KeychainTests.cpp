/*
 * Holds the in-memory store and the system keychain to one shared contract, then checks failures
 * and the separation of services. Tests against a real Secret Service run only when
 * VANTEL_SECRET_SERVICE_SESSION is set, and the test of a missing service runs only when it is
 * not. That split keeps the changed bus address away from the tests that need a working bus.
 */
#include "Doubles/InMemoryKeychain.h"
#include "Platform/Keychain/KeychainError.h"
#include "Platform/Keychain/SystemKeychain.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <cstdlib>
#include <functional>
#include <memory>

namespace vantel {
namespace {

// The contract every store keeps, run against a given store.
void checkContract(KeychainStoring& store) {
    EXPECT_EQ(store.read("never-written"), std::nullopt);

    // The value comes first and the account second. The second write to the same account must
    // replace the first value.
    store.write("first", "token");
    // The explicit length of 12 keeps the zero byte and what follows; built from the bare literal,
    // the array would stop after the 6 bytes of "second".
    store.write(QByteArray("second\0bytes", 12), "token");
    EXPECT_EQ(store.read("token"), QByteArray("second\0bytes", 12));

    store.remove("token");
    EXPECT_EQ(store.read("token"), std::nullopt);
    EXPECT_NO_THROW(store.remove("token"));  // a missing item is no failure
}

TEST(KeychainInMemory, KeepsTheStoreContract) {
    InMemoryKeychain store;
    checkContract(store);
}

TEST(KeychainInMemory, InjectedFailureThrowsOnEveryCall) {
    InMemoryKeychain store;
    store.write("kept", "a");
    // The failure stays in force for every call until it is cleared with nullopt.
    store.failWith(-25308);
    EXPECT_THROW(store.read("a"), KeychainError);
    EXPECT_THROW(store.write("b", "a"), KeychainError);
    EXPECT_THROW(store.remove("a"), KeychainError);
    store.failWith(std::nullopt);
    // Still "kept": the failed write of "b" and the failed remove changed nothing.
    EXPECT_EQ(store.read("a"), QByteArray("kept"));
}

// No Secret Service on the bus: every call fails, and no file stands in for it.
TEST(KeychainSecretServiceMissing, EveryCallFailsWithTheStoresError) {
    // The setenv below lasts for the rest of the process, so it must not run where the keyring
    // tests need their bus.
    if (std::getenv("VANTEL_SECRET_SERVICE_SESSION")) GTEST_SKIP() << "runs outside the keyring session";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantel-no-bus", 1);
    SystemKeychain store("app.vantel.test");
    EXPECT_THROW(store.read("token"), KeychainError);
    EXPECT_THROW(store.write("secret", "token"), KeychainError);
    EXPECT_THROW(store.remove("token"), KeychainError);
}

// Runs only inside with-private-keyring.sh (see CMakeLists.txt).
class KeychainSecretServiceSession : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running.
    void SetUp() override {
        if (!std::getenv("VANTEL_SECRET_SERVICE_SESSION"))
            GTEST_SKIP() << "needs the private keyring session";
    }
};

TEST_F(KeychainSecretServiceSession, KeepsTheStoreContract) {
    // A fresh UUID gives each run a service name of its own, so items left by an earlier run
    // cannot upset the contract.
    SystemKeychain store("app.vantel.test." + QUuid::createUuid().toString(QUuid::WithoutBraces));
    checkContract(store);
}

TEST_F(KeychainSecretServiceSession, StoresWithDifferentServicesKeepTheirItemsApart) {
    SystemKeychain outlook("app.vantel.outlook");
    SystemKeychain teams("app.vantel.teams");
    outlook.write("outlook secret", "outlook-token");
    EXPECT_EQ(teams.read("outlook-token"), std::nullopt);
    // Removing the same account name under the other service must not touch this item.
    teams.remove("outlook-token");
    EXPECT_EQ(outlook.read("outlook-token"), QByteArray("outlook secret"));
    // A newly built store finds the item too: it belongs to the service name, not to the object
    // that wrote it.
    EXPECT_EQ(SystemKeychain("app.vantel.outlook").read("outlook-token"), QByteArray("outlook secret"));
    // The service names here are fixed, so the item is removed rather than left for the next run.
    outlook.remove("outlook-token");
}

}  // namespace
}  // namespace vantel
