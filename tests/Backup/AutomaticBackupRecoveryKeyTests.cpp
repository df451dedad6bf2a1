/*
 * Tests the text form of the recovery key: encoding bytes, decoding them, tidying typed input and
 * grouping for display. Two levels of strictness are kept apart: decode takes the canonical form
 * alone, while canonical accepts many typed variants and returns that form. Most checks use
 * freshly made random keys, so they rely on properties that hold for whatever key comes out.
 */
#include "Backup/AutomaticBackupRecoveryKey.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using Key = AutomaticBackupRecoveryKey;

QString made() {
    return QString::fromLatin1(Key::make().view());
}

TEST(AutomaticBackupRecoveryKey, EncodesMostSignificantBitFirst) {
    // The 24 bits of "abc" split into fives as 01100 00101 10001 00110 0011, the last filled with
    // a zero bit to 00110: values 12, 5, 17, 6, 6, hence C5H66.
    EXPECT_EQ(Key::encode("abc"), QStringLiteral("C5H66"));
    EXPECT_EQ(Key::encode({}), QString());
    EXPECT_EQ(Key::encode(QByteArray(1, '\0')), QStringLiteral("00"));
    EXPECT_EQ(Key::encode(QByteArray(5, '\xff')), QStringLiteral("ZZZZZZZZ"));
    // 32 bytes are 256 bits: 51 symbols carry 255 of them and a 52nd carries the last one.
    EXPECT_EQ(Key::encode(QByteArray(32, '\0')).size(), 52);
}

TEST(AutomaticBackupRecoveryKey, MadeKeysAreCanonicalAndDecode) {
    for (int i = 0; i < 20; ++i) {
        const QString key = made();
        ASSERT_EQ(key.size(), 52);
        // The last symbol holds one key bit followed by four zero bits, so it is 00000 (0) or
        // 10000 (G).
        EXPECT_TRUE(key.endsWith('0') || key.endsWith('G')) << key.toStdString();
        for (const QChar c : key) EXPECT_TRUE(QString::fromLatin1(Key::alphabet).contains(c));
        const auto bytes = Key::decode(key);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(Key::encode(*bytes), key);
        const QByteArray ascii = key.toLatin1();
        EXPECT_TRUE(Key::isValid(reinterpret_cast<const unsigned char*>(ascii.constData()), ascii.size()));
    }
}

TEST(AutomaticBackupRecoveryKey, TypedFormsComeBackCanonical) {
    const QString key = made();
    const QString grouped = Key::grouped(key);
    // 52 symbols make 13 groups of four, with 12 hyphens between them: 52 + 12 = 64.
    EXPECT_EQ(grouped.size(), 64);
    EXPECT_EQ(grouped.count('-'), 12);
    EXPECT_FALSE(Key::decode(grouped));
    EXPECT_FALSE(Key::decode(key.toLower()));

    // A key with every look-alike symbol in it, to test the mappings.
    const QString withLookalikes = QStringLiteral("0101") + key.mid(4);
    // Positions 0 to 3 become o, i, O, L and must read as 0, 1, 0, 1. The other 48 symbols, the
    // constrained last one included, come from a real key.
    QString typed = withLookalikes.toLower();
    typed[0] = 'o';
    typed[1] = 'i';
    typed[2] = 'O';
    typed[3] = 'L';
    const struct {
        const char* name;
        QString text;
        QString expected;
    } accepted[] = {
        {"grouped", grouped, key},
        {"lower case", key.toLower(), key},
        {"spaces, tabs and line breaks",
         QStringLiteral(" ") + key.left(10) + "\t" + key.mid(10, 10) + "\n" + key.mid(20) + "\r\n", key},
        {"hyphens anywhere", QStringLiteral("-") + key.left(3) + "--" + key.mid(3) + "-", key},
        {"no-break and ideographic spaces", key.left(26) + QChar(0x00A0) + QChar(0x3000) + key.mid(26), key},
        {"o, i, O and L for zero and one", typed, withLookalikes},
    };
    for (const auto& row : accepted) {
        const auto canonical = Key::canonical(row.text);
        ASSERT_TRUE(canonical) << row.name;
        EXPECT_EQ(*canonical, row.expected) << row.name;
    }

    QString badLast = key;
    // Turns 0 into 1 or G into H, which sets a filler bit that no key byte holds. Length and
    // alphabet stay right, so only the check on the last symbol can refuse it.
    badLast[51] = badLast[51] == '0' ? '1' : 'H';
    const struct {
        const char* name;
        QString text;
    } refused[] = {
        {"a U", QStringLiteral("U") + key.mid(1)},
        {"an en dash", key.left(4) + QChar(0x2013) + key.mid(4)},
        {"51 symbols", key.left(51)},
        {"53 symbols", key + "0"},
        {"last symbol neither 0 nor G", badLast},
        {"empty", QString()},
    };
    for (const auto& row : refused) EXPECT_FALSE(Key::canonical(row.text)) << row.name;
}

TEST(AutomaticBackupRecoveryKey, GroupsAnyText) {
    EXPECT_EQ(Key::grouped(QString()), QString());
    // A short last group is kept as it is, and a full last group gets no hyphen after it.
    EXPECT_EQ(Key::grouped(QStringLiteral("ABCDEFGHJ")), QStringLiteral("ABCD-EFGH-J"));
    EXPECT_EQ(Key::grouped(QStringLiteral("ABCD")), QStringLiteral("ABCD"));
}

}  // namespace
}  // namespace vantel
