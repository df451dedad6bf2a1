#include "Mail/MailPermission.h"
#include "StandInProcess.h"

#include <QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace vantel;

TEST(MailPermission, AnswersOffTheCallersThread) {
    for (const MailAutomationAccess access :
         {MailAutomationAccess::allowed, MailAutomationAccess::notAsked, MailAutomationAccess::mailNotRunning,
          MailAutomationAccess::denied}) {
        std::atomic<bool> askedUser = false;
        std::atomic<bool> offThread = false;
        QThread* caller = QThread::currentThread();
        // The function notes the flag and its thread. Both are atomic because it runs on another
        // thread than the one that reads them.
        MailPermission permission([&, access](bool ask) {
            askedUser = ask;
            offThread = QThread::currentThread() != caller;
            return access;
        });
        EXPECT_EQ(QCoro::waitFor(permission.ask()), access);
        EXPECT_TRUE(askedUser);
        EXPECT_TRUE(offThread);
        // The second call overwrites askedUser with false, which proves that check() doesn't
        // prompt.
        EXPECT_EQ(QCoro::waitFor(permission.check()), access);
        EXPECT_FALSE(askedUser);
    }
}

TEST(MailPermission, AnsweredByTheStandIn) {
    test::PrivateRuntimeFolder runtime;
    EXPECT_EQ(QCoro::waitFor(MailPermission().ask()), MailAutomationAccess::mailNotRunning);
    test::StandInProcess mail;
    EXPECT_EQ(QCoro::waitFor(MailPermission().ask()), MailAutomationAccess::allowed);
    mail.control("permission", {{"state", "refused"}});
    EXPECT_EQ(QCoro::waitFor(MailPermission().ask()), MailAutomationAccess::denied);
    mail.control("permission", {{"state", "undetermined"}});
    EXPECT_EQ(QCoro::waitFor(MailPermission().ask()), MailAutomationAccess::notAsked);
    // The state is still undetermined here; not running takes precedence over it.
    mail.control("running", {{"on", false}});
    EXPECT_EQ(QCoro::waitFor(MailPermission().ask()), MailAutomationAccess::mailNotRunning);
}
