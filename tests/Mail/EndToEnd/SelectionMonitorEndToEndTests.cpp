// The first half of the main road, for real: the stand-in plays the mail client, the
// provider reads it over its socket, the monitor publishes on the GUI thread.
#include "Mail/MailProvider.h"
#include "Mail/SelectionMonitor.h"
#include "Mail/StandInReader.h"
#include "MailTestSupport.h"
#include "StandInProcess.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace vantel;
using namespace std::chrono_literals;

namespace {

std::optional<QString> rowOf(const MailAccess& access) {
    if (const SelectedMessage* m = access.selectedMessage())
        if (const QString* row = m->mailRowID.get()) return *row;
    return std::nullopt;
}

}  // namespace

TEST(SelectionMonitorEndToEnd, FollowsTheStandInThroughFaults) {
    test::PrivateRuntimeFolder runtime;
    test::StandInProcess mail;
    mail.select({4101});

    auto provider =
        std::make_shared<MailProvider>(std::make_shared<StandInReader>(), &MailProvider::systemIsMailRunning,
                                       nullptr, std::chrono::nanoseconds(1500ms), BackoffPolicy{});
    SelectionMonitor monitor(provider);
    std::vector<MailAccess> announced;
    bool offMainThread = false;
    monitor.setOnSelectionChange([&](const MailObservation& reading) {
        offMainThread = offMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        announced.push_back(reading.access);
    });
    const auto lastIs = [&](auto predicate) {
        return test::spinUntil([&] { return !announced.empty() && predicate(announced.back()); }, 20000);
    };
    monitor.start(std::chrono::nanoseconds(20ms));

    ASSERT_TRUE(lastIs([](const MailAccess& a) { return rowOf(a) == QStringLiteral("4101"); }));
    mail.select({4102});
    ASSERT_TRUE(lastIs([](const MailAccess& a) { return rowOf(a) == QStringLiteral("4102"); }));
    mail.control("permission", {{"state", "refused"}});
    ASSERT_TRUE(lastIs([](const MailAccess& a) { return a == MailAccess::permissionDenied(); }));
    mail.control("reset");
    mail.control("delay", {{"ms", 2500}});
    ASSERT_TRUE(lastIs([](const MailAccess& a) { return a == MailAccess::timedOut(); }));
    // Then the provider holds back: readings come at once, without a reader.
    ASSERT_TRUE(test::spinUntil([&] { return monitor.current() && monitor.current()->latency == 0; }, 5000));
    EXPECT_EQ(monitor.current()->access, MailAccess::timedOut());
    EXPECT_GE(provider->consecutiveTimeouts(), 1);
    monitor.stop();

    // In this order; a loaded machine may add a time-out of its own to the start
    // (a reading can take longer than the deadline there).
    const std::vector<std::function<bool(const MailAccess&)>> expected{
        [](const MailAccess& a) { return rowOf(a) == QStringLiteral("4101"); },
        [](const MailAccess& a) { return rowOf(a) == QStringLiteral("4102"); },
        [](const MailAccess& a) { return a == MailAccess::permissionDenied(); },
        [](const MailAccess& a) { return a == MailAccess::timedOut(); },
    };
    std::vector<const MailAccess*> matched;
    for (const MailAccess& access : announced)
        if (matched.size() < expected.size() && expected[matched.size()](access)) matched.push_back(&access);
    ASSERT_EQ(matched.size(), expected.size());
    EXPECT_LE(announced.size(), expected.size() + 1);
    EXPECT_EQ(matched[0]->selectedMessage()->subject,
              Field<QString>::value("Interview schedule for next week"));
    EXPECT_EQ(matched[1]->selectedMessage()->messageID,
              Field<QString>::value(QStringLiteral("re\u0301sume\u0301-4102@contoso.example")));
    EXPECT_FALSE(offMainThread);
    ASSERT_TRUE(test::spinUntil([&] { return !provider->isBusy(); }, 10000));
}
