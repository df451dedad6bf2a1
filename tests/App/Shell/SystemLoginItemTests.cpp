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
    EXPECT_TRUE(entry.readAll().contains("\nExec=/opt/vantel/bin/vantel\n"));
    item.setEnabled(false);
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.setEnabled(false);  // nothing to undo
}

TEST(SystemLoginItem, AnEntryTheUserTurnedOffIsNotRegistered) {
    test::TemporaryFolder config;
    SystemLoginItem item(config.path(), "/usr/bin/vantel");
    item.setEnabled(true);
    writeFileAtomically(item.entryPath(), "[Desktop Entry]\nExec=/usr/bin/vantel\nHidden=true\n");
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST(SystemLoginItem, AFolderThatCannotBeWrittenFails) {
    test::TemporaryFolder config;
    QFile blocker(config.file("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    blocker.close();
    SystemLoginItem item(config.path(), "/usr/bin/vantel");
    EXPECT_THROW(item.setEnabled(true), FileError);
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST(SystemLoginItem, ExecPathsAreQuotedAsDesktopEntriesRequire) {
    EXPECT_EQ(SystemLoginItem::execLine("/usr/bin/vantel"), "/usr/bin/vantel");
    EXPECT_EQ(SystemLoginItem::execLine("/home/a b/vantel"), "\"/home/a b/vantel\"");
    EXPECT_EQ(SystemLoginItem::execLine("/home/$x/vantel"), "\"/home/\\\\$x/vantel\"");
    EXPECT_EQ(SystemLoginItem::execLine("/opt/100%/vantel"), "/opt/100%%/vantel");
}
