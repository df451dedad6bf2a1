// The header's company line through the note thread link.
#include "NoteViewFixture.h"
#include "Notes/Views/Links/NoteThreadLink.h"
#include "Notes/Views/NoteHeaderView.h"

#include <QPushButton>

#include <map>

namespace vantel::test {
namespace {

using namespace std::chrono_literals;

// Companies by Message-ID; a lookup may be held until released, or fail.
struct FakeThreads {
    std::map<QString, ThreadPosition> positions;
    bool hold = false;
    bool fail = false;
    int lookups = 0;
    std::vector<std::shared_ptr<EditorDelay>> held;

    NoteThreadLink::Lookup lookup() {
        return [this](MessageIdentity identity) -> QCoro::Task<std::optional<ThreadPosition>> {
            ++lookups;
            if (hold) {
                auto gate = std::make_shared<EditorDelay>();
                held.push_back(gate);
                co_await *gate;
            }
            if (fail) throw std::runtime_error("organizer unavailable");
            auto found = positions.find(identity.messageID().value_or(QString()));
            if (found == positions.end()) co_return std::nullopt;
            // A copy: QCoro's co_return moves from an lvalue of another type than the result's.
            std::optional<ThreadPosition> answer = found->second;
            co_return answer;
        };
    }
};

ThreadPosition contoso(int position, int count) {
    static const QUuid id = QUuid::createUuid();
    return {{id, "Contoso", QStringLiteral("contoso.example"), count, std::nullopt}, position};
}

class NoteWindowCompanyLine : public NoteViewFixture {
protected:
    FakeThreads threads;
    std::vector<QUuid> opened;
    NoteThreadLink link{threads.lookup(), [this](QUuid id) { opened.push_back(id); }};

    void SetUp() override {
        NoteEditorView::Options options;
        options.threadLink = &link;
        makeView(std::move(options));
    }
    QPushButton* line() const { return view->header()->companyButton(); }
};

TEST_F(NoteWindowCompanyLine, ShowsTheCompanyAndOpensIt) {
    threads.positions["a@example.com"] = contoso(2, 5);
    select("a");
    ASSERT_FALSE(line()->isHidden());
    EXPECT_EQ(line()->text(), "Contoso · 2 of 5");
    EXPECT_EQ(line()->toolTip(), "Show this company in Home");
    line()->click();
    EXPECT_EQ(opened, std::vector<QUuid>({contoso(2, 5).summary.id}));

    select("nowhere");
    EXPECT_TRUE(line()->isHidden());
}

TEST_F(NoteWindowCompanyLine, ReloadsForAnotherEmailAndWhenHomesCompaniesChange) {
    threads.positions["a@example.com"] = contoso(1, 2);
    threads.positions["b@example.com"] = contoso(2, 2);
    select("a");
    select("b");
    EXPECT_EQ(line()->text(), "Contoso · 2 of 2");

    // Filing the shown email while it stays selected changes Home's list, and the line follows.
    threads.positions["b@example.com"] = contoso(3, 3);
    const int before = threads.lookups;
    link.setThreads({contoso(3, 3).summary});
    EXPECT_EQ(threads.lookups, before + 1);
    EXPECT_EQ(line()->text(), "Contoso · 3 of 3");
    link.setThreads({contoso(3, 3).summary});  // the same list: no lookup
    EXPECT_EQ(threads.lookups, before + 1);
    // A list as long, one field of one company changed: looked up again.
    for (const auto& change : std::vector<std::function<void(ThreadSummary&)>>{
             [](ThreadSummary& c) { c.itemCount = 4; }, [](ThreadSummary& c) { c.name = "Contoso Ltd"; },
             [](ThreadSummary& c) { c.domain.reset(); },
             [](ThreadSummary& c) { c.lastMailDate = Clock::WallTime(std::chrono::seconds(1)); }}) {
        ThreadSummary changed = contoso(3, 3).summary;
        change(changed);
        const int lookups = threads.lookups;
        link.setThreads({changed});
        EXPECT_EQ(threads.lookups, lookups + 1);
        link.setThreads({contoso(3, 3).summary});
    }
}

TEST_F(NoteWindowCompanyLine, AFailedOrOverTakenLookupLeavesNoStaleLine) {
    threads.positions["a@example.com"] = contoso(1, 2);
    threads.positions["b@example.com"] = contoso(2, 2);
    select("a");
    ASSERT_EQ(line()->text(), "Contoso · 1 of 2");

    threads.hold = true;
    select("b");
    link.show(MessageIdentity::rfc("account-1", "nowhere@example.com"));
    ASSERT_EQ(threads.held.size(), 2u);
    threads.held[1]->finish(true);  // the newer answer: no company
    threads.held[0]->finish(true);  // the older one arrives late and is dropped
    EXPECT_TRUE(line()->isHidden());

    threads.hold = false;
    threads.fail = true;
    link.show(MessageIdentity::rfc("account-1", "a@example.com"));
    EXPECT_FALSE(link.line().has_value());
}

// The link alone: lookups are numbered and only the latest one's answer is shown.
TEST(NoteThreadLinkGenerations, OnlyTheLatestLookupsAnswerIsShown) {
    FakeThreads threads;
    std::vector<QUuid> opened;
    NoteThreadLink link{threads.lookup(), [&](QUuid id) { opened.push_back(id); }};
    const auto rfc = [](const char* id) { return MessageIdentity::rfc("acct", QString::fromLatin1(id)); };
    ThreadPosition acme = contoso(3, 7);
    acme.summary.name = "Acme";
    ThreadPosition big = contoso(1, 1234);
    big.summary.id = QUuid::createUuid();
    threads.positions["a@x"] = acme;
    threads.positions["b@x"] = big;

    QCoro::waitFor(link.show(rfc("a@x")));
    EXPECT_EQ(link.line(), "Acme · 3 of 7");
    QCoro::waitFor(link.show(rfc("b@x")));
    EXPECT_EQ(link.line(), "Contoso · 1 of 1234") << "no thousands separator";
    EXPECT_EQ(link.threadID(), big.summary.id);

    // Two lookups answering in reverse order: the second email's line stays.
    threads.hold = true;
    link.show(rfc("a@x"));
    link.show(rfc("b@x"));
    ASSERT_EQ(threads.held.size(), 2u);
    threads.held[1]->finish(true);
    threads.held[0]->finish(true);
    EXPECT_EQ(link.line(), "Contoso · 1 of 1234");
    EXPECT_EQ(link.threadID(), big.summary.id);

    // No email clears at once, and an answer still on its way is dropped.
    link.show(rfc("a@x"));
    ASSERT_EQ(threads.held.size(), 3u);
    QCoro::waitFor(link.show(std::nullopt));
    EXPECT_EQ(link.line(), std::nullopt);
    threads.held[2]->finish(true);
    EXPECT_EQ(link.line(), std::nullopt);
    EXPECT_EQ(link.threadID(), std::nullopt);

    // A fingerprint-only email or one in no company has no line; open() then does nothing.
    threads.hold = false;
    QCoro::waitFor(link.show(MessageIdentity::fingerprint("acct", "abcd")));
    EXPECT_EQ(link.line(), std::nullopt);
    QCoro::waitFor(link.open());
    EXPECT_TRUE(opened.empty());
    QCoro::waitFor(link.show(rfc("a@x")));
    QCoro::waitFor(link.open());
    EXPECT_EQ(opened, std::vector<QUuid>{acme.summary.id});
}

}  // namespace
}  // namespace vantel::test
