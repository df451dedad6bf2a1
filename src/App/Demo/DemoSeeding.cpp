/*
 * Fills a demo database with made-up job-hunt mail: company threads, applications at various
 * stages, emails awaiting a reply, and notes. start() wraps seed() in a future; seed() opens the
 * store, hands it to an actor and awaits threads(), internships() and waiting() in turn. Fixed
 * tables supply the text, while dates are counted from `now`, so the data looks equally fresh
 * whenever it is seeded. The steps meet through message IDs and company identities, which shared
 * helpers build.
 */
#include "App/Demo/DemoSeeding.h"

#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/Stores/NoteStoring.h"

#include <QPromise>

#include <QCoroFuture>

#include <array>
#include <memory>

namespace vantel {

namespace {

using namespace std::chrono_literals;

constexpr auto day = std::chrono::seconds(86400);

Clock::WallTime daysBefore(Clock::WallTime now, int days) {
    return now - days * day;
}

Clock::WallTime daysAfter(Clock::WallTime now, int days) {
    return now + days * day;
}

MessageLabel label(const QString& title, Clock::WallTime mailDate) {
    return MessageLabel{title, std::nullopt, mailDate};
}

// Each call names its task before awaiting it (see NoteStoreActor.cpp).
QCoro::Task<void> saveNote(NoteStoring& notes, QString text, ResolvedIdentity identity) {
    auto saving = notes.save(std::move(text), std::move(identity));
    co_await saving;
}

// Copies its arguments into the work handed to the actor and returns once that work is done.
// waiting() depends on this: it looks the email up through a second store soon after the await.
QCoro::Task<void> record(Actor<OrganizerStore>& organizer, ResolvedIdentity identity, MessageLabel label,
                         CompanyIdentity company) {
    auto recording = organizer.call(
        [identity, label, company](OrganizerStore& store) { store.record(identity, label, company, {}); });
    co_await recording;
}

struct ThreadEmail {
    const char* subject;
    int daysAgo;
    const char* note;  // nullptr: no note
};

// The position in this table becomes the message ID: entry 3 is stored as h3@x, the ID that
// selectedMessage() and the last save in seed() spell out. Inserting an entry before it would tie
// both to another email.
constexpr std::array<ThreadEmail, 5> firstCompanyEmails{{
    {"Thanks for applying", 24, "Applied with a referral from Priya Raman on the platform team."},
    {"Your online assessment", 19,
     "Assessment is 90 minutes, any language and the docs allowed, due Thursday."},
    {"Assessment received", 14, nullptr},
    {"Next steps: technical interview", 9, "Pick a slot by Friday. Send transcript first."},
    {"Interview confirmed", 4, nullptr},
}};

struct StagePath {
    int count;
    std::vector<ApplicationStage> stages;
};

struct OtherJob {
    const char* role;
    std::vector<ApplicationStage> stages;
    std::optional<int> deadlineDays;
};

struct WaitingEntry {
    int internCompany;  // index into internCompanies()
    const char* subject;
    const char* note;
    int waitingDays;
};

// The position gives the IDs w0@x to w3@x, and internCompany picks the employer: 1, 4 and 5 are
// Bluegate Systems, Fernway Studio and Harborline Analytics, which threads() also fills, while 2
// is Quillstone. Reordering internCompanies() would put these notes under other employers.
constexpr std::array<WaitingEntry, 4> waitingEntries{{
    {1, "Coding challenge submitted", "Sent Tuesday. Ask for results if quiet by Friday.", 9},
    {4, "Portfolio received", "Jonas said two weeks; nudge on the 20th.", 6},
    {2, "Interview availability", "Offered Tuesday or Thursday afternoon.", 3},
    {5, "Phone screen follow-up", "Sent thank-you note. Asked about timeline.", 1},
}};

// Part B: the other three companies' emails, by company.
const std::array<QStringList, 3>& partBSubjects() {
    static const std::array<QStringList, 3> subjects{{
        {QStringLiteral("Thanks for your application"), QStringLiteral("Coding challenge"),
         QStringLiteral("Challenge results")},
        {QStringLiteral("Portfolio received"), QStringLiteral("Let's talk")},
        {QStringLiteral("Application update"), QStringLiteral("Phone screen")},
    }};
    return subjects;
}

}  // namespace

const QStringList& DemoSeeding::threadCompanies() {
    static const QStringList names{QStringLiteral("Northwind Labs"), QStringLiteral("Bluegate Systems"),
                                   QStringLiteral("Fernway Studio"), QStringLiteral("Harborline Analytics")};
    return names;
}

// Needs as many names as the counts in internshipFilings() add up to: 2 + 2 + 1 + 4 + 2 + 6 + 7 =
// 24, exactly the length here. Raising a count without adding a name would index past the end.
const QStringList& DemoSeeding::internCompanies() {
    const QStringList& threads = threadCompanies();
    static const QStringList names{
        threads[0],
        threads[1],
        QStringLiteral("Quillstone"),
        QStringLiteral("Orbital Finch"),
        threads[2],
        threads[3],
        QStringLiteral("Lumen & Vale"),
        QStringLiteral("Copperleaf Health"),
        QStringLiteral("Tidewater Robotics"),
        QStringLiteral("Saltmarsh Games"),
        QStringLiteral("Brightkiln"),
        QStringLiteral("Pinecrest Energy"),
        QStringLiteral("Mosaic Ledger"),
        QStringLiteral("Glasshouse AI"),
        QStringLiteral("Redwing Mobility"),
        QStringLiteral("Kestrel Security"),
        QStringLiteral("Ivory Tower Media"),
        QStringLiteral("Cloudberry"),
        QStringLiteral("Atlas Foundry"),
        QStringLiteral("Nimbus Retail"),
        QStringLiteral("Sable Bio"),
        QStringLiteral("Wavelet Audio"),
        QStringLiteral("Granite Peak Capital"),
        QStringLiteral("Juniper Civic"),
    };
    return names;
}

const QStringList& DemoSeeding::otherEmployers() {
    static const QStringList names{
        QStringLiteral("Marlow Software"),
        QStringLiteral("Sunrise Brands"),
        QStringLiteral("St. Agnes Hospital"),
        QStringLiteral("Keystone Insurance"),
        QStringLiteral("The Daily Grind"),
        QStringLiteral("Corner Market"),
        QStringLiteral("Parcel Hub"),
        QStringLiteral("Blue Plate Diner"),
        QStringLiteral("Voltline Electric"),
        QStringLiteral("Comfort Air"),
        QStringLiteral("Ironworks Fabrication"),
    };
    return names;
}

QString DemoSeeding::messageID(QChar letter, int index) {
    return QString(letter) + QString::number(index) + QStringLiteral("@x");
}

// The dash keeps the two numbers apart: a1-11@x and a11-1@x would otherwise both read a111@x. The
// letter separates the groups of emails, which share one account.
QString DemoSeeding::messageID(QChar letter, int first, int second) {
    return QString(letter) + QString::number(first) + QLatin1Char('-') + QString::number(second) +
           QStringLiteral("@x");
}

ResolvedIdentity DemoSeeding::identity(const QString& messageID) {
    return ResolvedIdentity{MessageIdentity::rfc(account, messageID), std::nullopt};
}

CompanyIdentity DemoSeeding::company(const QString& name) {
    return CompanyIdentity{name.toLower(), name, std::nullopt};
}

// Describes a message received two hours before `now` and sent five seconds earlier. Its account
// and ID h3@x are those of the first company's fourth email, so it shares that email's identity
// and the long note seed() saves under it.
SelectedMessage DemoSeeding::selectedMessage(Clock::WallTime now) {
    SelectedMessage message;
    message.messageID = Field<QString>::value(messageID(QLatin1Char('h'), 3));
    message.subject = Field<QString>::value(QStringLiteral("Next steps: technical interview"));
    message.sender = Field<QString>::value(recruiter);
    message.dateReceived = Field<Clock::WallTime>::value(now - 7200s);
    message.dateSent = Field<Clock::WallTime>::value(now - 7205s);
    message.mailboxName = Field<QString>::value(QStringLiteral("INBOX"));
    message.accountID = Field<QString>::value(account);
    message.accountName = Field<QString>::empty();
    message.recipientCount = Field<long long>::value(1);
    message.mailRowID = Field<QString>::value(QStringLiteral("1"));
    return message;
}

QString DemoSeeding::selectedNote() {
    return QStringLiteral(
        "# Technical interview\n"
        "\n"
        "Maya wants a slot picked by **Friday**. Send the transcript first.\n"
        "\n"
        "- [x] Thank Maya for the assessment feedback\n"
        "- [ ] Send transcript\n"
        "- [ ] Pick an interview slot\n"
        "- [ ] Review graph algorithms and the take-home\n"
        "\n"
        "Questions to ask: team size, on-call, what the first project would be.\n");
}

// Builds the filings without touching the store. `k` runs on across the paths, numbering the
// internships 0 to 23 and choosing company, role and dates; `v` walks the stages of one item. An
// item's emails come out together and oldest first, which internships() needs because it files
// them in this order.
std::vector<DemoSeeding::Filing> DemoSeeding::internshipFilings(Clock::WallTime now) {
    using S = ApplicationStage;
    static const std::vector<StagePath> paths{
        {2, {S::applied, S::assessment, S::interview, S::offer}},
        {2, {S::applied, S::assessment, S::interview}},
        {1, {S::applied, S::assessment, S::interview, S::rejected}},
        {4, {S::applied, S::assessment}},
        {2, {S::applied, S::assessment, S::rejected}},
        {6, {S::applied, S::rejected}},
        {7, {S::applied}},
    };
    static const QStringList roles{
        QStringLiteral("Software Engineering Intern"), QStringLiteral("Data Science Intern"),
        QStringLiteral("Product Design Intern"),       QStringLiteral("ML Research Intern"),
        QStringLiteral("Product Manager Intern"),      QStringLiteral("Security Engineering Intern"),
    };
    static const std::vector<OtherJob> others{
        {"Software Engineer", {S::applied, S::assessment, S::interview}, 3},
        {"Marketing Coordinator", {S::applied, S::interview, S::offer}, std::nullopt},
        {"Registered Nurse", {S::applied, S::rejected}, std::nullopt},
        {"Account Manager", {S::saved}, 6},
        {"Barista", {S::applied, S::interview, S::offer}, std::nullopt},
        {"Cashier", {S::applied}, std::nullopt},
        {"Warehouse Associate", {S::applied, S::rejected}, std::nullopt},
        {"Shift Lead", {S::saved}, 5},
        {"Electrician Apprentice", {S::applied, S::interview}, 4},
        {"HVAC Technician", {S::applied, S::offer}, std::nullopt},
        {"Welder", {S::applied, S::rejected}, std::nullopt},
    };

    std::vector<Filing> filings;
    int k = 0;
    for (const StagePath& path : paths) {
        for (int n = 0; n < path.count; ++n, ++k) {
            // Items 17 to 23 have only applied, so their mail is 57 to 63 days old. The others use
            // 26 - 6 * v - k % 3: item 4 gets 25, 19, 13 and 7 days, each stage six days after the
            // one before.
            const bool appliedOnly = path.stages == std::vector<S>{S::applied};
            for (int v = 0; v < int(path.stages.size()); ++v) {
                Filing filing;
                filing.item = k;
                filing.intern = true;
                filing.messageID = messageID(QLatin1Char('a'), k, v);
                filing.company = company(internCompanies()[k]);
                filing.role = roles[k % 6];
                filing.stage = path.stages[std::size_t(v)];
                // Items that only applied are old enough to count as quiet.
                filing.mailDate = appliedOnly ? daysBefore(now, k + 40) : daysBefore(now, 26 - 6 * v - k % 3);
                // Only the email of an item's last stage carries a deadline, and only for an
                // assessment or interview. Item 7 ends at assessment and is due in 9 + 7 % 4 = 12
                // days; item 2 ends at interview and is due in 2 + 2 % 3 = 4.
                if (v + 1 == int(path.stages.size())) {
                    if (filing.stage == S::assessment) filing.deadline = daysAfter(now, 9 + k % 4);
                    if (filing.stage == S::interview) filing.deadline = daysAfter(now, 2 + k % 3);
                }
                filings.push_back(filing);
            }
        }
    }
    for (int i = 0; i < int(others.size()); ++i) {
        const OtherJob& job = others[std::size_t(i)];
        for (int v = 0; v < int(job.stages.size()); ++v) {
            Filing filing;
            filing.item = i;
            filing.intern = false;
            filing.messageID = messageID(QLatin1Char('k'), i, v);
            filing.company = company(otherEmployers()[i]);
            filing.role = QString::fromUtf8(job.role);
            filing.stage = job.stages[std::size_t(v)];
            filing.mailDate = daysBefore(now, 22 - 6 * v - i % 4);
            const bool last = v + 1 == int(job.stages.size());
            // A deadline in the table counts only if the job's last stage is saved or interview,
            // as with job 0, due in 3 days. On a job ending in an offer it would be dropped
            // silently.
            if (last && job.deadlineDays && (filing.stage == S::saved || filing.stage == S::interview))
                filing.deadline = daysAfter(now, *job.deadlineDays);
            filings.push_back(filing);
        }
    }
    return filings;
}

QCoro::Task<void> DemoSeeding::threads(Actor<OrganizerStore>& organizer, NoteStoring& notes,
                                       Clock::WallTime now) {
    const CompanyIdentity first = company(threadCompanies()[0]);
    for (int i = 0; i < int(firstCompanyEmails.size()); ++i) {
        const ThreadEmail& email = firstCompanyEmails[std::size_t(i)];
        const ResolvedIdentity id = identity(messageID(QLatin1Char('h'), i));
        if (email.note) co_await saveNote(notes, QString::fromUtf8(email.note), id);
        co_await record(organizer, id,
                        label(QString::fromUtf8(email.subject), daysBefore(now, email.daysAgo)), first);
    }
    const std::array<QStringList, 3>& partB = partBSubjects();
    for (int b = 0; b < 3; ++b) {
        const CompanyIdentity other = company(threadCompanies()[b + 1]);
        for (int a = 0; a < int(partB[std::size_t(b)].size()); ++a) {
            // Each later company starts four days nearer to now, and each later email is three
            // days nearer: Bluegate Systems gets 30, 27 and 24 days, Harborline Analytics 22 and
            // 19.
            co_await record(organizer, identity(messageID(QLatin1Char('o'), b, a)),
                            label(partB[std::size_t(b)][a], daysBefore(now, 30 - 3 * a - 4 * b)), other);
        }
    }
}

QCoro::Task<void> DemoSeeding::internships(Actor<OrganizerStore>& organizer, Clock::WallTime now) {
    // The first email of a company and role creates its item; each later one moves it on.
    for (const Filing& filing : internshipFilings(now)) {
        InternshipReading reading;
        reading.company = filing.company;
        reading.role = filing.role;
        reading.stage = filing.stage;
        reading.deadline = filing.deadline;
        const ResolvedIdentity id = identity(filing.messageID);
        const MessageLabel update = label(QStringLiteral("Update"), filing.mailDate);
        auto filingCall = organizer.call([id, reading, update](OrganizerStore& store) {
            static_cast<ApplicationServing&>(store).file(id, reading, update, {});
        });
        // Awaited one at a time, so an item exists before the email with its next stage arrives.
        co_await filingCall;
    }
}

QCoro::Task<void> DemoSeeding::waiting(Actor<OrganizerStore>& organizer, NoteStoring& notes,
                                       const QString& databasePath, Clock::WallTime now) {
    for (const WaitingEntry& entry : waitingEntries) {
        // Works only because the loop takes entries by reference: the address then lies inside the
        // table and the difference is the index. A copy would have an address outside it.
        const int i = int(&entry - waitingEntries.data());
        const ResolvedIdentity id = identity(messageID(QLatin1Char('w'), i));
        // The mail is dated one day before the wait begins: entry 0 waits 9 days, so its mail is
        // 10 days old. It has to be recorded before the lookup below, which otherwise finds no
        // email to mark as waiting.
        co_await record(organizer, id,
                        label(QString::fromUtf8(entry.subject), daysBefore(now, entry.waitingDays + 1)),
                        company(internCompanies()[entry.internCompany]));
        co_await saveNote(notes, QString::fromUtf8(entry.note), id);
        // A store of its own whose clock stands waitingDays before now, so the wait reads as
        // begun back then.
        const ManualClock then(daysBefore(now, entry.waitingDays));
        OrganizerStore dated(databasePath, then);
        if (const auto email = dated.findEmailReference(id.primary))
            dated.setEmailStatus(TrackerStatus::waiting, std::nullopt, *email);
    }
}

QCoro::Task<void> DemoSeeding::seed(QString databasePath, NoteStoring& notes, Clock::WallTime now) {
    try {
        // Opened here, so a file the store refuses ends the seeding instead of its thread.
        auto opened =
            std::make_shared<std::unique_ptr<OrganizerStore>>(std::make_unique<OrganizerStore>(databasePath));
        // The store is moved out of the holder, so this factory works once; a second call would
        // return null. Sharing the holder also keeps the lambda copyable, which a captured
        // unique_ptr would not.
        Actor<OrganizerStore> organizer([opened] { return std::move(*opened); });
        co_await threads(organizer, notes, now);
        co_await internships(organizer, now);
        co_await waiting(organizer, notes, databasePath, now);
        // Comes after threads(), which saves a shorter note under the same identity, h3@x. Run
        // earlier, the short note would be the one saved last.
        co_await saveNote(notes, selectedNote(), identity(messageID(QLatin1Char('h'), 3)));
    } catch (...) {
        // Seeding ends quietly; what was stored stays and the demo message is shown all the same.
    }
}

// The future finishes even when seeding fails, since seed() swallows the exception, and it carries
// no sign of the failure. `notes` is kept by address, so it has to live until the future has
// finished.
QFuture<void> DemoSeeding::start(const QString& databasePath, NoteStoring& notes, Clock::WallTime now) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The lambda is a temporary, gone after this statement, while its coroutine may still be
    // suspended. Its state therefore comes in as parameters, which the coroutine's frame keeps;
    // captures would dangle.
    [](std::shared_ptr<QPromise<void>> promise, QString path, NoteStoring* notes,
       Clock::WallTime now) -> QCoro::Task<void> {
        auto seeding = seed(std::move(path), *notes, now);
        co_await seeding;
        promise->finish();
    }(promise, databasePath, &notes, now);
    return future;
}

}  // namespace vantel
