#include "Mail/MailPermission.h"
#include "StandInProcess.h"

#include <QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace vantel;

TEST(MailPermission, StatusMapping) {
    const struct {
        int status;
        MailAutomationAccess access;
    } cases[] = {{0, MailAutomationAccess::allowed},           {-1744, MailAutomationAccess::notAsked},
                 {-600, MailAutomationAccess::mailNotRunning}, {-1743, MailAutomationAccess::denied},
                 {-1, MailAutomationAccess::denied},           {1, MailAutomationAccess::denied}};
    for (const auto& c : cases) {
        std::atomic<bool> askedUser = false;
        std::atomic<bool> offThread = false;
        QThread* caller = QThread::currentThread();
        MailPermission permission([&, status = c.status](bool ask) {
            askedUser = ask;
            offThread = QThread::currentThread() != caller;
            return status;
        });
        EXPECT_EQ(QCoro::waitFor(permission.ask()), c.access) << c.status;
        EXPECT_TRUE(askedUser);
        EXPECT_TRUE(offThread);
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
    mail.control("running", {{"on", false}});
    EXPECT_EQ(QCoro::waitFor(MailPermission().ask()), MailAutomationAccess::mailNotRunning);
}
