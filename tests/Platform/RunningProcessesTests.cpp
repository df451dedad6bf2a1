#include "Platform/RunningProcesses.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace vantel;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

TEST(RunningProcesses, NamesProcessesByExecutableThenCommandThenShortName) {
    test::TemporaryFolder proc;
    for (const char* pid : {"120", "300", "451", "77", "self"}) QDir().mkpath(proc.file(pid));
    QFile::link("/usr/bin/evolution", proc.file("120/exe"));
    writeFile(proc.file("300/cmdline"), QByteArray("/opt/mail/thunderbird\0-P\0work\0", 30));
    writeFile(proc.file("451/comm"), "thunderbird\n");
    writeFile(proc.file("77/comm"), "bash\n");
    const RunningProcesses processes(proc.path());

    EXPECT_EQ(processes.executableName(120), QStringLiteral("evolution"));
    EXPECT_EQ(processes.executableName(300), QStringLiteral("thunderbird"));
    EXPECT_EQ(processes.executableName(451), QStringLiteral("thunderbird"));
    EXPECT_EQ(processes.executableName(999), std::nullopt);

    EXPECT_EQ(processes.find({"thunderbird"}), 300) << "the lowest pid of the matches";
    EXPECT_EQ(processes.find({"evolution", "thunderbird"}), 120);
    EXPECT_EQ(processes.find({"geary"}), std::nullopt);
    EXPECT_EQ(processes.find({}), std::nullopt);
}
