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
    const QByteArray session = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    for (const char* pid : {"120", "300", "451", "77"})
        writeFile(proc.file(QStringLiteral("%1/environ").arg(pid)),
                  QByteArray("HOME=/home/ann") + '\0' + session + '\0');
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

// Another desktop of the same user has its own runtime folder; its mail client is not the
// one this session's windows can reach.
TEST(RunningProcesses, FindsOnlyProcessesOfThisSession) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    test::TemporaryFolder proc;
    for (const char* pid : {"200", "300", "400"}) {
        QDir().mkpath(proc.file(pid));
        writeFile(proc.file(QStringLiteral("%1/comm").arg(pid)), "thunderbird\n");
    }
    writeFile(proc.file("200/environ"), QByteArray("XDG_RUNTIME_DIR=/tmp/other-desktop\0", 35));
    writeFile(proc.file("300/environ"), QByteArray("PATH=/usr/bin\0", 14));
    writeFile(proc.file("400/environ"), QByteArray("LANG=C\0XDG_RUNTIME_DIR=/run/user/1000\0", 38));
    const RunningProcesses processes(proc.path());

    EXPECT_EQ(processes.find({"thunderbird"}), 400) << "200 is another session's, 300 names none";
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(processes.find({"thunderbird"}), 200) << "with no runtime folder of its own, any counts";
    qputenv("XDG_RUNTIME_DIR", saved);
    if (saved.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
}
