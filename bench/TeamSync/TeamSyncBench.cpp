// Applying a pulled page of teammates' changes as a sync pass does it: the page fetched
// by the app's team client over HTTP from a server on this computer, each sealed change
// opened and decoded, the page applied in one write by the organiser store on its own
// thread, into a store of 50,000 or 100,000 emails. Pages of 500 and 5,000 changes in
// turns in one run: the cost per change must not grow with the page. The floor is the
// least that work can cost: the same reply fetched with one plain HTTP request and
// parsed, each sealed change opened and its JSON parsed once, its row inserted from the
// parsed values by one prepared statement, all in one transaction, on the same
// connection with the same durable writes.
#include "../AwaitTask.h"
#include "../BenchFolder.h"

#include "Doubles/InMemoryKeychain.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Support/Actor.h"
#include "Support/Allocator.h"
#include "Support/Clock.h"
#include "Support/ServiceCaller.h"
#include "Support/StrictJson.h"
#include "Support/Uuid.h"
#include "TeamSync/TeamSync.h"
#include "Teams/DeviceKey.h"
#include "Teams/TeamsClient.h"
#include "Teams/TeamsCrypto.h"
#include "Teams/TeamsRecords.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace vantel {
namespace {

using nlohmann::json;

// The membership, the tracker's team_id and the sealed payloads all use this one id, so a pulled
// page belongs to a team this computer is in.
const QString team = QStringLiteral("team-1");

// Answers every request on 127.0.0.1 with the reply it was last given, one connection at
// a time, then closes the connection.
class LoopbackServer {
public:
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port was left at zero, so the system picks a free one, and getsockname reads back
        // which it was for url().
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port_ = ntohs(address.sin_port);
        // Started last, once the socket is listening and port_ is known, since serve() uses the
        // listener at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // Set before the listener is shut down, so that when accept() fails serve() finds the flag
        // and leaves its loop instead of trying again.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        // The thread uses the members below, so it must end before they are destroyed; destroying
        // a std::thread that is still joinable would also terminate the program.
        thread_.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // The body stays in place for every later request until the next call. A reply already being
    // sent keeps the copy it took.
    void answer(QByteArray body) {
        std::lock_guard lock(mutex_);
        body_ = std::move(body);
    }

private:
    void serve() {
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            // A failed accept goes back to the loop's condition, which is where the thread notices
            // that it should stop.
            if (connection < 0) continue;
            std::string request;
            char buffer[4096];
            // The headers may arrive in several reads, so the search covers everything received so
            // far and finds the blank line even when it is split between two reads. What was asked
            // for is not looked at.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, std::size_t(got));
            }
            QByteArray body;
            {
                // The lock covers just the copy, so a long write to the client never holds up
                // answer().
                std::lock_guard lock(mutex_);
                body = body_;
            }
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            const QByteArray reply = head + body;
            // One write may take only part of a large page, so the loop goes on from the first
            // byte not yet sent.
            for (qsizetype sent = 0; sent < reply.size();) {
                const ssize_t wrote =
                    ::write(connection, reply.constData() + sent, std::size_t(reply.size() - sent));
                if (wrote <= 0) break;
                sent += wrote;
            }
            ::close(connection);
        }
    }

    int listener_ = -1;
    unsigned short port_ = 0;
    // Written by the destroying thread while the serving thread reads it, hence atomic.
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    // Until the first answer(), a request gets an empty page with nothing more to fetch. Guarded
    // by mutex_.
    QByteArray body_ = R"({"changes":[],"more":false})";
    std::thread thread_;
};

// Stands in for the real membership with fixed answers: one team, key generation 1 and two
// members. acc-a is the account signed in on this computer and acc-b is the teammate who writes
// the pages.
class OneTeam final : public TeamMembership {
public:
    TeamKeys keysByGeneration;
    bool isTurnedOff() const override { return false; }
    QCoro::Task<bool> refresh() override { co_return true; }
    std::vector<TeamRow> teams() const override { return {{team, "Team", "owner", true, std::nullopt}}; }
    // The result points at this object's own key map, so the object must outlive whoever holds the
    // result.
    std::optional<Keys> keys(const QString&) const override { return Keys{1, &keysByGeneration, {}}; }
    QCoro::Task<void> loadMembers(const QString&) override { co_return; }
    std::optional<std::vector<RemoteMember>> members(const QString&) const override {
        return std::vector<RemoteMember>{{"acc-a", "a@x.example", "owner", std::nullopt},
                                         {"acc-b", "b@x.example", "member", std::nullopt}};
    }
};

// A store of `emailCount` filed emails: one item for every ten, in 5,000 companies, each
// email in its company's thread and every fifth filed with an item.
void fill(SQLiteDatabase& db, int emailCount) {
    // A fixed seed gives the emails the same dates in every run; the ids are new each time.
    std::mt19937 random(7);
    const int threadCount = 5'000;
    const int itemCount = emailCount / 10;
    // One transaction around all the inserts, as committing each row by itself would make the
    // setup far slower.
    db.exec(QStringLiteral("BEGIN"));
    QStringList threads, items;
    for (int t = 0; t < threadCount; ++t) {
        threads << newUUIDString();
        db.run(QStringLiteral("INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) "
                              "VALUES (?, ?, ?, ?, 0, 0)"),
               {threads.back(), QStringLiteral("Company %1").arg(t), QStringLiteral("company%1.com").arg(t),
                QStringLiteral("company%1.com").arg(t)});
    }
    // An item's number serves as its updated_at, so no two items share an update time.
    for (int i = 0; i < itemCount; ++i) {
        items << newUUIDString();
        db.run(QStringLiteral(
                   "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, "
                   "created_at, updated_at) VALUES (?, ?, ?, 'Engineer', 'engineer', 'applied', 0, ?)"),
               {items.back(), QStringLiteral("company%1.com").arg(i), QStringLiteral("Company %1").arg(i),
                std::int64_t(i)});
    }
    for (int e = 0; e < emailCount; ++e) {
        const QString id = newUUIDString();
        // Whole seconds spread over 10,000,000 seconds, about 115 days, in milliseconds. The value
        // is widened before the multiplication because 10,000,000 * 1000 does not fit in 32 bits.
        const std::int64_t date = 1'700'000'000'000 + std::int64_t(random() % 10'000'000) * 1000;
        db.run(QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                              "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
               {id, QStringLiteral("mail-%1@example.com").arg(e)});
        db.run(QStringLiteral("INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) "
                              "VALUES (?, ?, ?, 0)"),
               {id, QStringLiteral("About the interview round %1").arg(e), date});
        // Emails go round the threads in turn: email 5,003 lands in thread 3. Each thread ends up
        // with 10 emails in the smaller store and 20 in the larger.
        db.run(QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                              "VALUES (?, ?, 'auto', 0)"),
               {id, threads[e % threadCount]});
        // Filed emails go round the items too. With 50,000 emails, 10,000 are filed over 5,000
        // items, so each item gets two: emails 5 and 25,005 both go to item 1.
        if (e % 5 == 0)
            db.run(
                QStringLiteral("INSERT INTO application_emails (email_reference_id, application_id, stage, "
                               "mail_date, source, added_at) VALUES (?, ?, 'applied', ?, 'auto', 0)"),
                {id, items[(e / 5) % itemCount], date});
    }
    // Worked out once after all the emails are in, instead of being kept up to date on each
    // insert.
    db.run(
        QStringLiteral("UPDATE applications SET last_email_at = (SELECT MAX(mail_date) FROM "
                       "application_emails WHERE application_id = applications.id)"));
    db.exec(QStringLiteral("COMMIT"));
}

// One teammate's machine in full: the database file, the server it pulls from, the signed-in
// session, the store on its own thread and the sync over them. Each page() must be handed to
// server.answer() before a pass can fetch it.
struct Computer {
    explicit Computer(int emailCount)
        : path(benchFolder() + QStringLiteral("/team-sync-%1.sqlite").arg(emailCount)) {
        // Leftovers of an earlier run go first, with the write-ahead log and its index, which
        // belong to the old database. Removing a file that isn't there does no harm.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(path + suffix);
        tracker = newUUIDString();
        stage = newUUIDString();
        {
            // This connection lives only in this block, so the setup is over before the store
            // opens the same file.
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
            fill(db, emailCount);
            db.run(QStringLiteral("INSERT INTO trackers (id, name, kind, sort_key, created_at, team_id) "
                                  "VALUES (?, 'Hiring', 'custom', 1, 0, ?)"),
                   {tracker, team});
            db.run(QStringLiteral("INSERT INTO custom_stages (id, tracker_id, name, sort_key, created_at) "
                                  "VALUES (?, ?, 'Applied', 0, 0)"),
                   {stage, tracker});
            // Comes after the inserts above, so that nothing they may have queued is sent by the
            // first timed pass.
            db.run(QStringLiteral("DELETE FROM sync_outbox"));
            db.checkpointTruncate();
        }
        const QString opened = path;
        store = std::make_unique<Actor<OrganizerStore>>(
            [opened] { return std::make_unique<OrganizerStore>(opened, Clock::system()); });
        // The session is acc-a on dev-a while the pages come from acc-b on dev-b, so their changes
        // count as somebody else's.
        keychain->write(encodeSession({"token", "acc-a", "dev-a", "a@x.example"}),
                        TeamsKeychainItems::session());
        TeamsClient::Configuration configuration;
        configuration.base = QUrl(server.url());
        configuration.keychain = keychain;
        configuration.appVersion = SemanticVersion::current();
        configuration.isOffline = [] { return false; };
        // The map gets its own clone under generation 1, the generation page() writes on each
        // change; the original stays here to seal pages and to open them in floorSeconds().
        teams.keysByGeneration.emplace(1, key.clone());
        sync = std::make_unique<TeamSync>(TeamSync::Collaborators{
            &teams, std::make_shared<TeamsClient>(std::move(configuration)),
            std::make_shared<ActorServiceCaller<SyncServing&, OrganizerStore>>(*store), nullptr, nullptr,
            QString()});
    }

    // A page of `count` new items, each sealed as a teammate's computer seals a whole
    // record, as the server sends it.
    QByteArray page(int count) {
        json changes = json::array();
        for (int i = 0; i < count; ++i) {
            SyncOp op;
            op.tracker = tracker;
            op.kind = QStringLiteral("item");
            // A fresh id for each change makes every one of them a new row, never an update of an
            // existing one.
            op.id = newUUIDString();
            op.parent = tracker;
            // Runs on across pages, so company names don't repeat: the page after a first one of
            // 500 starts at "Company 501".
            ++made;
            op.values = {{"company_name", QStringLiteral("Company %1").arg(made)},
                         {"role", QStringLiteral("Engineer")},
                         {"stage", "custom:" + stage},
                         {"deadline", std::nullopt},
                         {"archived_at", std::nullopt},
                         {"pending_stage", std::nullopt},
                         {"pending_by", std::nullopt},
                         {"decision", std::nullopt},
                         {"decided_by", std::nullopt},
                         {"decided_at", std::nullopt},
                         {"decision_note", std::nullopt},
                         {"decision_stage", std::nullopt}};
            const QString text = QString::fromUtf8(TeamSync::payload(op, {"acc-b", "dev-b", team, made}));
            // seq also runs on across pages, the floor's included. In the first turn the pages
            // take 1 to 500, 501 to 5,500 and 5,501 to 10,500.
            changes.push_back({{"seq", ++seq},
                               {"deviceId", "dev-b"},
                               {"generation", 1},
                               {"sealed", jsonText(TeamsCrypto::seal(text, key))},
                               {"at", 0},
                               {"accountId", "acc-b"}});
        }
        // With "more" false the page is the whole pull. The server repeats its reply to every
        // request, so true would announce further pages that are only this one again.
        return compactJson(json{{"changes", changes}, {"more", false}});
    }

    // Runs `work` on the store's thread with the store's connection and waits for it.
    template <typename Work>
    auto onStore(Work work) {
        // Capturing `work` by reference is sound only because this call waits for the future
        // before `work` goes out of scope.
        auto future = store->call([&work](OrganizerStore& organizer) { return work(organizer.database()); });
        future.waitForFinished();
        return future.result();
    }

    // Back to an empty shared tracker, so every turn applies into a database of the same
    // size. Written as a teammate's deletion is, so nothing is queued to send.
    void clear() {
        onStore([this](SQLiteDatabase& db) {
            db.exec(QStringLiteral("BEGIN IMMEDIATE"));
            // The flag has to be there before the delete and gone before the commit, so it covers
            // exactly this delete and no other connection ever sees it.
            db.run(QStringLiteral("INSERT INTO sync_applying (flag) VALUES (1)"));
            db.run(QStringLiteral("DELETE FROM applications WHERE tracker_id = ?"), {tracker});
            db.run(QStringLiteral("DELETE FROM sync_applying"));
            db.exec(QStringLiteral("COMMIT"));
            // Done after the commit, since a checkpoint cannot run inside the write transaction,
            // and it keeps one turn's log from being carried into the next turn's time.
            return db.checkpointTruncate();
        });
    }
    // Gives -1 when the query yields no value, which matches no page size, so the check in
    // applySeconds() fails.
    std::int64_t items() {
        return onStore([this](SQLiteDatabase& db) {
            return db
                .scalarInt(QStringLiteral("SELECT count(*) FROM applications WHERE tracker_id = ?"),
                           {tracker})
                .value_or(-1);
        });
    }

    QString path;
    QString tracker;
    QString stage;
    LoopbackServer server;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::unique_ptr<Actor<OrganizerStore>> store;
    TeamKey key = TeamsCrypto::newTeamKey();
    OneTeam teams;
    // Declared after the server, store, key and teams, so it is destroyed before them; it holds a
    // pointer to teams and reaches the store by reference.
    std::unique_ptr<TeamSync> sync;
    std::int64_t seq = 0;
    int made = 0;
};

// curl hands over the reply in pieces, not ended by a zero byte, and treats a return value other
// than the piece's size as a failed transfer.
std::size_t appendReply(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, which is needed because callers
// pass temporaries that are gone before the statement is stepped.
void bindText(sqlite3_stmt* statement, int position, const std::string& text) {
    sqlite3_bind_text(statement, position, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// The floor: one HTTP request, its reply parsed, every change opened and parsed once and
// its row inserted from the parsed values by one prepared statement in one transaction.
double floorSeconds(Computer& computer, int count) {
    // The page is built and sealed before the clock starts, so the teammate's side of the work is
    // not counted.
    computer.server.answer(computer.page(count));
    const std::string url =
        (computer.server.url() + QStringLiteral("/teams/team-1/changes?after=0")).toStdString();
    return computer.onStore([&](SQLiteDatabase& database) {
        sqlite3* db = database.handle();
        // The same flag clear() uses, set before the clock starts and removed after it stops, so
        // neither write is part of the floor.
        sqlite3_exec(db, "INSERT INTO sync_applying (flag) VALUES (1)", nullptr, nullptr, nullptr);
        const auto start = std::chrono::steady_clock::now();
        std::string reply;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(curl) != CURLE_OK) std::abort();
        curl_easy_cleanup(curl);
        const json page = json::parse(reply);

        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // There are ten columns but nine parameters, because asks is the literal '[]'; created_at
        // and updated_at are therefore parameters 8 and 9.
        sqlite3_prepare_v2(
            db,
            "INSERT INTO applications (id, tracker_id, company_key, company_name, role, role_key, "
            "stage, asks, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, '[]', ?, ?)",
            -1, &insert, nullptr);
        const std::int64_t now = Clock::system().nowMilliseconds();
        for (const json& change : page["changes"]) {
            const std::optional<QString> text =
                TeamsCrypto::open(QString::fromStdString(change["sealed"].get<std::string>()), computer.key);
            // A change that doesn't open would leave its row out and make the floor look cheaper
            // than it is, so the run ends here.
            if (!text) std::abort();
            const json op = json::parse(text->toUtf8().toStdString());
            const json& values = op["values"];
            const std::string company = values["company_name"].get<std::string>();
            const std::string role = values["role"].get<std::string>();
            bindText(insert, 1, op["id"].get<std::string>());
            bindText(insert, 2, op["parent"].get<std::string>());
            // "Company 7" gets the key "name:company 7". Lowercasing goes through QString so that
            // letters beyond ASCII are handled too.
            bindText(insert, 3, "name:" + QString::fromStdString(company).toLower().toStdString());
            bindText(insert, 4, company);
            bindText(insert, 5, role);
            bindText(insert, 6, QString::fromStdString(role).toLower().toStdString());
            bindText(insert, 7, values["stage"].get<std::string>());
            sqlite3_bind_int64(insert, 8, now);
            sqlite3_bind_int64(insert, 9, now);
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            // A stepped statement must be reset before it can be bound again. Old bindings survive
            // a reset, but every round overwrites all nine.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        // Read after the commit, so the durable write is part of the floor.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        sqlite3_exec(db, "DELETE FROM sync_applying", nullptr, nullptr, nullptr);
        return took.count();
    });
}

// Times one whole sync pass over a fresh page of `count` changes. The shared tracker must be empty
// beforehand, as the check at the end compares its total number of items with `count`.
double applySeconds(Computer& computer, int count) {
    computer.server.answer(computer.page(count));
    const auto start = std::chrono::steady_clock::now();
    await(computer.sync->syncNow());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Checked once the clock has stopped: a pass that failed or applied only part of the page ends
    // the run instead of passing for a fast one.
    if (computer.items() != count) std::abort();
    return took.count();
}

void ApplyPulledPage(benchmark::State& state) {
    // Filled once per store size, outside the timed loop, and shared by all the turns.
    Computer computer(int(state.range(0)));
    double smallSeconds = 0, largeSeconds = 0, floor = 0;
    for (auto _ : state) {
        computer.clear();
        smallSeconds += applySeconds(computer, 500);
        computer.clear();
        const double turn = applySeconds(computer, 5000);
        largeSeconds += turn;
        computer.clear();
        floor += floorSeconds(computer, 5000);
        computer.clear();
        // Only the pass over 5,000 changes is reported as the iteration's time; the small page and
        // the floor show up in the counters alone.
        state.SetIterationTime(turn);
    }
    const double turns = double(state.iterations());
    // Seconds summed over the turns become nanoseconds per change: 0.2 s over 5 turns of 500
    // changes is 80,000 ns.
    state.counters["ns_per_change_500"] = smallSeconds * 1e9 / (turns * 500);
    state.counters["ns_per_change_5000"] = largeSeconds * 1e9 / (turns * 5000);
    // The number of turns cancels out. 0.2 s for the small pages and 2 s for the large ones give
    // 1.0, a flat cost; anything above 1 means a change costs more in a larger page.
    state.counters["ratio_5000_to_500"] = (largeSeconds / 5000) / (smallSeconds / 500);
    state.counters["floor_ns_per_change"] = floor * 1e9 / (turns * 5000);
    // Both sums cover the same number of turns of 5,000 changes, so they divide directly.
    state.counters["over_floor"] = largeSeconds / floor;
}
BENCHMARK(ApplyPulledPage)
    ->ArgName("emails")
    ->Arg(50'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    // Comes before any benchmark runs, because Computer puts its database in the chosen folder.
    if (!vantel::chooseBenchFolder(argc, argv)) return 1;
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program here, before the stores are filled.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
