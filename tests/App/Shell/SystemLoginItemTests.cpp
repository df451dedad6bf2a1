/*
 * Checks the login item, which is a desktop entry in the autostart folder below a configuration
 * folder. Enabling writes the entry, disabling removes the registration, and the status is read
 * back from what is on disk. The static helpers are tested apart: they choose the program to start
 * and escape its path for the entry.
 */
#include "App/Shell/SystemLoginItem.h"
#include "Support/PrivateFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vantel;
using Status = LoginItemControlling::Status;

TEST(SystemLoginItem, RegistersAndUnregistersAnAutostartEntry) {
    test::TemporaryFolder config;
    SystemLoginItem item(config.path(), "/opt/vantel/bin/vantel");
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.setEnabled(true);
    EXPECT_EQ(item.status(), Status::enabled);
    QFile entry(config.file("autostart/vantel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The leading line break matters: without it the text would also match inside the TryExec
    // line.
    EXPECT_TRUE(text.contains("\nExec=/opt/vantel/bin/vantel\n"));
    // A session leaves the entry alone once the program is gone.
    EXPECT_TRUE(text.contains("\nTryExec=/opt/vantel/bin/vantel\n"));
    item.setEnabled(false);
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.setEnabled(false);  // nothing to undo
}

TEST(SystemLoginItem, AnEntryTheUserTurnedOffIsNotRegistered) {
    test::TemporaryFolder config;
    SystemLoginItem item(config.path(), "/usr/bin/vantel");
    item.setEnabled(true);
    // The entry still exists with the same Exec line, so the status has to depend on its content,
    // here Hidden=true, and not just on the file being there.
    writeFileAtomically(item.entryPath(), "[Desktop Entry]\nExec=/usr/bin/vantel\nHidden=true\n");
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST(SystemLoginItem, AFolderThatCannotBeWrittenFails) {
    test::TemporaryFolder config;
    QFile blocker(config.file("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    SystemLoginItem item(config.path(), "/usr/bin/vantel");
    // The plain file blocks creation of the folder. The failure reaches the caller as an
    // exception, and asking for the status afterwards still works.
    EXPECT_THROW(item.setEnabled(true), FileError);
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST(SystemLoginItem, ExecPathsAreQuotedAsDesktopEntriesRequire) {
    EXPECT_EQ(SystemLoginItem::execLine("/usr/bin/vantel"), "/usr/bin/vantel");
    EXPECT_EQ(SystemLoginItem::execLine("/home/a b/vantel"), "\"/home/a b/vantel\"");
    // Without C++ escaping the result holds two backslashes before the dollar sign: quoting adds
    // one, and the escaping of desktop entry strings doubles it. A percent sign is doubled
    // instead, as it would otherwise start a field code.
    EXPECT_EQ(SystemLoginItem::execLine("/home/$x/vantel"), "\"/home/\\\\$x/vantel\"");
    EXPECT_EQ(SystemLoginItem::execLine("/opt/100%/vantel"), "/opt/100%%/vantel");
    // TryExec is a plain string: spaces and signs stay, a backslash is doubled.
    EXPECT_EQ(SystemLoginItem::tryExecValue("/home/a b/100%/vantel"), "/home/a b/100%/vantel");
    EXPECT_EQ(SystemLoginItem::tryExecValue("/home/a\\b/vantel"), "/home/a\\\\b/vantel");
}

TEST(SystemLoginItem, TheEntryStartsTheInstalledVantelWhenThereIsOne) {
    test::TemporaryFolder bin;
    test::TemporaryFolder empty;
    const QString running = "/home/a/build/src/App/vantel";
    // Nothing installed: the running binary, made absolute.
    EXPECT_EQ(SystemLoginItem::startExecutable(running, {empty.path()}), running);
    EXPECT_TRUE(SystemLoginItem::startExecutable("vantel", {empty.path()}).startsWith('/'));
    // A file named vantel that cannot run is not an installed copy.
    QFile installed(bin.file("vantel"));
    // A newly created file has no execute permission, which is what makes the search pass over it
    // until the permissions change below.
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    EXPECT_EQ(SystemLoginItem::startExecutable(running, {bin.path()}), running);
    installed.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The folders are searched in order, and one without a match does not end the search.
    EXPECT_EQ(SystemLoginItem::startExecutable(running, {empty.path(), bin.path()}), bin.file("vantel"));
}
