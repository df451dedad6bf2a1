#include "Support/BoundedRead.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace vantel::test {
namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(BoundedRead, ReadsRegularFilesUpToTheLimitOnly) {
    TemporaryFolder folder;
    write(folder.file("empty"), {});
    write(folder.file("ten"), QByteArray(10, 'x'));
    write(folder.file("latin1"), QByteArray("caf\xe9"));
    QDir(folder.path()).mkdir("folder");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("fifo")).constData(), 0600), 0);

    EXPECT_EQ(readRegularFile(folder.file("empty"), 10), QByteArray());
    EXPECT_EQ(readRegularFile(folder.file("ten"), 10), QByteArray(10, 'x'));
    EXPECT_EQ(readRegularFile(folder.file("ten"), 9), std::nullopt);
    EXPECT_EQ(readRegularFile(folder.file("folder"), 10), std::nullopt);
    EXPECT_EQ(readRegularFile(folder.file("fifo"), 10), std::nullopt);  // refused at once, not waited on
    EXPECT_EQ(readRegularFile(folder.file("missing"), 10), std::nullopt);

    EXPECT_EQ(readUtf8File(folder.file("ten"), 10), QString(10, 'x'));
    EXPECT_EQ(readUtf8File(folder.file("latin1"), 10), std::nullopt);
}

// A file that holds more than its size said when it was opened (as one that grew): read
// whole within the limit, refused past it.
TEST(BoundedRead, AFileLongerThanItsSizeIsReadToTheLimit) {
    const std::optional<QByteArray> status = readRegularFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->startsWith("Name:"));
    EXPECT_GT(status->size(), 64);
    EXPECT_EQ(readRegularFile("/proc/self/status", 64), std::nullopt);
}

}  // namespace
}  // namespace vantel::test
