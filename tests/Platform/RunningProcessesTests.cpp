/*
 * Tests the lookup of running programs on a temporary folder laid out like /proc, with one
 * numbered folder per process. The tests write exe links and cmdline, comm and environ files, then
 * ask RunningProcesses for a pid's program name or for the lowest pid that matches a list of
 * names. The search also depends on XDG_RUNTIME_DIR, both in the test's own environment and in
 * each process's environ file, so the tests keep the two in step or set them apart on purpose.
 */
#include "Platform/RunningProcesses.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace vantel;

namespace {

// The process folder must exist already, since opening a file creates no folders. A failed ASSERT
// returns from this helper only; the test itself goes on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

TEST(RunningProcesses, NamesProcessesByExecutableThenCommandThenShortName) {
    test::TemporaryFolder proc;
    // "self" stands among the pids as in the real /proc, and is no number.
    for (const char* pid : {"120", "300", "451", "77", "self"}) QDir().mkpath(proc.file(pid));
    // A symbolic link whose target need not exist; the name is taken from the last part of the
    // target path.
    QFile::link("/usr/bin/evolution", proc.file("120/exe"));
    // Arguments are separated by zero bytes, so the length of 30 is given. The name comes from the
    // first argument without its folder, giving "thunderbird".
    writeFile(proc.file("300/cmdline"), QByteArray("/opt/mail/thunderbird\0-P\0work\0", 30));
    // The newline at the end of comm must not become part of the name.
    writeFile(proc.file("451/comm"), "thunderbird\n");
    writeFile(proc.file("77/comm"), "bash\n");
    // The processes get the runtime folder of the test run itself; otherwise find would leave them
    // out as another session's.
    const QByteArray session = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    for (const char* pid : {"120", "300", "451", "77"})
        writeFile(proc.file(QStringLiteral("%1/environ").arg(pid)),
                  QByteArray("HOME=/home/ann") + '\0' + session + '\0');
    const RunningProcesses processes(proc.path());

    EXPECT_EQ(processes.executableName(120), QStringLiteral("evolution"));
    EXPECT_EQ(processes.executableName(300), QStringLiteral("thunderbird"));
    EXPECT_EQ(processes.executableName(451), QStringLiteral("thunderbird"));
    EXPECT_EQ(processes.executableName(999), std::nullopt);

    // 300 and 451 both match, one by command line and one by short name.
    EXPECT_EQ(processes.find({"thunderbird"}), 300) << "the lowest pid of the matches";
    EXPECT_EQ(processes.find({"evolution", "thunderbird"}), 120);
    EXPECT_EQ(processes.find({"geary"}), std::nullopt);
    // An empty list of names matches nothing, rather than everything.
    EXPECT_EQ(processes.find({}), std::nullopt);
}

// Another desktop of the same user has its own runtime folder; its mail client is not the
// one this session's windows can reach.
TEST(RunningProcesses, FindsOnlyProcessesOfThisSession) {
    // The variable belongs to the whole test process, so it is put back at the end. The checks are
    // EXPECTs, which do not leave the test before that.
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
    // The same object now gives another answer, so find goes by the environment at the time of the
    // call, not by that at construction.
    EXPECT_EQ(processes.find({"thunderbird"}), 200) << "with no runtime folder of its own, any counts";
    qputenv("XDG_RUNTIME_DIR", saved);
    // qgetenv returns an empty array for an unset variable, and the line above would have left it
    // set but empty.
    if (saved.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
}

// Thunderbird's content processes run under its names too; those of a Thunderbird that has
// just quit may outlive it, and a new Thunderbird is no helper of the old one.
TEST(RunningProcesses, LeavesOutAProgramsHelperProcesses) {
    test::TemporaryFolder proc;
    const QByteArray session = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    const auto process = [&](const char* pid, const QByteArray& commandLine) {
        QDir().mkpath(proc.file(pid));
        writeFile(proc.file(QStringLiteral("%1/cmdline").arg(pid)), commandLine);
        writeFile(proc.file(QStringLiteral("%1/environ").arg(pid)), session + '\0');
    };
    // The program name matches the list below; it is the argument -contentproc that marks the
    // process as a helper.
    process("420",
            QByteArray("/usr/lib/thunderbird/thunderbird-bin\0-contentproc\0-isForBrowser\0tab\0", 68));
    const QStringList names{"thunderbird", "thunderbird-bin"};
    const QStringList helpers{"-contentproc"};
    EXPECT_EQ(RunningProcesses(proc.path()).find(names, helpers), std::nullopt)
        << "the helpers left behind are no running Thunderbird";
    // Without the helper list the same process is found, which shows that the argument alone ruled
    // it out.
    EXPECT_EQ(RunningProcesses(proc.path()).find(names), 420);

    process("512",
            QByteArray("/usr/lib/thunderbird/thunderbird\0--name=thunderbird\0-profile\0/home/ann/tb\0", 74));
    // 420 is lower and matches by name, but it is passed over as a helper, so the answer is 512.
    EXPECT_EQ(RunningProcesses(proc.path()).find(names, helpers), 512);
}
