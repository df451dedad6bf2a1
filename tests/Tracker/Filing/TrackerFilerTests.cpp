// The tracker filer over fakes: Mail's details (held until the test answers), the reader
// (a table of readings by subject), the store (recording, answering or failing) and the
// consent.
#include "Notes/Organizer/OrganizerError.h"
#include "Tracker/Filing/TrackerFiler.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace vantel::test {

namespace {

// Runs twenty passes because one pass may not be enough: a resumed coroutine can queue its next
// step for a later pass. No pass waits for new work, so an operation still held by a test stays
// pending and does not hang the run.
void processEvents() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class HeldDetails final : public MessageDetailsReading {
public:
    // The promise is shared because QPromise can only be moved, while both the suspended details()
    // call and the test that answers it need to reach it.
    struct Ask {
        QString messageID;
        std::shared_ptr<QPromise<std::optional<MessageDetails>>> answer;
    };

    // Serves only reads of the current selection; a scan brings its own details and never comes
    // here. The coroutine stays suspended until answer() finishes the promise, which lets a test
    // change the consent, show another email or release the filer while the read is under way.
    QCoro::Task<std::optional<MessageDetails>> details(QString messageID, MessageLocator at) override {
        EXPECT_TRUE(at.isSelection());
        auto promise = std::make_shared<QPromise<std::optional<MessageDetails>>>();
        promise->start();
        // Recorded before the wait, so a test can count the ask while it is still open. The
        // position in this list is the index that answer() takes.
        asks.push_back({messageID, promise});
        QFuture<std::optional<MessageDetails>> future = promise->future();
        co_return co_await future;
    }
    // Completes one held read and then runs the event loop, so the caller can check the outcome on
    // the next line. An index with no ask behind it throws from at().
    void answer(std::size_t index, std::optional<MessageDetails> details) {
        auto promise = asks.at(index).answer;
        // A second answer is ignored. TearDown relies on this, since it goes over every ask,
        // including those a test has already answered.
        if (promise->future().isFinished()) return;
        promise->addResult(std::move(details));
        promise->finish();
        processEvents();
    }

    std::vector<Ask> asks;
};

// Notes down what the filer hands over and returns a preset result. A throw comes before the note,
// so a failed call leaves no entry, whereas a call answered with none does leave one. Tests that
// count entries depend on this difference.
class RecordingStore final : public FilingStore {
public:
    struct Filed {
        ResolvedIdentity email;
        std::optional<InternshipReading> reading;  // none: recorded into a thread
        MessageLabel label;
        QStringList parents;
    };

    std::optional<QUuid> file(const ResolvedIdentity& email, const InternshipReading& reading,
                              const MessageLabel& label, const QStringList& parents) override {
        if (fails) throw OrganizerError(OrganizerError::Case::database);
        filed.push_back({email, reading, label, parents});
        return answer;
    }
    std::optional<QUuid> record(const ResolvedIdentity& email, const MessageLabel& label,
                                const std::optional<CompanyIdentity>& company,
                                const QStringList& parents) override {
        // The expected company is none for every thread record made here; a filer that began to
        // pass one would fail at this check.
        EXPECT_EQ(company, std::nullopt);
        if (fails) throw OrganizerError(OrganizerError::Case::requiresMessageID);
        filed.push_back({email, std::nullopt, label, parents});
        return answer;
    }

    std::vector<Filed> filed;
    // An ID stands for a successful filing. Set to none, it makes the store accept the call yet
    // report that nothing was filed, which a scan must turn into false.
    std::optional<QUuid> answer = QUuid::createUuid();
    bool fails = false;
};

const QString jobSubject =
    QStringLiteral("Summer 2026 internship application received");  // passes the full rules
const QString maybeSubject = QStringLiteral("Next steps");          // the pre-check only
const QString plainSubject = QStringLiteral("Lunch on Friday?");    // neither

// The date is fixed so that two separate calls give equal summaries. Tests use this to build the
// expected label from a fresh summary instead of keeping the first one.
MessageSummary summary(const QString& subject, const QString& sender = QStringLiteral("Acme <a@acme.com>")) {
    return MessageSummary{subject, std::nullopt, Clock::WallTime(std::chrono::seconds(1'750'000'000)),
                          sender};
}

// The ID is written without angle brackets, the form in which a scanned "<r1@x>" is expected to
// arrive at the store. An account beginning with "outlook:" is how the tests make an Outlook
// email.
ResolvedIdentity rfc(const QString& id, const QString& account = QStringLiteral("ACCT-1")) {
    return {MessageIdentity::rfc(account, id), std::nullopt};
}

// Leaves the recipient domains empty and marks the mail as not sent by the user, so it is read as
// received mail. Parents are what make it a reply.
MessageDetails body(const QString& text, QStringList parents = {}) {
    return MessageDetails{text, std::move(parents), {}, false};
}

// Wires a real filer to the fakes. A shown email goes from messageShown() to the held details,
// then to the reader table and the store, while scan() brings its own details and skips the first
// step. The callbacks capture the fixture, so changing a field in mid-test takes effect at the
// filer's next look, with no need to rebuild it.
class FilerTest : public ::testing::Test {
protected:
    FilerTest() { make(); }
    // Mail answers every read still waiting, so no task outlives the test.
    void TearDown() override {
        if (!mail) return;
        // The size is read anew on each turn, so a read started by one of these answers is
        // answered as well.
        for (std::size_t i = 0; i < mail->asks.size(); ++i) mail->answer(i, std::nullopt);
    }

    void make() {
        auto held = std::make_shared<HeldDetails>();
        mail = held;
        // Runs the job at once on the recording store and returns a finished future. A throw from
        // the store is carried in that future, so the filer meets it when it takes the result and
        // not at the call itself.
        FilingCalls calls = [this](std::function<void(FilingStore&)> job) {
            QPromise<void> promise;
            promise.start();
            try {
                job(store);
            } catch (...) {
                promise.setException(std::current_exception());
            }
            promise.finish();
            return promise.future();
        };
        TrackerFiler::Reader reader =
            [this](EmailText text) -> QCoro::Task<std::optional<InternshipReading>> {
            // Noted before the lookup, so the size of this list counts every call to the reader,
            // including those that recognise nothing.
            read.push_back(text);
            const auto found = readings.find(text.subject.value_or(QString()));
            if (found == readings.end()) co_return std::nullopt;
            InternshipReading reading = found->second;  // co_return would move out of the table
            co_return reading;
        };
        // Each setting is a function and not a copied value. That is what lets a test withdraw
        // consent between the ask and the answer and expect the filer to notice.
        TrackerFiler::Settings settings{[this] { return consent; },
                                        [this](ReadingConsent answer) {
                                            consent = answer;
                                            // Counting the writes shows whether a stored answer
                                            // was written again, which comparing the value alone
                                            // could miss.
                                            ++consentSets;
                                        },
                                        [this] { return remember; }, [this] { return fromMail; }};
        filer = std::make_unique<TrackerFiler>(calls, reader, held, settings);
        filer->setOnFiled([this] { ++filedCount; });
        filer->setOnReadingAllowed([this] { ++allowedCount; });
    }

    // Runs one scanned message through the filer and returns whether it was filed. The optional
    // keeps "not finished" apart from "not filed": an unfinished scan fails the expectation
    // instead of passing as false.
    bool scan(const ListedMessage& listed, const ScannedMessage& scanned, const ScanMailbox& mailbox) {
        std::optional<bool> answer;
        auto running = [&]() -> QCoro::Task<void> {
            auto filing = filer->fileScanned(listed, scanned, mailbox);
            answer = co_await filing;
        }();
        processEvents();
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(false);
    }

    ReadingConsent consent = ReadingConsent::allowed;
    int consentSets = 0;
    bool remember = true;
    bool fromMail = true;
    // Only the job subject is recognised at first. The other subjects read as nothing unless a
    // test adds them, so a filing under those comes from the thread path.
    std::map<QString, InternshipReading> readings{
        {jobSubject, InternshipReading{CompanyIdentity{"acme.com", "Acme", "acme.com"},
                                       "Intern",
                                       ApplicationStage::applied,
                                       std::nullopt,
                                       {},
                                       false}}};
    std::vector<EmailText> read;
    RecordingStore store;
    std::shared_ptr<HeldDetails> mail;
    std::unique_ptr<TrackerFiler> filer;
    // Counts onFiled calls, which need not match the number of store entries: a recognised saved
    // note calls it even when the store throws.
    int filedCount = 0;
    int allowedCount = 0;
};

}  // namespace

// While consent is unasked, a shown email may at most raise the question. Nothing is read from
// Mail and nothing is filed, whichever case ran.
TEST_F(FilerTest, UnaskedAsksOnlyForJobEmailsOutsideOutlook) {
    consent = ReadingConsent::unasked;
    struct Case {
        ResolvedIdentity identity;
        QString subject;
        bool asks;
    };
    const std::vector<Case> cases{
        {rfc("1@x"), jobSubject, true},
        {rfc("2@x"), maybeSubject, false},  // the question wants the full rules
        {rfc("3@x", "outlook:me@corp.com"), jobSubject, false},
        {{MessageIdentity::fingerprint("ACCT-1", "abc"), std::nullopt}, jobSubject, false},
        {{MessageIdentity::unscopedRFC("4@x"), std::nullopt}, jobSubject, true},
    };
    for (const Case& c : cases) {
        // Raises the question first with an email known to trigger it, so a false result below
        // proves that it was cleared and not merely never set.
        filer->messageShown(rfc("before@x"), summary(jobSubject));
        ASSERT_TRUE(filer->wantsPermission());
        filer->messageShown(c.identity, summary(c.subject));  // clears before deciding again
        EXPECT_EQ(filer->wantsPermission(), c.asks) << c.subject.toStdString();
    }
    processEvents();
    EXPECT_TRUE(mail->asks.empty());
    EXPECT_TRUE(store.filed.empty());
}

TEST_F(FilerTest, AllowedReadsWhatPassesThePreCheckAndFilesIt) {
    filer->messageShown(rfc("plain@x"), summary(plainSubject));
    filer->messageShown(rfc("job@x"), summary(jobSubject));
    // Two emails were shown but only one ask was made: the plain one was dropped on its header,
    // before Mail was involved.
    ASSERT_EQ(mail->asks.size(), 1u);
    EXPECT_EQ(mail->asks[0].messageID, QStringLiteral("job@x"));
    EXPECT_FALSE(filer->wantsPermission());
    mail->answer(0, body("We received your application.", {"parent@x"}));
    ASSERT_EQ(store.filed.size(), 1u);
    EXPECT_EQ(read.at(0).body, QStringLiteral("We received your application."));
    ASSERT_TRUE(store.filed[0].reading);
    EXPECT_EQ(store.filed[0].reading->company, readings.at(jobSubject).company);
    EXPECT_EQ(store.filed[0].reading->role, QStringLiteral("Intern"));
    EXPECT_EQ(store.filed[0].reading->stage, ApplicationStage::applied);
    // The label takes subject, sender and date from the shown summary, not from the details Mail
    // returned.
    EXPECT_EQ(store.filed[0].label,
              (MessageLabel{jobSubject, "Acme <a@acme.com>", summary(jobSubject).date}));
    EXPECT_EQ(store.filed[0].parents, QStringList{"parent@x"});
    EXPECT_EQ(filedCount, 1);
}

// Two of these stops come before Mail is asked, the Outlook account and the switched-off Mail
// setting. The third comes after, when the answer is empty.
TEST_F(FilerTest, NoReadFromOutlookOtherClientsOrWithoutDetails) {
    filer->messageShown(rfc("o@x", "outlook:me@corp.com"), summary(jobSubject));
    fromMail = false;
    filer->messageShown(rfc("gmail@x"), summary(jobSubject));
    EXPECT_TRUE(mail->asks.empty());
    fromMail = true;
    filer->messageShown(rfc("gone@x"), summary(jobSubject));
    // Index 0 is the ask for gone@x, because the two emails before it made none.
    mail->answer(0, std::nullopt);  // Mail shows another message, or none
    EXPECT_TRUE(store.filed.empty());
    EXPECT_EQ(filedCount, 0);
}

TEST_F(FilerTest, ALaterEmailOrAWithdrawnConsentDropsTheEarlierRead) {
    filer->messageShown(rfc("a@x"), summary(jobSubject));
    filer->messageShown(rfc("b@x"), summary(jobSubject));
    ASSERT_EQ(mail->asks.size(), 2u);
    // The answer for a@x arrives after b@x was shown, so it is dropped even though its text would
    // have been recognised.
    mail->answer(0, body("A"));
    EXPECT_TRUE(store.filed.empty());
    mail->answer(1, body("B"));
    ASSERT_EQ(store.filed.size(), 1u);
    EXPECT_EQ(store.filed[0].email, rfc("b@x"));

    filer->messageShown(rfc("c@x"), summary(jobSubject));
    // Consent is withdrawn while the read is open. The filer has to look at it again once the
    // details arrive, not only when it starts the read.
    consent = ReadingConsent::declined;
    mail->answer(2, body("C"));
    EXPECT_EQ(store.filed.size(), 1u);
}

// Covers a yes, a yes that arrives after a no was stored elsewhere, and a plain no. Only an answer
// given while consent is unasked is written.
TEST_F(FilerTest, AnsweringTheQuestion) {
    consent = ReadingConsent::unasked;
    filer->messageShown(rfc("shown@x"), summary(plainSubject));
    filer->answerPermission(true);  // files the shown email, pre-check or not
    EXPECT_EQ(consent, ReadingConsent::allowed);
    EXPECT_EQ(allowedCount, 1);
    // The count stands at 2 after one shown email and one accepted question. Reads are tied to it,
    // so any new step here also decides which open reads become stale.
    EXPECT_EQ(filer->generation(), 2u);
    ASSERT_EQ(mail->asks.size(), 1u);
    EXPECT_EQ(mail->asks[0].messageID, QStringLiteral("shown@x"));

    // A stored answer is never overwritten here; the question only goes away.
    consent = ReadingConsent::declined;
    // Raised by hand because a declined consent would not raise it. This imitates a question still
    // on screen when the answer was stored elsewhere.
    filer->setWantsPermission(true);
    filer->answerPermission(true);
    EXPECT_EQ(consent, ReadingConsent::declined);
    EXPECT_FALSE(filer->wantsPermission());
    // Still one write, from the first yes; the second yes changed nothing.
    EXPECT_EQ(consentSets, 1);

    consent = ReadingConsent::unasked;
    // A no is stored but starts no read and does not report reading as allowed, so both counts
    // below stay where the first yes left them.
    filer->answerPermission(false);
    EXPECT_EQ(consent, ReadingConsent::declined);
    EXPECT_EQ(mail->asks.size(), 1u);
    EXPECT_EQ(allowedCount, 1);
}

// Here the consent is already stored when the filer is told, so it only announces the change and
// decides again on the shown email. Unlike a yes to the question, this keeps the pre-check.
TEST_F(FilerTest, ReadingTurnedOnElsewhere) {
    consent = ReadingConsent::unasked;
    filer->messageShown(rfc("plain@x"), summary(plainSubject));
    consent = ReadingConsent::allowed;
    filer->readingTurnedOn();  // tells the Gmail filer, but the plain email fails the pre-check
    EXPECT_EQ(allowedCount, 1);
    EXPECT_TRUE(mail->asks.empty());
    filer->messageShown(rfc("job@x"), summary(maybeSubject));
    const quint64 before = filer->generation();
    filer->readingTurnedOn();
    // Turning reading on again restarts the read of the shown email under a new count, hence two
    // asks for job@x, of which only the later one is current.
    EXPECT_EQ(filer->generation(), before + 1);
    EXPECT_EQ(mail->asks.size(), 2u);  // the first read is now stale
}

TEST_F(FilerTest, SavedNotes) {
    // Allowed: the shown email is read from Mail again, and filed from its header too.
    filer->messageShown(rfc("job@x"), summary(plainSubject));
    EXPECT_TRUE(mail->asks.empty());
    const quint64 generation = filer->generation();
    // The email was shown with a subject that fails the pre-check and is saved with one that
    // passes. The saved summary is therefore what gets it read.
    filer->noteSaved(rfc("job@x"), summary(jobSubject));
    processEvents();
    // Saving a note must not advance the count, or it would make an open read of the same email
    // stale.
    EXPECT_EQ(filer->generation(), generation);
    ASSERT_EQ(mail->asks.size(), 1u);
    ASSERT_EQ(store.filed.size(), 1u);
    // The first filing rests on the header alone, so the reader sees no body and the store gets no
    // parents. The answer from Mail then files the email a second time with its text.
    EXPECT_EQ(read.at(0).body, std::nullopt);
    EXPECT_EQ(store.filed[0].parents, QStringList());
    EXPECT_EQ(filedCount, 1);
    mail->answer(0, body("Thanks"));
    EXPECT_EQ(store.filed.size(), 2u);
    EXPECT_EQ(filedCount, 2);

    // onFiled follows every recognised header, filed or not; an unrecognised one is silent.
    store.fails = true;
    filer->noteSaved(rfc("other@x"), summary(jobSubject));
    filer->noteSaved(rfc("plain@x"), summary(plainSubject));
    processEvents();
    // Two calls came from job@x, by header and by body, and one from other@x, whose filing failed.
    // The plain email adds none.
    EXPECT_EQ(filedCount, 3);
    EXPECT_EQ(mail->asks.size(), 1u);  // not the shown email: no read from Mail

    // Unasked: header filing only. Declined: nothing at all.
    store.fails = false;
    consent = ReadingConsent::unasked;
    filer->noteSaved(rfc("job@x"), summary(jobSubject));
    processEvents();
    EXPECT_EQ(store.filed.size(), 3u);
    consent = ReadingConsent::declined;
    filer->messageShown(rfc("job@x"), summary(jobSubject));
    filer->noteSaved(rfc("job@x"), summary(jobSubject));
    processEvents();
    EXPECT_EQ(store.filed.size(), 3u);
    EXPECT_FALSE(filer->wantsPermission());
    EXPECT_EQ(mail->asks.size(), 1u);

    filer->noteSaved({MessageIdentity::fingerprint("ACCT-1", "abc"), std::nullopt}, summary(jobSubject));
    processEvents();
    // The five are job@x by header, job@x with its body, other@x, the saved plain@x, and job@x
    // saved while unasked. Saves made after consent was declined never reach the reader.
    EXPECT_EQ(read.size(), 5u);
}

// Received mail keeps its sender line. For sent mail the user's own address says nothing about the
// company, so a made-up sender on a recipient's domain takes its place.
TEST_F(FilerTest, TheSentMailText) {
    const MessageSummary base = summary(jobSubject, QStringLiteral("Me <me@gmail.com>"));
    struct Case {
        QStringList domains;
        bool fromMe;
        QStringList parents;
        std::optional<std::optional<QString>> sender;  // outer none: not read
    };
    // In the second case gmail.com is passed over and mail.acme.co.uk wins because it comes before
    // b.com. With only gmail.com and outlook.com, or no domain at all, nothing is read. In the
    // last case a parent still makes the text worth reading, so the outer optional is filled and
    // the inner sender is empty.
    const std::vector<Case> cases{
        {{"acme.com"}, false, {}, std::optional<QString>("Me <me@gmail.com>")},
        {{"gmail.com", "mail.acme.co.uk", "b.com"},
         true,
         {},
         std::optional<QString>("<you@mail.acme.co.uk>")},
        {{"gmail.com", "outlook.com"}, true, {}, std::nullopt},
        {{}, true, {}, std::nullopt},
        {{"gmail.com"}, true, {"p@x"}, std::optional<QString>()},
    };
    for (const Case& c : cases) {
        const auto text = TrackerFiler::text(base, MessageDetails{"hi", c.parents, c.domains, c.fromMe});
        // Must stop the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(text.has_value(), c.sender.has_value()) << c.domains.join(',').toStdString();
        if (!text) continue;
        EXPECT_EQ(text->senderLine, *c.sender);
        EXPECT_EQ(text->body, QStringLiteral("hi"));
        EXPECT_EQ(text->subject, jobSubject);
    }
}

// The subject is one the reader does not recognise, so each message can only be filed through its
// parents. Each later scan takes away one condition: the parents, the remember setting, a working
// store, and a store that finds something to file into.
TEST_F(FilerTest, RepliesJoinTheirThreadWhileRemembering) {
    const ListedMessage listed{3, summary(plainSubject).date, plainSubject, "Acme <a@acme.com>"};
    const ScanMailbox inbox{"ACCT-1", "Work", "INBOX", false};
    EXPECT_TRUE(scan(listed, ScannedMessage{"<r1@x>", body("re", {"p@x"})}, inbox));
    ASSERT_EQ(store.filed.size(), 1u);
    EXPECT_EQ(store.filed[0].reading, std::nullopt);
    EXPECT_EQ(store.filed[0].email, rfc("r1@x"));
    EXPECT_EQ(store.filed[0].parents, QStringList{"p@x"});
    EXPECT_EQ(filedCount, 1);

    EXPECT_FALSE(scan(listed, ScannedMessage{"<r2@x>", body("no parents")}, inbox));
    remember = false;
    EXPECT_FALSE(scan(listed, ScannedMessage{"<r3@x>", body("re", {"p@x"})}, inbox));
    remember = true;
    store.fails = true;
    EXPECT_FALSE(scan(listed, ScannedMessage{"<r4@x>", body("re", {"p@x"})}, inbox));
    store.fails = false;
    store.answer = std::nullopt;
    EXPECT_FALSE(scan(listed, ScannedMessage{"<r5@x>", body("re", {"p@x"})}, inbox));
    // The entries are r1 and r5. The store threw for r4 before noting it, and answered none for r5
    // after noting it, so only r1 counts as filed.
    EXPECT_EQ(store.filed.size(), 2u);
    EXPECT_EQ(filedCount, 1);
}

// Checks how the mailbox shapes a scanned message, then the inputs that are refused.
TEST_F(FilerTest, ScannedMessages) {
    const ListedMessage listed{1, summary(jobSubject).date, jobSubject, "Me <me@gmail.com>"};
    // From a sent mailbox the message counts as the user's, whatever Mail said.
    const MessageDetails sent{"hello", {}, {"gmail.com", "acme.com"}, false};
    EXPECT_TRUE(scan(listed, ScannedMessage{"<s@x>", sent}, ScanMailbox{"ACCT-1", "", "Sent", true}));
    // The details say the mail is not the user's, yet the sent mailbox wins: gmail.com is skipped
    // and acme.com supplies the sender. This line is only for the reader; the stored label keeps
    // the real sender.
    EXPECT_EQ(read.back().senderLine, QStringLiteral("<you@acme.com>"));
    EXPECT_EQ(store.filed.back().label.sender, QStringLiteral("Me <me@gmail.com>"));
    EXPECT_EQ(filedCount, 1);

    // The refusals below, a blank account, a malformed ID, an empty ID and consent not yet given,
    // must come before the reader is called, so this count may not move.
    const std::size_t reads = read.size();
    const MessageDetails plain = body("x");
    EXPECT_FALSE(scan(listed, ScannedMessage{"<a@x>", plain}, ScanMailbox{"  ", "", "INBOX", false}));
    EXPECT_FALSE(scan(listed, ScannedMessage{"not<valid", plain}, ScanMailbox{"ACCT-1", "", "INBOX", false}));
    EXPECT_FALSE(scan(listed, ScannedMessage{"", plain}, ScanMailbox{"ACCT-1", "", "INBOX", false}));
    consent = ReadingConsent::unasked;
    EXPECT_FALSE(scan(listed, ScannedMessage{"<b@x>", plain}, ScanMailbox{"ACCT-1", "", "INBOX", false}));
    EXPECT_EQ(read.size(), reads);
}

MessageDetails sentToList(MessageDetails details) {
    details.sentToList = true;
    return details;
}

// Mail sent to many is left out of the scan's filing even when the reader takes it for an
// application: a résumé-posting offer and a newsletter that talks of interviews.
TEST_F(FilerTest, TheScanFilesNoBulkMail) {
    // Every subject gets this same reading, so a difference in outcome can come only from the bulk
    // mail rule and not from the reader.
    const InternshipReading interview{CompanyIdentity{"acme.com", "Acme", "acme.com"},
                                      "Intern",
                                      ApplicationStage::interview,
                                      std::nullopt,
                                      {},
                                      false};
    const QString spam = "Summer Job Interviews. . . .";
    const QString newsletter = "PR Weekly: how to ace the interview";
    const QString confirmation = "Your interview with Acme";
    for (const QString& subject : {spam, newsletter, confirmation}) readings[subject] = interview;
    const ScanMailbox inbox{"ACCT-1", "", "INBOX", false};
    const auto listed = [](const QString& subject, const QString& sender) {
        return ListedMessage{1, std::nullopt, subject, sender};
    };
    const QString footer =
        "Great tips inside.\n\nYou are receiving this because you subscribed. Unsubscribe here.";
    struct Case {
        const char* what;
        ListedMessage message;
        MessageDetails details;
        bool files;
    };
    // The same footer is used three times: it stops the newsletter, but not a reply with a parent
    // or mail from a hiring system's address. The list flag stops a message whose subject is
    // otherwise filed and whose body has no footer.
    const std::vector<Case> cases{
        {"a résumé-posting offer", listed(spam, "Jobs <offers@jobs-now.biz>"),
         body("Post your résumé today."), false},
        {"a newsletter with a list footer", listed(newsletter, "PR Weekly <news@prweekly.com>"), body(footer),
         false},
        {"an interview invitation", listed(confirmation, "Ann <ann@acme.com>"),
         body("Can you talk on Monday?"), true},
        {"a reply whatever its footer", listed(confirmation, "Ann <ann@acme.com>"), body(footer, {"p@x"}),
         true},
        {"a hiring system's mail with a footer", listed(confirmation, "Acme <no-reply@greenhouse.io>"),
         body(footer), true},
        // The headers alone tell: a list's mail that talks of an exclusive interview.
        {"a newsletter its headers name", listed(confirmation, "PR Desk <desk@prwire.example>"),
         sentToList(body("An exclusive interview with Acme's founder.")), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("<bulk%1@x>").arg(++n);
        EXPECT_EQ(scan(c.message, ScannedMessage{id, c.details}, inbox), c.files) << c.what;
    }
    // The invitation, the reply and the hiring system's mail.
    EXPECT_EQ(filedCount, 3);
}

TEST_F(FilerTest, AReleasedFilerFilesNothingFromMailAndStaysSilent) {
    filer->messageShown(rfc("job@x"), summary(jobSubject));
    filer->noteSaved(rfc("other@x"), summary(jobSubject));
    // Released while the read of job@x is still open. The late answer resumes a waiting coroutine
    // whose filer is gone, and it must neither file nor call onFiled.
    filer.reset();
    mail->answer(0, body("late"));
    processEvents();
    // Only the header filing of the saved note, done before the release, filed anything.
    ASSERT_EQ(store.filed.size(), 1u);
    EXPECT_EQ(store.filed[0].email, rfc("other@x"));
    EXPECT_EQ(filedCount, 1);
}

}  // namespace vantel::test
