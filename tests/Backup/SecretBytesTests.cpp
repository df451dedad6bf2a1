/*
 * Checks how a backup passphrase is judged and how its bytes are held. Both the policy and
 * SecretBytes work on the Unicode compatibility form (NFKC), so one passphrase typed in different
 * ways gives the same length, the same verdict and the same bytes. The wipe is seen through a
 * shared release observer, which has to be set before a secret is destroyed and cleared
 * afterwards.
 */
#include "Backup/SecretBytes.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using Problem = BackupPassphrasePolicy::Problem;

TEST(BackupPassphrasePolicy, CountsAndComparesTheCompatibilityForm) {
    struct Case {
        const char* name;
        QString passphrase, confirmation;
        std::optional<Problem> problem;
    };
    const QString twelve = QStringLiteral("abcdefghijkl");
    // Length is judged before the confirmation, so a short passphrase reports tooShort whatever
    // the second field holds. Counting follows normalisation: ten letters and the fi ligature are
    // 11 characters as typed but 12 once split, while ten letters, e and a combining accent are 12
    // as typed but 11 once joined.
    const std::vector<Case> cases = {
        {"eleven", QStringLiteral("abcdefghijk"), QStringLiteral("abcdefghijk"), Problem::tooShort},
        {"eleven, confirmation ignored", QStringLiteral("abcdefghijk"), QStringLiteral("x"),
         Problem::tooShort},
        {"twelve", twelve, twelve, std::nullopt},
        {"twelve, other confirmation", twelve, QStringLiteral("abcdefghijkm"), Problem::mismatch},
        {"full-width letters", QStringLiteral("ａｂｃｄｅｆｇｈｉｊｋｌ"), twelve, std::nullopt},
        {"combining accent counts one", QStringLiteral("abcdefghijke\u0301"),
         QStringLiteral("abcdefghijk\u00e9"), std::nullopt},
        {"accent pair is not two", QStringLiteral("abcdefghije\u0301"), QStringLiteral("abcdefghij\u00e9"),
         Problem::tooShort},
        {"ligature counts two", QStringLiteral("abcdefghij\ufb01"), QStringLiteral("abcdefghijfi"),
         std::nullopt},
        {"twelve spaces", QString(12, u' '), QString(12, u' '), std::nullopt},
        {"spaces are not trimmed", QString(12, u' '), QString(11, u' '), Problem::mismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupPassphrasePolicy::problem(c.passphrase, c.confirmation), c.problem) << c.name;
    EXPECT_EQ(BackupPassphrasePolicy::message(Problem::tooShort), "Use at least 12 characters.");
    EXPECT_EQ(BackupPassphrasePolicy::message(Problem::mismatch), "The two passphrases do not match.");
}

TEST(SecretBytes, HoldsTheNormalFormAndWipesOnRelease) {
    const auto bytes = [](const SecretBytes& secret) {
        return secret.withBytes([](const unsigned char* data, std::size_t size) {
            return std::string(reinterpret_cast<const char*>(data), size);
        });
    };
    // The expected text is in two literals because f is a hex digit and would be read as part of
    // the \xA9 escape.
    EXPECT_EQ(bytes(SecretBytes(QStringLiteral("e\u0301\ufb01"))),
              "\xC3\xA9"
              "fi");
    EXPECT_EQ(bytes(SecretBytes(QStringLiteral("\u00e9fi"))),
              bytes(SecretBytes(QStringLiteral("e\u0301fi"))));
    EXPECT_EQ(SecretBytes(QString()).length(), 0u);

    std::vector<unsigned char> seen;
    // The observer gets the buffer at release, when it should already be zeroed, and copies it
    // because the memory does not outlast the call.
    SecretBytes::releaseObserver() = [&](const unsigned char* data, std::size_t size) {
        seen.assign(data, data + size);
    };
    {
        SecretBytes secret(QStringLiteral("correct horse battery staple"));
        EXPECT_EQ(secret.length(), 28u);
    }
    // The observer holds a reference to the local vector, so it must go before this test returns.
    SecretBytes::releaseObserver() = nullptr;
    // The size shows that the observer ran and saw the full buffer, not one already emptied.
    ASSERT_EQ(seen.size(), 28u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 28);
}

}  // namespace
}  // namespace vantel
