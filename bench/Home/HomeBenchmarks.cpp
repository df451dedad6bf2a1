// Home's one refresh as the application runs it (the organizer store on its own worker
// thread, every call a hop there and back) over 5,000, 50,000, 100,000 and 1,000,000 emails (one
// company for every 10 emails, one tracker item for every 25, notes, statuses, reminders,
// pins and views on a share of them, every email from one of 50 senders; the stores are
// made once and kept, see cachedStore), with nothing selected and with a company, a list, a
// tag, a smart list, a saved view, the Waiting page and Today, a person's page and a search
// selected; beside the same store calls (and the same in-memory matching of the smart
// list and the saved view) made directly in one run on one thread, and beside the floor: the
// same reads as the best SQL for each (covering indexes, lists driven from the small tables,
// a selected page's rows walked in its order through its index, an early stop at the
// limit, the counts the sidebar and the boards show), stepped on one raw connection with a
// 64 MiB page cache and the whole file mapped.
// RefreshOverBestSQL times the refresh with one page selected (or none) and its floor in
// turns, so a busy machine slows both alike, and reports each one's cost per email;
// WholeRefreshOverShownFloor the same refresh over the least work that shows the same screen
// (ShownFloor), and the passes after one write over the least work that shows what that write
// changed. SearchTypedOverItsFloor times a text typed into Home's search field over FTS5's own
// fast path for its answer (SearchFloor); LettersTypedWhileARefreshRuns the same text typed a
// letter at a time while a refresh runs. Each floor reads on a raw read-only connection of its
// own; cold runs empty every connection's page cache and drop the files from the system's
// before each side. Stores are kept in $VANTEL_HOME_BENCH_STORES (/tmp/million-bench).
#include "../AwaitTask.h"
#include "../PerRow.h"
#include "Home/Model/HomeModel.h"
#include "Home/Model/SavedViewItems.h"
#include "Notes/Database/MigrationRunner.h"
#include "Notes/Database/StoredDataChanges.h"
#include "Notes/Organizer/EmailSearchCache.h"
#include "Notes/Organizer/OrganizerStore.h"
#include "Notes/People/PersonProfileModel.h"
#include "Support/Allocator.h"
#include "Support/Uuid.h"
#include "Tracker/InternshipsModel.h"
#include "Tracker/StoreCaller.h"

#include "Appearance/Announcements/Announcer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

namespace vantel {
namespace {

// Rows a list shows before the user scrolls, on a tall window.
constexpr int firstScreenRows = 50;

// A floor's raw read-only connection: a 64 MiB page cache and the whole file mapped.
sqlite3* openRaw(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray utf8 = path.toUtf8();
    if (sqlite3_open_v2(utf8.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA cache_size = -65536; PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);
    return db;
}

// A connection's page cache emptied and its mapping dropped (mapped pages stay in the system's
// cache while mapped), for a cold run; it reads unmapped from then on, as the application's
// connections do: a fault on a mapped page reads the pages around it too, which a cold walk of
// scattered pages pays for several times over.
void forgetPages(sqlite3* db) {
    sqlite3_db_release_memory(db);
    sqlite3_exec(db, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
}

// Drops a file from the page cache, as a launch in a memory limit meets it. A child process
// opens the file: a descriptor of the store closed in this process would drop the locks its
// own SQLite connections hold on it.
void dropFromPageCache(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(utf8.constData(), O_RDONLY);
        if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::_exit(0);
    }
    int status = 0;
    if (child > 0)
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
}

class Corpus {
public:
    explicit Corpus(int emails) : emailCount(emails), threadCount(emails / 10), itemCount(emails / 25) {
        path_ = cachedStore();
        store_ = std::make_unique<OrganizerStore>(path_);
        for (const TagRecord& t : store_->tags())
            if (t.name == QLatin1String("Hot")) tag = t.id;
        for (const ChainRecord& c : store_->chains())
            if (c.name == QLatin1String("Later")) list = c.id;
        for (const SavedViewRecord& v : store_->savedViews())
            if (v.name == QLatin1String("Hot rounds")) view = v.id;
        const auto threads = store_->threads();
        company = threads.front().id;
        otherCompany = threads.back().id;
    }
    // The sender of every 50th email, from the first on.
    static QString senderKey() { return QStringLiteral("%1").arg(0, 64, 10, QLatin1Char('0')); }
    OrganizerStore& store() { return *store_; }
    const QString& path() const { return path_; }

    const int emailCount, threadCount, itemCount;
    QUuid tag, list, view, company, otherCompany;

private:
    // A store of a million emails takes minutes to make, so each size is made once and kept
    // under /tmp/million-bench; a kept store is brought forward by the migrations, as an
    // upgrade would bring a user's file. The fill's version is in the name; a store of the
    // version before (without senders) is copied and brought forward rather than made again.
    QString cachedStore() {
        const QString folder =
            qEnvironmentVariable("VANTEL_HOME_BENCH_STORES", QStringLiteral("/tmp/million-bench"));
        QDir().mkpath(folder);
        const auto named = [&](int version) {
            return folder + QStringLiteral("/home-%1-v%2.sqlite").arg(emailCount).arg(version);
        };
        const QString path = named(2);
        if (QFileInfo::exists(path)) {
            SQLiteDatabase db(path);
            MigrationRunner().migrate(db);
            return path;
        }
        // Made under a name of its own and renamed once whole, so a run stopped half-way
        // leaves nothing that looks kept.
        const QString making = path + QStringLiteral(".making-%1").arg(QCoreApplication::applicationPid());
        const bool earlier = QFileInfo::exists(named(1)) && QFile::copy(named(1), making);
        {
            SQLiteDatabase db(making);
            MigrationRunner().migrate(db);
            if (!earlier) fill(db);
        }
        if (!earlier) organise(making);
        addSenders(making);
        if (!QFile::rename(making, path)) std::abort();
        return path;
    }

    // Every email from one of 50 senders, in turns.
    static void addSenders(const QString& path) {
        SQLiteDatabase db(path);
        db.exec(QStringLiteral("UPDATE email_labels SET sender_key = printf('%064d', (rowid - 1) % 50)"));
    }

    // A tag on every tenth email, a list of 200 and a saved view of the tag.
    void organise(const QString& path) {
        QUuid tagID, listID;
        {
            OrganizerStore store(path);
            tagID = store.createTag(QStringLiteral("Hot"), std::nullopt).id;
            listID = store.createChain(QStringLiteral("Later"), std::nullopt).id;
            SavedViewDefinition hot;
            hot.text = QStringLiteral("round 1");
            hot.tagIDs = {tagID};
            store.createSavedView(QStringLiteral("Hot rounds"), hot);
        }
        SQLiteDatabase db(path);
        db.exec(QStringLiteral("BEGIN"));
        for (int e = 0; e < emailCount; e += 10)
            db.run(QStringLiteral(
                       "INSERT INTO email_tags (email_reference_id, tag_id, added_at) VALUES (?, ?, 0)"),
                   {emails_[e], uuidString(tagID)});
        for (int e = 0; e < 200; ++e)
            db.run(
                QStringLiteral("INSERT INTO chain_items (chain_id, email_reference_id, added_at, sort_key) "
                               "VALUES (?, ?, 0, ?)"),
                {uuidString(listID), emails_[e * 7], std::int64_t(e)});
        db.exec(QStringLiteral("COMMIT"));
    }

    void fill(SQLiteDatabase& db) {
        std::mt19937 random(7);
        db.exec(QStringLiteral("BEGIN"));
        QStringList threads, items;
        for (int t = 0; t < threadCount; ++t) {
            threads << newUUIDString();
            db.run(
                QStringLiteral("INSERT INTO threads (id, name, company_key, domain, created_at, updated_at) "
                               "VALUES (?, ?, ?, ?, 0, 0)"),
                {threads.back(), QStringLiteral("Company %1").arg(t), QStringLiteral("company%1.com").arg(t),
                 QStringLiteral("company%1.com").arg(t)});
        }
        for (int i = 0; i < itemCount; ++i) {
            items << newUUIDString();
            db.run(QStringLiteral(
                       "INSERT INTO applications (id, company_key, company_name, role, role_key, stage, "
                       "created_at, updated_at) VALUES (?, ?, ?, 'Engineer', 'engineer', 'applied', 0, ?)"),
                   {items.back(), QStringLiteral("company%1.com").arg(i), QStringLiteral("Company %1").arg(i),
                    std::int64_t(i)});
        }
        for (int e = 0; e < emailCount; ++e) {
            emails_ << newUUIDString();
            const std::int64_t date = 1'700'000'000'000 + std::int64_t(random() % 10'000'000) * 1000;
            db.run(
                QStringLiteral("INSERT INTO email_references (id, account_key, message_id, identity_method, "
                               "created_at, updated_at) VALUES (?, 'acct', ?, 'rfc_message_id', 0, 0)"),
                {emails_.back(), QStringLiteral("mail-%1@example.com").arg(e)});
            db.run(
                QStringLiteral("INSERT INTO email_labels (email_reference_id, title, mail_date, updated_at) "
                               "VALUES (?, ?, ?, 0)"),
                {emails_.back(), QStringLiteral("About the interview round %1").arg(e), date});
            db.run(
                QStringLiteral("INSERT INTO thread_items (email_reference_id, thread_id, source, added_at) "
                               "VALUES (?, ?, 'auto', 0)"),
                {emails_.back(), threads[e % threadCount]});
            if (e % 5 == 0)
                db.run(QStringLiteral(
                           "INSERT INTO application_emails (email_reference_id, application_id, stage, "
                           "mail_date, source, added_at) VALUES (?, ?, 'applied', ?, 'auto', 0)"),
                       {emails_.back(), items[(e / 5) % itemCount], date});
            const std::int64_t touched = 1'700'000'000'000 + std::int64_t(random() % 10'000'000) * 1000;
            if (e % 20 == 0)
                db.run(
                    QStringLiteral("INSERT INTO notes (id, email_reference_id, content, created_at, "
                                   "updated_at) VALUES (?, ?, ?, 0, ?)"),
                    {newUUIDString(), emails_.back(),
                     e % 60 == 0 ? QStringLiteral("Called them back\n- [ ] send the portfolio\n- [x] thank")
                                 : QStringLiteral("Called them back about round %1").arg(e),
                     touched});
            if (e % 50 == 0)
                db.run(QStringLiteral("INSERT INTO email_status (email_reference_id, status, due_on, since, "
                                      "updated_at) VALUES (?, ?, ?, ?, 0)"),
                       {emails_.back(),
                        QStringList{QStringLiteral("open"), QStringLiteral("waiting"),
                                    QStringLiteral("done")}[(e / 50) % 3],
                        e % 150 == 0 ? SQLValue(QStringLiteral("2024-03-01")) : SQLValue(), touched});
            if (e % 70 == 0)
                db.run(QStringLiteral("INSERT INTO email_reminders (email_reference_id, remind_at, "
                                      "updated_at) VALUES (?, ?, 0)"),
                       {emails_.back(), touched / 1000});
            if (e % 997 == 0 && e / 997 < 20)
                db.run(QStringLiteral("INSERT INTO email_pins (email_reference_id, pinned_at) VALUES (?, ?)"),
                       {emails_.back(), touched});
            if (e % 89 == 0 && e / 89 < 50)
                db.run(
                    QStringLiteral("INSERT INTO email_views (email_reference_id, viewed_at) VALUES (?, ?)"),
                    {emails_.back(), touched});
        }
        db.run(
            QStringLiteral("UPDATE applications SET last_email_at = (SELECT MAX(mail_date) FROM "
                           "application_emails WHERE application_id = applications.id)"));
        db.exec(QStringLiteral("COMMIT"));
    }

    QString path_;
    QStringList emails_;
    std::unique_ptr<OrganizerStore> store_;
};

// One store per size, made on first use and kept for the run.
Corpus& corpus(int emails) {
    static std::map<int, std::unique_ptr<Corpus>> made;
    auto& slot = made[emails];
    if (!slot) slot = std::make_unique<Corpus>(emails);
    return *slot;
}

const SmartFilter smart{SmartFilter::Case::quiet};
const QString searched = QStringLiteral("interview round");

// The pages a refresh reads for besides what every refresh reads (Today, Waiting, Pinned,
// the trackers and the people's recent emails come from those).
enum class Page { none, company, list, tag, smartList, view, status, person, all };
// A write a pass comes after: none (the whole refresh), a note's text, an email's status, a
// tracker item's stage.
enum class Write { none, note, status, stage };

// A model over the store on its own worker thread, as the application hosts it, the
// store's writes counted after each call as the application counts them.
class HostedModel {
public:
    // `searchesApart`: searches go through a second store on its own thread, as the
    // application's do; else through the store the refresh reads.
    HostedModel(Corpus& data, Page page, bool searchesApart = true)
        : data_(data),
          apart_(searchesApart),
          actor_([path = data.path()] { return std::make_unique<OrganizerStore>(path); }),
          searches_([path = data.path()] { return std::make_unique<OrganizerStore>(path); }),
          model_(HomeCaller::over(actor_), Announcer::silent()) {
        if (searchesApart)
            model_.searches = [this](std::function<void(EmailTagServing&)> body) {
                return searches_.call([body = std::move(body)](OrganizerStore& store) { body(store); });
            };
        actor_.afterEachCall(
            [watch = changes_.watch()](OrganizerStore& store) { watch(store.database().handle()); });
        model_.writesSeen = [this] { return changes_.writes(); };
        model_.zone = QTimeZone("UTC");
        const bool all = page == Page::all;
        if (all || page == Page::company) model_.setSelectedThread(data.company);
        if (all || page == Page::list) model_.setSelectedCollection(data.list);
        if (all || page == Page::tag) model_.setSelectedTag(data.tag);
        if (all || page == Page::smartList) model_.setSelectedSmart(smart);
        if (all || page == Page::view) model_.setSelectedView(data.view);
        if (all) await(model_.search(searched));
        await(model_.refresh());
    }
    HomeModel& model() { return model_; }
    // A write on the store's thread, counted as the application counts it.
    void write(std::function<void(OrganizerStore&)> body) {
        actor_.call([body = std::move(body)](OrganizerStore& store) { body(store); }).waitForFinished();
    }
    // Until the searching connection's search cache is built and taken, as the first search
    // after a build finds it.
    void awaitSearchCache() {
        const auto built = [](OrganizerStore& store) {
            while (store.buildingSearchCache()) QThread::msleep(200);
        };
        (apart_ ? searches_ : actor_).call(built).waitForFinished();
    }
    // Every connection to the store in this process with its page cache emptied and its mapping
    // dropped (the search cache's too), then the files dropped from the system's page cache: a
    // cold run's start.
    void forget() {
        for (Actor<OrganizerStore>* actor : {&actor_, &searches_})
            actor
                ->call([](OrganizerStore& store) {
                    store.database().releaseCache();
                    store.releaseSearchCache();
                })
                .waitForFinished();
        data_.store().database().releaseCache();
        data_.store().releaseSearchCache();
        dropFromPageCache(data_.path());
        dropFromPageCache(EmailSearchCache::pathFor(data_.path()));
    }

    // One refresh, and what the page selected reads beside it: the Waiting page and Today are
    // made from what every refresh reads; a person's page reads its sender's emails, tasks
    // and items as its sheet does.
    void refresh(Page page) {
        await(model_.refresh());
        readPage(page);
    }
    // One write, as the application makes it: a note saved on the first note's email (as the
    // note window saves it); that email marked waiting, then not, in turns (as Today's row menu
    // marks it); the first tracker item moved to interview, then back (as its stage menu moves
    // it).
    void writeOne(Write kind) {
        const bool turn = ++saves_ % 2 == 1;
        if (kind == Write::note) {
            const QString text = QStringLiteral("Call back %1").arg(saves_);
            write([text](OrganizerStore& store) {
                store.database().run(
                    QStringLiteral(
                        "UPDATE notes SET content = ?, updated_at = updated_at + 1 WHERE rowid = (SELECT "
                        "min(rowid) FROM notes)"),
                    {text});
            });
        } else if (kind == Write::status) {
            write([turn](OrganizerStore& store) {
                const QUuid email = firstID(
                    store,
                    "SELECT email_reference_id FROM notes WHERE rowid = (SELECT min(rowid) FROM notes)");
                store.setEmailStatus(turn ? std::optional(TrackerStatus::waiting) : std::nullopt,
                                     std::nullopt, email);
            });
        } else if (kind == Write::stage) {
            write([turn](OrganizerStore& store) {
                store.setStage(
                    firstID(
                        store,
                        "SELECT id FROM applications WHERE rowid = (SELECT min(rowid) FROM applications)"),
                    StageRef::builtin(turn ? ApplicationStage::interview : ApplicationStage::applied));
            });
        }
    }
    // The pass a write brings in the application (the stored-data watch's refreshChanged()),
    // and what the page selected reads beside it.
    void passAfterWrite(Page page) {
        await(model_.refreshChanged());
        readPage(page);
    }
    // The id the query's one row gives.
    static QUuid firstID(OrganizerStore& store, const char* sql) {
        const auto ids = store.database().query(QLatin1String(sql), {}, [](const SQLiteDatabase::Row& row) {
            return row.text(0).value_or(QString());
        });
        return parseUUID(ids.front()).value();
    }
    void readPage(Page page) {
        if (page == Page::status) {
            benchmark::DoNotOptimize(model_.waitingItems());
            benchmark::DoNotOptimize(model_.today(Clock::system().now(), model_.zone));
        }
        if (page == Page::person) {
            PersonProfileModel person(Corpus::senderKey(), calls<PeopleServing>(),
                                      calls<ApplicationServing>());
            await(person.load());
            benchmark::DoNotOptimize(person.emails().size() + person.tasks().size() + person.items().size());
        }
    }

    void report(benchmark::State& state) {
        if (model_.failed()) state.SkipWithError("the refresh failed");
        state.counters["companies"] = double(model_.threads().size());
        state.counters["followed"] = double(model_.followed().size());
        state.counters["results"] =
            double(model_.items().size() + model_.collectionItems().size() + model_.taggedItems().size() +
                   model_.searchResults().size() + model_.smartItems().size() + model_.viewItems().size());
    }

private:
    template <typename Service>
    ServiceCalls<Service> calls() {
        return [this](std::function<void(Service&)> body) {
            return actor_.call([body = std::move(body)](OrganizerStore& store) { body(store); });
        };
    }

    Corpus& data_;
    bool apart_;
    StoredDataChanges changes_;
    int saves_ = 0;
    Actor<OrganizerStore> actor_;
    Actor<OrganizerStore> searches_;
    HomeModel model_;
};

// A cold run's start: every connection this process holds to the store (the model's, the
// floor's) with its page cache emptied and its mapping dropped (mapped pages stay in the
// system's cache while mapped), then the files dropped from the system's page cache.
template <typename Floor>
void coldStart(HostedModel& hosted, const Floor& floor) {
    floor.forget();
    hosted.forget();
}

// The resident memory of this process (heap and the store's mapped pages), in MB.
double residentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

void RefreshThroughTheModel(benchmark::State& state) {
    HostedModel hosted(corpus(int(state.range(0))), state.range(1) != 0 ? Page::all : Page::none);
    for (auto _ : state) await(hosted.model().refresh());
    hosted.report(state);
    state.counters["resident_mb"] = residentMB();
}

// The baseline: the reads of one refresh, called in a row on the caller's thread.
void SameStoreCallsDirectly(benchmark::State& state) {
    const bool selected = state.range(1) != 0;
    Corpus& data = corpus(int(state.range(0)));
    OrganizerStore& store = data.store();
    const QTimeZone zone("UTC");
    const SearchQuery query = SearchQuery::parse(searched, zone);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.threads());
        if (selected) benchmark::DoNotOptimize(store.threadItems(data.company));
        benchmark::DoNotOptimize(store.chains());
        const auto tags = store.tags();
        benchmark::DoNotOptimize(tags);
        if (selected) benchmark::DoNotOptimize(store.items(data.list));
        benchmark::DoNotOptimize(store.applications(std::nullopt, false));
        benchmark::DoNotOptimize(store.dateFieldValues());
        benchmark::DoNotOptimize(store.trackers());
        benchmark::DoNotOptimize(store.recentlyNoted(HomeModel::recentLimit));
        benchmark::DoNotOptimize(store.allOpenTasks(HomeModel::openTaskNotes));
        benchmark::DoNotOptimize(store.recentlyViewed(HomeModel::recentLimit));
        if (selected) {
            benchmark::DoNotOptimize(
                smart.apply(store.threadedEmails(HomeModel::smartListEmails), Clock::system().now(), zone));
            benchmark::DoNotOptimize(store.companyNote(data.company));
        }
        const auto views = store.savedViews();
        if (selected) {
            benchmark::DoNotOptimize(savedViewItems(views.front(),
                                                    store.allEmails(HomeModel::savedViewEmails), tags,
                                                    Clock::system().now(), zone));
            benchmark::DoNotOptimize(store.searchEmails(query, HomeModel::searchLimit));
            benchmark::DoNotOptimize(store.taggedEmails(data.tag));
        }
    }
}

// The rows of the emails a JSON array of ids names, with every column a list row shows; the
// rows stepped.
std::size_t screenRows(sqlite3* db, const std::string& ids) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT r.id, r.account_key, r.message_id, l.title, l.mail_date, n.content, ti.source, (SELECT "
        "group_concat(et.tag_id) FROM email_tags et WHERE et.email_reference_id = r.id), es.status, "
        "es.due_on, "
        "es.since, coalesce(er.snoozed_until, er.remind_at), ep.pinned_at IS NOT NULL FROM email_references "
        "r "
        "LEFT JOIN thread_items ti ON ti.email_reference_id = r.id LEFT JOIN email_labels l ON "
        "l.email_reference_id = r.id LEFT JOIN notes n ON n.email_reference_id = r.id LEFT JOIN email_status "
        "es ON es.email_reference_id = r.id LEFT JOIN email_reminders er ON er.email_reference_id = r.id "
        "LEFT "
        "JOIN email_pins ep ON ep.email_reference_id = r.id WHERE r.id IN (SELECT value FROM json_each(?))",
        -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, ids.data(), int(ids.size()), SQLITE_STATIC);
    std::size_t rows = 0;
    std::int64_t touched = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            touched += sqlite3_column_bytes(statement, column);
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(touched);
    return rows;
}

// The least work known to answer a typed text, on raw read-only connections of its own: FTS5's
// own index (the search cache the application keeps beside the store) asked for the trigrams
// of the text's rarest word, its last (a number), newest first, each candidate's texts tested
// for every word, stopped at the search's limit (the count the page shows); then the first
// screen's rows from the store.
class SearchFloor {
public:
    explicit SearchFloor(const Corpus& data)
        : store_(openRaw(data.path())), cache_(openRaw(EmailSearchCache::pathFor(data.path()))) {}
    ~SearchFloor() {
        sqlite3_close(store_);
        sqlite3_close(cache_);
    }
    SearchFloor(const SearchFloor&) = delete;
    SearchFloor& operator=(const SearchFloor&) = delete;
    void forget() const {
        forgetPages(store_);
        forgetPages(cache_);
    }
    // The emails found.
    std::size_t run(const QString& text) const {
        const QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QByteArray rare = words.back().toUtf8();
        QByteArray match;
        for (qsizetype i = 0; i + 3 <= rare.size(); ++i)
            match += (match.isEmpty() ? "\"" : " AND \"") + rare.mid(i, 3) + '"';
        std::string sql =
            "SELECT c.c4 FROM texts t CROSS JOIN texts_content c ON c.id = t.rowid WHERE texts MATCH ?1";
        for (qsizetype w = 0; w < words.size(); ++w) {
            const std::string n = "?" + std::to_string(w + 2);
            sql += " AND (instr(c.c0, " + n + ") OR instr(c.c1, " + n + ") OR instr(coalesce(c.c2, ''), " +
                   n + ") OR instr(coalesce(c.c3, ''), " + n + "))";
        }
        sql += " ORDER BY t.rowid DESC LIMIT " + std::to_string(HomeModel::searchLimit);
        sqlite3_stmt* hits = nullptr;
        if (sqlite3_prepare_v2(cache_, sql.c_str(), -1, &hits, nullptr) != SQLITE_OK) std::abort();
        sqlite3_bind_text(hits, 1, match.constData(), int(match.size()), SQLITE_TRANSIENT);
        for (qsizetype w = 0; w < words.size(); ++w) {
            const QByteArray word = words[w].toUtf8();
            sqlite3_bind_text(hits, int(w + 2), word.constData(), int(word.size()), SQLITE_TRANSIENT);
        }
        std::size_t found = 0;
        std::string ids = "[";
        while (sqlite3_step(hits) == SQLITE_ROW)
            if (found++ < std::size_t(firstScreenRows))
                ids += std::string(found > 1 ? ",\"" : "\"") +
                       reinterpret_cast<const char*>(sqlite3_column_text(hits, 0)) + "\"";
        sqlite3_finalize(hits);
        ids += "]";
        benchmark::DoNotOptimize(screenRows(store_, ids));
        return found;
    }

private:
    sqlite3* store_;
    sqlite3* cache_;
};

// Home's answer to a typed text, each iteration timed beside its floor; cold, with every
// connection's page cache emptied and the store's and the search cache's files dropped from
// the system's before each side.
class AnswerOverFloor {
public:
    using Clock = std::chrono::steady_clock;
    AnswerOverFloor(HostedModel& hosted, Corpus& data, bool cold)
        : hosted_(hosted), floor_(data), cold_(cold) {}
    // Before the text is typed.
    void beforeAnswer() {
        if (cold_) coldStart(hosted_, floor_);
    }
    // The floor for `text`, timed as the floor of an answer that took `start` to now.
    void floorOf(benchmark::State& state, const QString& text, Clock::time_point start) {
        floorOf(state, text, start, Clock::now());
    }
    // The same for an answer that took `start` to `middle`. With `earlier` (the text before its
    // last letter), that is read first, untimed: the answer's connection read the pages a
    // commit had made stale when it answered the earlier letters, and the floor's would
    // otherwise read them again inside its clock.
    void floorOf(benchmark::State& state, const QString& text, Clock::time_point start,
                 Clock::time_point middle, const QString& earlier = {}) {
        if (cold_) coldStart(hosted_, floor_);
        if (!earlier.isEmpty()) benchmark::DoNotOptimize(floor_.run(earlier));
        const auto floorStart = Clock::now();
        benchmark::DoNotOptimize(found_ = floor_.run(text));
        worked_ += middle - start;
        floored_ += Clock::now() - floorStart;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    void report(benchmark::State& state, const HomeModel& model) const {
        if (model.failed() || model.searchResults().size() != found_)
            state.SkipWithError("the search was not answered");
        state.counters["floor_ms"] = floored_.count() * 1e3 / double(state.iterations());
        state.counters["over_floor"] = worked_.count() / floored_.count();
        state.counters["results"] = double(found_);
    }

private:
    HostedModel& hosted_;
    SearchFloor floor_;
    bool cold_;
    std::chrono::duration<double> worked_{}, floored_{};
    std::size_t found_ = 0;
};

// A text typed into Home's search field as the application answers it, from Today over a
// settled Home, until search() ends; beside the floor, the store's own search for the same
// text on the bench thread. The texts take turns, so every one is a change of the field.
void SearchTypedOverItsFloor(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    HostedModel hosted(data, Page::none);
    HomeModel& model = hosted.model();
    const QString texts[] = {QStringLiteral("interview round 1234"), QStringLiteral("interview round 4321")};
    // The first search opens (or builds) the search cache beside the store.
    await(model.search(texts[1]));
    hosted.awaitSearchCache();
    int passes = 0;
    QObject::connect(&model, &HomeModel::passEnded, [&] { ++passes; });
    AnswerOverFloor timed(hosted, data, state.range(1) != 0);
    int turn = 0;
    for (auto _ : state) {
        const QString& text = texts[turn++ % 2];
        timed.beforeAnswer();
        const auto start = AnswerOverFloor::Clock::now();
        await(model.search(text));
        timed.floorOf(state, text, start);
    }
    timed.report(state, model);
    state.counters["whole_passes"] = double(passes) / double(state.iterations());
}

// A text typed a letter at a time (30 ms apart, each change of the field one search, as the
// window asks) right after a write whose refresh has started, as the stored-data watch starts
// one; from the last letter to its rows shown, over the floor of that text's answer.
// apart: 1 the searches on a connection of their own (as the application runs them), 0 on
// the one the refresh reads. Cold empties the caches before the write.
void LettersTypedWhileARefreshRuns(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    HostedModel hosted(data, Page::none, state.range(1) == 1);
    HomeModel& model = hosted.model();
    const QString texts[] = {QStringLiteral("interview round 1234"), QStringLiteral("interview round 4321")};
    await(model.search(texts[1]));
    hosted.awaitSearchCache();
    await(model.search(texts[0]));
    const QUuid pinned = model.searchResults().front().id;
    AnswerOverFloor timed(hosted, data, state.range(2) != 0);
    int turn = 0;
    bool pin = true;
    for (auto _ : state) {
        const QString& text = texts[turn++ % 2];
        timed.beforeAnswer();
        hosted.write([pinned, pin](OrganizerStore& store) { store.setPinned(pin, pinned); });
        pin = !pin;
        auto refreshing = model.refresh();
        QCoro::Task<void> last;
        for (qsizetype letters = 1; letters <= text.size(); ++letters) {
            last = model.search(text.left(letters));
            if (letters < text.size()) {
                QEventLoop wait;
                QTimer::singleShot(30, &wait, &QEventLoop::quit);
                wait.exec();
            }
        }
        const auto start = AnswerOverFloor::Clock::now();
        await(std::move(last));
        const auto answered = AnswerOverFloor::Clock::now();
        // The floor alone, once the refresh ended: the least work, not the least work beside a pass.
        await(std::move(refreshing));
        timed.floorOf(state, text, start, answered, text.left(text.size() - 1));
    }
    timed.report(state, model);
}

// Steps `sql` to its end, reading every column of every row; the rows stepped.
std::size_t stepAll(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    std::size_t rows = 0;
    std::int64_t touched = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            touched += sqlite3_column_type(statement, column) == SQLITE_INTEGER
                           ? sqlite3_column_int64(statement, column)
                           : sqlite3_column_bytes(statement, column);
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(touched);
    return rows;
}

// The floor of a refresh: each of its reads as the best SQL (with a page, that page's reads
// as well), on a raw connection of its own with a large page cache and the file mapped.
class BestSQL {
public:
    BestSQL(const Corpus& data, Page page) : page_(pageReads(data, page)) { db_ = openRaw(data.path()); }
    ~BestSQL() { sqlite3_close(db_); }
    BestSQL(const BestSQL&) = delete;
    BestSQL& operator=(const BestSQL&) = delete;

    void forget() const { forgetPages(db_); }
    // Steps every read once; the rows stepped.
    std::size_t run() const {
        std::size_t rows = companies();
        for (const QByteArray& sql : reads()) rows += stepAll(db_, sql.constData());
        for (const QByteArray& sql : page_) rows += stepAll(db_, sql.constData());
        return rows;
    }

private:
    // Each company's kept count and last date: the companies and the kept rows each read in
    // one walk, matched in a hash table by company and sorted as a grouping statement would
    // order them; the companies stepped.
    std::size_t companies() const {
        struct Company {
            std::string id, name;
            std::int64_t updatedAt = 0, count = 0;
            std::optional<std::int64_t> last;
        };
        std::vector<Company> ordered;
        std::unordered_map<std::string_view, std::size_t> byID;
        const auto text = [](sqlite3_stmt* statement, int column) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                               std::size_t(sqlite3_column_bytes(statement, column)));
        };
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, "SELECT id, name, domain, updated_at FROM threads", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            ordered.push_back(Company{text(statement, 0), text(statement, 1),
                                      sqlite3_column_int64(statement, 3), 0, std::nullopt});
        sqlite3_finalize(statement);
        byID.reserve(ordered.size());
        for (std::size_t n = 0; n < ordered.size(); ++n) byID.emplace(ordered[n].id, n);
        sqlite3_prepare_v2(db_, "SELECT thread_id, item_count, last_mail_date FROM thread_counts", -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto found =
                byID.find(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                           std::size_t(sqlite3_column_bytes(statement, 0))));
            if (found == byID.end()) continue;
            Company& company = ordered[found->second];
            company.count = sqlite3_column_int64(statement, 1);
            if (sqlite3_column_type(statement, 2) == SQLITE_INTEGER)
                company.last = sqlite3_column_int64(statement, 2);
        }
        sqlite3_finalize(statement);
        std::sort(ordered.begin(), ordered.end(), [](const Company& a, const Company& b) {
            const std::int64_t left = a.last.value_or(a.updatedAt), right = b.last.value_or(b.updatedAt);
            if (left != right) return left > right;
            if (a.name != b.name) return a.name < b.name;
            return a.id < b.id;
        });
        benchmark::DoNotOptimize(ordered.data());
        return ordered.size();
    }

    static const std::vector<QByteArray>& reads();
    static std::vector<QByteArray> pageReads(const Corpus& data, Page page);
    std::vector<QByteArray> page_;
    sqlite3* db_ = nullptr;
};

// The floor of what a page shows, not of what the model holds: the counts the sidebar, Today
// and the page's header show, each from a covering index or a kept counter, and the first
// screen of each list Today and the page show, walked in its shown order through an index and
// stopped there (the five recent companies, the longest waits, the quietest items and the
// soonest deadlines through the indexes made for them). Same connection settings as BestSQL.
// After one write, what a screen already shown needs to show it: what the write changed in
// the written email's or item's row, read by its key; the row is placed by it in the lists
// held, and the counts it moves go up or down by one from what it was. A page opened with no
// write since reads only that page's count and first screen (`pageOnly`).
class ShownFloor {
public:
    static constexpr int firstScreen = firstScreenRows;

    ShownFloor(const Corpus& data, Page page, Write write = Write::none, bool pageOnly = false) {
        db_ = openRaw(data.path());
        if (write != Write::none) {
            reads_.push_back(writtenRow(write));
            return;
        }
        if (!pageOnly) reads_ = todayAndSidebar();
        for (QByteArray& sql : pageReads(data, page)) reads_.push_back(std::move(sql));
    }
    ~ShownFloor() { sqlite3_close(db_); }
    ShownFloor(const ShownFloor&) = delete;
    ShownFloor& operator=(const ShownFloor&) = delete;

    std::size_t run() const {
        std::size_t rows = 0;
        for (const QByteArray& sql : reads_) rows += stepAll(db_, sql.constData());
        return rows;
    }
    void forget() const { forgetPages(db_); }

private:
    static std::vector<QByteArray> todayAndSidebar();
    static std::vector<QByteArray> pageReads(const Corpus& data, Page page);
    // The row of what HostedModel::writeOne writes, with every column it shows.
    QByteArray writtenRow(Write write) const;
    std::vector<QByteArray> reads_;
    sqlite3* db_ = nullptr;
};

const std::vector<QByteArray>& BestSQL::reads() {
#define EMAIL_ROW                                                                                         \
    "SELECT r.id, r.account_key, r.message_id, l.title, l.mail_date, n.content, ti.source, "              \
    "(SELECT group_concat(et.tag_id) FROM email_tags et WHERE et.email_reference_id = r.id), es.status, " \
    "es.due_on, es.since, coalesce(er.snoozed_until, er.remind_at), ep.pinned_at IS NOT NULL "
#define EMAIL_JOINS                                                 \
    " LEFT JOIN thread_items ti ON ti.email_reference_id = r.id"    \
    " LEFT JOIN email_labels l ON l.email_reference_id = r.id"      \
    " LEFT JOIN notes n ON n.email_reference_id = r.id"             \
    " LEFT JOIN email_status es ON es.email_reference_id = r.id"    \
    " LEFT JOIN email_reminders er ON er.email_reference_id = r.id" \
    " LEFT JOIN email_pins ep ON ep.email_reference_id = r.id "
// Every tracker item with its email count, its checklist's counts and whether its custom stage
// ends the flow, which the boards and lists show: each count through its covering index, the
// stage looked up only when it is a custom one.
#define ITEM_ROWS                                                                                           \
    "SELECT a.*, (SELECT COUNT(*) FROM application_emails e WHERE e.application_id = a.id), (SELECT "       \
    "COUNT(*) << 32 | COUNT(CASE WHEN c.done = 1 THEN 1 END) FROM item_checklist c WHERE c.application_id " \
    "= "                                                                                                    \
    "a.id), CASE WHEN substr(a.stage, 1, 7) = 'custom:' THEN EXISTS (SELECT 1 FROM custom_stages s WHERE "  \
    "s.id = substr(a.stage, 8) AND s.ends = 1) ELSE 0 END FROM applications a WHERE a.archived_at IS NULL " \
    "ORDER BY coalesce(a.last_email_at, a.updated_at) DESC, a.company_name, a.role"
    static const std::vector<QByteArray> sql{
        "SELECT c.id, c.name, c.color, (SELECT count(*) FROM chain_items i WHERE i.chain_id = c.id) FROM "
        "chains c",
        // Each tag with its email and noted-email counts, which the sidebar shows.
        "SELECT t.id, t.name, t.color, (SELECT COUNT(*) FROM email_tags nt JOIN notes n ON "
        "n.email_reference_id = "
        "nt.email_reference_id WHERE nt.tag_id = t.id), (SELECT COUNT(*) FROM email_tags et WHERE et.tag_id "
        "= "
        "t.id) FROM tags t ORDER BY t.name_key",
        EMAIL_ROW
        "FROM email_pins pin CROSS JOIN email_references r ON r.id = pin.email_reference_id" EMAIL_JOINS
        "ORDER BY pin.pinned_at DESC, r.id",
        EMAIL_ROW
        "FROM (SELECT email_reference_id AS id FROM email_status UNION SELECT email_reference_id FROM "
        "email_reminders) f CROSS JOIN email_references r ON r.id = f.id" EMAIL_JOINS
        "ORDER BY coalesce(l.mail_date, r.created_at), r.id",
        ITEM_ROWS,
        "SELECT v.application_id, v.field_id, f.name, v.value FROM tracker_fields f JOIN item_field_values v "
        "ON v.field_id = f.id JOIN applications a ON a.id = v.application_id WHERE f.kind = 'date' AND "
        "a.archived_at IS NULL",
        "SELECT * FROM trackers",
        EMAIL_ROW "FROM notes nn CROSS JOIN email_references r ON r.id = nn.email_reference_id" EMAIL_JOINS
                  "WHERE r.identity_method = 'rfc_message_id' ORDER BY nn.updated_at DESC, r.id LIMIT 5",
        "SELECT r.id, l.title, n.content, r.message_id FROM notes n INDEXED BY ix_notes_updated JOIN "
        "email_references r ON r.id = n.email_reference_id LEFT JOIN email_labels l ON l.email_reference_id "
        "= r.id WHERE instr(n.content, '[ ]') > 0 ORDER BY n.updated_at DESC, r.id LIMIT " +
            QByteArray::number(HomeModel::openTaskNotes),
        EMAIL_ROW
        "FROM email_views v CROSS JOIN email_references r ON r.id = v.email_reference_id" EMAIL_JOINS
        "ORDER BY v.viewed_at DESC, r.id LIMIT 5",
        "SELECT id, name, definition FROM saved_views",
    };
    return sql;
}

// Each page's rows walked in the order it shows them, through the index that gives that
// order or picks the page's rows; the newest 5,000 for a smart list or a saved view (every
// email of these stores has a mail date, so one walk of the date index finds them).
std::vector<QByteArray> BestSQL::pageReads(const Corpus& data, Page page) {
    const auto quoted = [](const QUuid& id) { return "'" + uuidString(id).toLatin1() + "'"; };
    const QByteArray newest = EMAIL_ROW
        ", ti.thread_id FROM email_labels nl INDEXED BY ix_email_labels_newest CROSS JOIN "
        "email_references r ON r.id = nl.email_reference_id" EMAIL_JOINS
        "WHERE nl.mail_date IS NOT NULL AND r.identity_method = 'rfc_message_id' ";
    const QByteArray newestEnd =
        " ORDER BY nl.mail_date DESC LIMIT " + QByteArray::number(HomeModel::smartListEmails);
    switch (page) {
        case Page::company:
            return {
                EMAIL_ROW
                    "FROM thread_items i INDEXED BY ix_thread_items_thread_email CROSS JOIN "
                    "email_references r ON r.id = i.email_reference_id" EMAIL_JOINS "WHERE i.thread_id = " +
                    quoted(data.company) + " ORDER BY coalesce(l.mail_date, i.added_at), i.added_at, r.id",
                "SELECT content FROM company_notes WHERE thread_id = " + quoted(data.company)};
        case Page::list:
            return {
                "SELECT r.id, r.account_key, r.message_id, l.title, l.sender_key, l.mail_date, i.added_at, "
                "i.sort_key, n.id, s.status, s.due_on, n.content, (SELECT group_concat(et.tag_id) FROM "
                "email_tags et WHERE et.email_reference_id = r.id) FROM chain_items i INDEXED BY "
                "ix_chain_items_order CROSS JOIN email_references r ON r.id = i.email_reference_id LEFT JOIN "
                "email_labels l ON l.email_reference_id = r.id LEFT JOIN notes n ON n.email_reference_id = "
                "r.id LEFT JOIN email_status s ON s.email_reference_id = r.id WHERE i.chain_id = " +
                quoted(data.list) + " ORDER BY i.sort_key, i.added_at, r.id"};
        case Page::tag:
            return {EMAIL_ROW
                    "FROM email_tags tagged INDEXED BY ix_email_tags_tag CROSS JOIN email_references r ON "
                    "r.id = tagged.email_reference_id" EMAIL_JOINS "WHERE tagged.tag_id = " +
                    quoted(data.tag) +
                    " ORDER BY coalesce(l.mail_date, tagged.added_at), tagged.added_at, r.id"};
        case Page::smartList:
            return {newest +
                    "AND (EXISTS (SELECT 1 FROM thread_items t WHERE t.email_reference_id = r.id) OR EXISTS "
                    "(SELECT 1 FROM notes t WHERE t.email_reference_id = r.id) OR EXISTS (SELECT 1 FROM "
                    "email_status t WHERE t.email_reference_id = r.id) OR EXISTS (SELECT 1 FROM email_tags t "
                    "WHERE t.email_reference_id = r.id))" +
                    newestEnd};
        case Page::view:
            return {newest + newestEnd};
        case Page::status:
            // The Waiting page: the waiting emails, the longest wait first, through the status index.
            return {EMAIL_ROW
                    "FROM email_status w INDEXED BY ix_email_status_emails CROSS JOIN email_references r ON "
                    "r.id = w.email_reference_id" EMAIL_JOINS "WHERE w.status = 'waiting' ORDER BY w.since"};
        case Page::person: {
            // The card; the sender's newest 100 emails and newest 100 with open tasks down its
            // date index; the items its emails are filed under, and every item and tracker to
            // name them.
            const QByteArray sender = "'" + Corpus::senderKey().toLatin1() + "'";
            const QByteArray walk =
                " FROM email_labels d INDEXED BY ix_email_labels_sender_date CROSS JOIN "
                "email_references r ON r.id = d.email_reference_id" EMAIL_JOINS "WHERE d.sender_key = " +
                sender;
            return {
                "SELECT content FROM person_cards WHERE sender_key = " + sender,
                EMAIL_ROW + walk + " ORDER BY d.mail_date DESC LIMIT " +
                    QByteArray::number(PersonProfileModel::emailLimit),
                "SELECT r.id, l.title, n.content" + walk +
                    " AND instr(n.content, '[ ]') > 0 ORDER BY d.mail_date "
                    "DESC LIMIT " +
                    QByteArray::number(PersonProfileModel::taskNoteLimit),
                "SELECT DISTINCT a.application_id FROM email_labels d INDEXED BY ix_email_labels_sender "
                "CROSS JOIN "
                "application_emails a ON a.email_reference_id = d.email_reference_id WHERE d.sender_key = " +
                    sender,
                ITEM_ROWS,
                "SELECT * FROM trackers"};
        }
        case Page::none:
        case Page::all:
            break;
    }
    return {};
}
// Today's moments as the page reads them: the end of today, the start of the week ahead's
// end, a week ago, fourteen days ago (milliseconds; reminders in seconds).
std::vector<QByteArray> ShownFloor::todayAndSidebar() {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch(), day = 86'400'000;
    const QByteArray tomorrow = QByteArray::number(now - now % day + day);
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
    const QByteArray screen = " LIMIT " + QByteArray::number(firstScreen);
    return {
        // The sidebar's counts: companies, waiting, pinned, and each list and tag's.
        "SELECT count(*) FROM threads",
        "SELECT count(*) FROM email_status WHERE status = 'waiting'",
        "SELECT count(*) FROM email_pins",
        "SELECT c.id, c.name, c.color, (SELECT count(*) FROM chain_items i WHERE i.chain_id = c.id) FROM "
        "chains c",
        // Each tag's noted emails counted in one walk of the notes, each note's tags found by
        // the tags' key: a look-up a note, fewer than one for each tagged email of these stores.
        "SELECT t.id, t.name, t.color, coalesce(c.noted, 0), (SELECT COUNT(*) FROM email_tags et WHERE "
        "et.tag_id = t.id) FROM tags t LEFT JOIN (SELECT et.tag_id AS tag, count(*) AS noted FROM notes n "
        "CROSS JOIN email_tags et ON et.email_reference_id = n.email_reference_id GROUP BY et.tag_id) c ON "
        "c.tag = t.id ORDER BY t.name_key",
        "SELECT id, name, definition FROM saved_views",
        "SELECT * FROM trackers",
        "SELECT tracker_id, count(*) FROM applications GROUP BY tracker_id",
        // The five companies with the latest mail.
        "SELECT c.thread_id, c.last_mail_date, t.name, c.item_count FROM thread_counts c INDEXED BY "
        "ix_thread_counts_last CROSS JOIN threads t ON t.id = c.thread_id WHERE c.last_mail_date IS NOT "
        "NULL ORDER BY c.last_mail_date DESC LIMIT 5",
        // Today: pinned, reminders before tomorrow, due or overdue, waiting over a week, the
        // week's deadlines, items quiet for 14 days; each its first screen, with its count.
        EMAIL_ROW
            "FROM email_pins pin CROSS JOIN email_references r ON r.id = pin.email_reference_id" EMAIL_JOINS
            "ORDER BY pin.pinned_at DESC" +
            screen,
        "SELECT count(*) FROM email_reminders WHERE (delivered_at IS NULL OR delivered_at < "
        "COALESCE(snoozed_until, remind_at)) AND COALESCE(snoozed_until, remind_at) < " +
            QByteArray::number(now / 1000 - now / 1000 % 86'400 + 86'400),
        EMAIL_ROW
            "FROM email_reminders er0 INDEXED BY ix_email_reminders_unshown CROSS JOIN email_references r "
            "ON r.id = er0.email_reference_id" EMAIL_JOINS
            "WHERE (er0.delivered_at IS NULL OR er0.delivered_at < COALESCE(er0.snoozed_until, "
            "er0.remind_at)) AND COALESCE(er0.snoozed_until, er0.remind_at) < " +
            QByteArray::number(now / 1000 - now / 1000 % 86'400 + 86'400) +
            " ORDER BY COALESCE(er0.snoozed_until, er0.remind_at)" + screen,
        "SELECT count(*) FROM email_status WHERE status IN ('open', 'waiting') AND due_on <= '" + today + "'",
        EMAIL_ROW
            "FROM email_status d INDEXED BY ix_email_status_status CROSS JOIN email_references r ON r.id "
            "= d.email_reference_id" EMAIL_JOINS "WHERE d.status IN ('open', 'waiting') AND d.due_on <= '" +
            today + "' ORDER BY d.due_on" + screen,
        "SELECT count(*) FROM email_status WHERE status = 'waiting' AND since < " +
            QByteArray::number(now - 7 * day),
        EMAIL_ROW
            "FROM email_status w INDEXED BY ix_email_status_since CROSS JOIN email_references r ON r.id = "
            "w.email_reference_id" EMAIL_JOINS "WHERE w.status = 'waiting' AND w.since < " +
            QByteArray::number(now - 7 * day) + " ORDER BY w.since" + screen,
        "SELECT id, company_name, role, deadline, tracker_id FROM applications INDEXED BY "
        "ix_applications_deadline WHERE deadline IS NOT NULL AND archived_at IS NULL AND deadline BETWEEN " +
            QByteArray::number(now - now % day) + " AND " + QByteArray::number(now - now % day + 8 * day) +
            " ORDER BY deadline" + screen,
        "SELECT v.application_id, v.field_id, f.name, v.value FROM tracker_fields f JOIN item_field_values "
        "v "
        "ON v.field_id = f.id JOIN applications a ON a.id = v.application_id WHERE f.kind = 'date' AND "
        "a.archived_at IS NULL",
        "SELECT id, company_name, role, stage, last_email_at, tracker_id FROM applications INDEXED BY "
        "ix_applications_last_email WHERE archived_at IS NULL AND last_email_at < " +
            QByteArray::number(now - 14 * day) + " ORDER BY last_email_at" + screen,
        // The recent activity the sidebar and Today show.
        EMAIL_ROW "FROM notes nn CROSS JOIN email_references r ON r.id = nn.email_reference_id" EMAIL_JOINS
                  "WHERE r.identity_method = 'rfc_message_id' ORDER BY nn.updated_at DESC, r.id LIMIT 5",
        "SELECT r.id, l.title, n.content, r.message_id FROM notes n INDEXED BY ix_notes_updated JOIN "
        "email_references r ON r.id = n.email_reference_id LEFT JOIN email_labels l ON l.email_reference_id "
        "= r.id WHERE instr(n.content, '[ ]') > 0 ORDER BY n.updated_at DESC, r.id LIMIT " +
            QByteArray::number(HomeModel::openTaskNotes),
        EMAIL_ROW
        "FROM email_views v CROSS JOIN email_references r ON r.id = v.email_reference_id" EMAIL_JOINS
        "ORDER BY v.viewed_at DESC, r.id LIMIT 5",
    };
}

QByteArray ShownFloor::writtenRow(Write write) const {
    // Only what the write changed: the rest of the row is on the screen already.
    if (write == Write::stage)
        return "SELECT stage, updated_at FROM applications WHERE rowid = (SELECT min(rowid) FROM "
               "applications)";
    if (write == Write::note)
        return "SELECT content, updated_at FROM notes WHERE rowid = (SELECT min(rowid) FROM notes)";
    return "SELECT es.status, es.due_on, es.since FROM notes n JOIN email_status es ON "
           "es.email_reference_id "
           "= "
           "n.email_reference_id WHERE n.rowid = (SELECT min(rowid) FROM notes)";
}

// A page's header count and its first screen of rows in the order it shows them: the oldest
// first down the date index for a tag (every email of these stores has a date), the newest
// first for a smart list and a saved view, the longest wait first for the Waiting page.
std::vector<QByteArray> ShownFloor::pageReads(const Corpus& data, Page page) {
    const auto quoted = [](const QUuid& id) { return "'" + uuidString(id).toLatin1() + "'"; };
    const QByteArray screen = " LIMIT " + QByteArray::number(firstScreen);
    const QByteArray byDate = EMAIL_ROW
        ", ti.thread_id FROM email_labels nl INDEXED BY ix_email_labels_newest CROSS JOIN "
        "email_references r ON r.id = nl.email_reference_id" EMAIL_JOINS
        "WHERE nl.mail_date IS NOT NULL AND r.identity_method = 'rfc_message_id' ";
    switch (page) {
        case Page::company:
            return {"SELECT item_count FROM thread_counts WHERE thread_id = " + quoted(data.company),
                    EMAIL_ROW
                        "FROM thread_items i INDEXED BY ix_thread_items_thread_email CROSS JOIN "
                        "email_references r ON r.id = i.email_reference_id" EMAIL_JOINS
                        "WHERE i.thread_id = " +
                        quoted(data.company) +
                        " ORDER BY coalesce(l.mail_date, i.added_at), i.added_at, r.id" + screen,
                    "SELECT content FROM company_notes WHERE thread_id = " + quoted(data.company)};
        case Page::list:
            return {"SELECT count(*) FROM chain_items WHERE chain_id = " + quoted(data.list),
                    "SELECT r.id, r.account_key, r.message_id, l.title, l.sender_key, l.mail_date, "
                    "i.added_at, "
                    "i.sort_key, n.id, s.status, s.due_on, n.content, (SELECT group_concat(et.tag_id) FROM "
                    "email_tags et WHERE et.email_reference_id = r.id) FROM chain_items i INDEXED BY "
                    "ix_chain_items_order CROSS JOIN email_references r ON r.id = i.email_reference_id LEFT "
                    "JOIN "
                    "email_labels l ON l.email_reference_id = r.id LEFT JOIN notes n ON n.email_reference_id "
                    "= "
                    "r.id LEFT JOIN email_status s ON s.email_reference_id = r.id WHERE i.chain_id = " +
                        quoted(data.list) + " ORDER BY i.sort_key, i.added_at, r.id" + screen};
        case Page::tag:
            return {"SELECT count(*) FROM email_tags WHERE tag_id = " + quoted(data.tag),
                    byDate +
                        "AND EXISTS (SELECT 1 FROM email_tags t WHERE t.email_reference_id = r.id AND "
                        "t.tag_id = " +
                        quoted(data.tag) + ") ORDER BY nl.mail_date" + screen};
        case Page::smartList:
            return {byDate +
                    "AND (EXISTS (SELECT 1 FROM thread_items t WHERE t.email_reference_id = r.id) OR EXISTS "
                    "(SELECT 1 FROM notes t WHERE t.email_reference_id = r.id) OR EXISTS (SELECT 1 FROM "
                    "email_status t WHERE t.email_reference_id = r.id) OR EXISTS (SELECT 1 FROM email_tags t "
                    "WHERE t.email_reference_id = r.id)) ORDER BY nl.mail_date DESC" +
                    screen};
        case Page::view:
            return {byDate +
                    "AND EXISTS (SELECT 1 FROM email_tags t WHERE t.email_reference_id = r.id AND "
                    "t.tag_id = " +
                    quoted(data.tag) + ") ORDER BY nl.mail_date DESC" + screen};
        case Page::status:
            return {EMAIL_ROW
                    "FROM email_status w INDEXED BY ix_email_status_since CROSS JOIN email_references r ON "
                    "r.id = w.email_reference_id" EMAIL_JOINS "WHERE w.status = 'waiting' ORDER BY w.since" +
                    screen};
        case Page::person: {
            const QByteArray sender = "'" + Corpus::senderKey().toLatin1() + "'";
            const QByteArray walk =
                " FROM email_labels d INDEXED BY ix_email_labels_sender_date CROSS JOIN "
                "email_references r ON r.id = d.email_reference_id" EMAIL_JOINS "WHERE d.sender_key = " +
                sender;
            return {"SELECT content FROM person_cards WHERE sender_key = " + sender,
                    EMAIL_ROW + walk + " ORDER BY d.mail_date DESC LIMIT " +
                        QByteArray::number(PersonProfileModel::emailLimit),
                    "SELECT r.id, l.title, n.content" + walk +
                        " AND instr(n.content, '[ ]') > 0 ORDER BY d.mail_date DESC LIMIT " +
                        QByteArray::number(PersonProfileModel::taskNoteLimit),
                    // The items its newest emails are filed under, as the sheet lists them.
                    "SELECT a.id, a.company_name, a.role, a.stage FROM applications a WHERE a.id IN (SELECT "
                    "e.application_id FROM email_labels d INDEXED BY ix_email_labels_sender_date CROSS JOIN "
                    "application_emails e ON e.email_reference_id = d.email_reference_id WHERE d.sender_key "
                    "= " +
                        sender + " ORDER BY d.mail_date DESC LIMIT " +
                        QByteArray::number(PersonProfileModel::emailLimit) + ")"};
        }
        case Page::none:
        case Page::all:
            break;
    }
    return {};
}

#undef EMAIL_ROW
#undef EMAIL_JOINS
#undef ITEM_ROWS

void BestSQLAlone(benchmark::State& state) {
    const BestSQL floor(corpus(int(state.range(0))), Page::none);
    std::size_t rows = 0;
    for (auto _ : state) rows = floor.run();
    state.counters["rows"] = double(rows);
}

// The refresh with one page selected and a floor in turns, each one's cost per email and
// their ratio. After a write, the pass that write brings; else the whole refresh.

// Cold (argument 2) empties every connection's page cache and drops the store's file from the
// system's before each side: the pass as an idle application's release leaves it, its floor
// alike.
template <typename Floor>
void refreshOver(benchmark::State& state, Write write) {
    Corpus& data = corpus(int(state.range(0)));
    const auto page = Page(state.range(1));
    const bool cold = state.range(2) != 0;
    HostedModel hosted(data, page);
    const auto floor = [&] {
        if constexpr (std::is_same_v<Floor, ShownFloor>)
            return std::make_unique<Floor>(data, page, write);
        else
            return std::make_unique<Floor>(data, page);
    }();
    perRow(
        state, data.emailCount,
        [&] {
            hosted.writeOne(write);
            if (cold) coldStart(hosted, *floor);
        },
        [&] {
            if (write == Write::none)
                hosted.refresh(page);
            else
                hosted.passAfterWrite(page);
        },
        [&] {
            if (cold) coldStart(hosted, *floor);
        },
        [&] { benchmark::DoNotOptimize(floor->run()); });
    hosted.report(state);
}

// The whole refresh over the same reads as the best SQL.
void RefreshOverBestSQL(benchmark::State& state) {
    refreshOver<BestSQL>(state, Write::none);
}

// The whole refresh over the least work that shows the same screen: Today, the sidebar and
// the page selected, each count from an index and each list's first screen.
void WholeRefreshOverShownFloor(benchmark::State& state) {
    refreshOver<ShownFloor>(state, Write::none);
}

// What a write brings (a note saved, and the pass the stored-data watch starts for it; the
// write itself untimed) over the least work that shows what it changed on that screen.
void RefreshOverShownFloor(benchmark::State& state) {
    refreshOver<ShownFloor>(state, Write::note);
}

// The same after an email's status changed, which changes the followed emails themselves.
void StatusChangeOverShownFloor(benchmark::State& state) {
    refreshOver<ShownFloor>(state, Write::status);
}

// The same after a tracker item's stage was set, which Today's items and counts show.
void StageChangeOverShownFloor(benchmark::State& state) {
    refreshOver<ShownFloor>(state, Write::stage);
}

// A page opened as the sidebar opens it, with no write since the last refresh, over the
// floor of what it shows beside the sidebar and Today already shown (the page's count and
// first screen): a company (1, two in turns, so each open reads its emails), the Waiting page
// (6). Cold as refreshOver's.
void PageOpenedOverShownFloor(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    const auto page = Page(state.range(1));
    const bool cold = state.range(2) != 0;
    HostedModel hosted(data, Page::none);
    HomeModel& model = hosted.model();
    const ShownFloor floor(data, page, Write::none, true);
    int passes = 0, turn = 0;
    QObject::connect(&model, &HomeModel::passEnded, [&] { ++passes; });
    perRow(
        state, data.emailCount,
        [&] {
            if (cold) coldStart(hosted, floor);
        },
        [&] {
            if (page == Page::company) {
                await(model.showThread(turn++ % 2 ? data.otherCompany : data.company));
                benchmark::DoNotOptimize(model.visibleItems());
                return;
            }
            model.setSection(page == Page::status ? HomeModel::Section::waiting : HomeModel::Section::today);
            await(model.refreshChanged());
            benchmark::DoNotOptimize(model.waitingItems());
            benchmark::DoNotOptimize(model.today(Clock::system().now(), model.zone));
        },
        [&] {
            if (cold) coldStart(hosted, floor);
        },
        [&] { benchmark::DoNotOptimize(floor.run()); });
    hosted.report(state);
    state.counters["passes"] = double(passes) / double(state.iterations());
}

// The least work that shows the Waiting page's first screen: its count from the status index
// and the longest waits walked down the since index to a screen, with every column they show.
class WaitingFloor {
public:
    explicit WaitingFloor(const Corpus& data) : db_(openRaw(data.path())) {}
    ~WaitingFloor() { sqlite3_close(db_); }
    WaitingFloor(const WaitingFloor&) = delete;
    WaitingFloor& operator=(const WaitingFloor&) = delete;
    std::size_t run() const {
        return stepAll(db_, "SELECT count(*) FROM email_status WHERE status = 'waiting'") +
               stepAll(db_, rows_.constData());
    }
    void forget() const { forgetPages(db_); }

private:
    sqlite3* db_;
    const QByteArray rows_ =
        "SELECT r.id, r.account_key, r.message_id, l.title, l.mail_date, n.content, ti.source, (SELECT "
        "group_concat(et.tag_id) FROM email_tags et WHERE et.email_reference_id = r.id), es.status, "
        "es.due_on, "
        "es.since, coalesce(er.snoozed_until, er.remind_at), ep.pinned_at IS NOT NULL FROM email_status "
        "es "
        "INDEXED BY ix_email_status_since CROSS JOIN email_references r ON r.id = es.email_reference_id "
        "LEFT "
        "JOIN thread_items ti ON ti.email_reference_id = r.id LEFT JOIN email_labels l ON "
        "l.email_reference_id = r.id LEFT JOIN notes n ON n.email_reference_id = r.id LEFT JOIN "
        "email_reminders er ON er.email_reference_id = r.id LEFT JOIN email_pins ep ON "
        "ep.email_reference_id "
        "= r.id WHERE es.status = 'waiting' ORDER BY es.since LIMIT " +
        QByteArray::number(ShownFloor::firstScreen);
};

// The Waiting tile's first opening after a launch (a model whose launch refresh ended, made
// outside the clock), to the page's items, over its floor; cold (1) with every connection's
// page cache emptied and the file dropped from the system's before each side, as an idle
// application's release leaves them.
void WaitingOpenedOverItsFloor(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    const bool cold = state.range(1) != 0;
    const WaitingFloor floor(data);
    std::unique_ptr<HostedModel> hosted;
    std::size_t rows = 0;
    perRow(
        state, data.emailCount,
        [&] {
            hosted.reset();
            hosted = std::make_unique<HostedModel>(data, Page::none);
            if (cold) coldStart(*hosted, floor);
        },
        [&] {
            HomeModel& model = hosted->model();
            model.setSection(HomeModel::Section::waiting);
            await(model.refreshChanged());
            rows = model.waitingItems().size();
        },
        [&] {
            if (cold) coldStart(*hosted, floor);
        },
        [&] { benchmark::DoNotOptimize(floor.run()); });
    state.counters["rows"] = double(rows);
}

// The floor of what the built-in tracker's page shows: the header's count of items, the
// kind tabs' counts (each distinct role classed once), and the first screen of rows, the
// latest activity first down its index, with the emails and checklist counts each row shows.
class TrackerFloor {
public:
    explicit TrackerFloor(const Corpus& data) {
        db_ = openRaw(data.path());
        const QByteArray tracker = "'" + uuidString(TrackerInfo::internshipsID()).toLatin1() + "'";
        count_ =
            "SELECT count(*) FROM applications WHERE tracker_id = " + tracker + " AND archived_at IS NULL";
        roles_ = "SELECT role, count(*) FROM applications WHERE tracker_id = " + tracker +
                 " AND archived_at IS NULL GROUP BY role";
        rows_ =
            "SELECT a.*, (SELECT COUNT(*) FROM application_emails e WHERE e.application_id = a.id), "
            "(SELECT "
            "COUNT(*) << 32 | COUNT(CASE WHEN c.done = 1 THEN 1 END) FROM item_checklist c WHERE "
            "c.application_id = a.id) FROM applications a INDEXED BY ix_applications_last_email WHERE "
            "a.archived_at IS NULL AND a.tracker_id = " +
            tracker + " ORDER BY a.last_email_at DESC LIMIT " + QByteArray::number(ShownFloor::firstScreen);
    }
    ~TrackerFloor() { sqlite3_close(db_); }
    TrackerFloor(const TrackerFloor&) = delete;
    TrackerFloor& operator=(const TrackerFloor&) = delete;

    void forget() const { forgetPages(db_); }
    std::size_t run() const {
        std::size_t rows = stepAll(db_, count_.constData()) + stepAll(db_, rows_.constData());
        std::array<std::int64_t, allJobKinds.size()> kinds{};
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, roles_.constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (const auto kind = jobKind(QString::fromUtf8(text ? text : "")))
                kinds[std::size_t(*kind)] += sqlite3_column_int64(statement, 1);
            ++rows;
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(kinds.data());
        return rows;
    }

private:
    QByteArray count_, roles_, rows_;
    sqlite3* db_ = nullptr;
};

// The built-in tracker's page as the sidebar opens it (its model's refresh, on the store's
// own thread as the application hosts it, the list layout shown) over the floor of what it
// shows: the first opening of a launch (0: a model that has read no item yet), an opening
// with no write since the last (1), and one after an item's stage was written by another
// connection (2). Timed to the page's rows: the first groups the model gives, or the end of
// its refresh when it gives none; the whole refresh's time is `whole_ms`. Cold (1) gives
// back every connection's pages and drops the file from the system's cache before each side.
void TrackerPageOpenedOverShownFloor(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    const int when = int(state.range(1));
    const bool cold = state.range(2) != 0;
    Actor<OrganizerStore> actor([path = data.path()] { return std::make_unique<OrganizerStore>(path); });
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> shown;
    const auto model = [&] {
        auto made = std::make_unique<InternshipsModel>(StoreCaller::over(actor));
        made->zone = QTimeZone("UTC");
        made->firstScreenFirst = true;
        await(made->refreshTrackers());
        QObject::connect(made.get(), &InternshipsModel::groupsChanged, [&] {
            if (!shown) shown = Clock::now();
        });
        return made;
    };
    std::unique_ptr<InternshipsModel> open = model();
    await(open->refresh());
    const TrackerFloor floor(data);
    sqlite3* writer = nullptr;
    const QByteArray utf8 = data.path().toUtf8();
    if (sqlite3_open_v2(utf8.constData(), &writer, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(writer, 5000);
    // Every connection to the store with its pages given back, then the file dropped.
    const auto forgetAll = [&] {
        floor.forget();
        forgetPages(writer);
        actor.call([](OrganizerStore& store) { store.database().releaseCache(); }).waitForFinished();
        data.store().database().releaseCache();
        dropFromPageCache(data.path());
    };
    std::chrono::duration<double> worked{}, floored{}, whole{};
    int turn = 0;
    for (auto _ : state) {
        // A first opening's model is made as Home's opening makes it, outside the clock.
        if (when == 0) open = model();
        if (when == 2) {
            const QByteArray sql = QByteArray("UPDATE applications SET stage = '") +
                                   (++turn % 2 ? "interview" : "applied") +
                                   "' WHERE rowid = (SELECT min(rowid) FROM applications)";
            sqlite3_exec(writer, sql.constData(), nullptr, nullptr, nullptr);
        }
        if (cold) forgetAll();
        shown.reset();
        const auto start = Clock::now();
        await(open->refresh());
        benchmark::DoNotOptimize(open->groups().size());
        const auto middle = Clock::now();
        if (cold) forgetAll();
        const auto floorStart = Clock::now();
        benchmark::DoNotOptimize(floor.run());
        const auto end = Clock::now();
        const auto rows = shown.value_or(middle) - start;
        worked += rows;
        whole += middle - start;
        floored += end - floorStart;
        state.SetIterationTime(std::chrono::duration<double>(rows).count());
    }
    state.counters["floor_ms"] = floored.count() * 1e3 / double(state.iterations());
    state.counters["whole_ms"] = whole.count() * 1e3 / double(state.iterations());
    state.counters["over_floor"] = worked.count() / floored.count();
    // The store is kept for the next run as it was made: every item at applied.
    if (when == 2)
        sqlite3_exec(writer,
                     "UPDATE applications SET stage = 'applied' WHERE rowid = (SELECT min(rowid) FROM "
                     "applications)",
                     nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    state.counters["items"] = double(open->unfiltered().size());
}

// A floor's own connection, as BestSQL's: read-only, a 64 MiB page cache, the file mapped.
class FloorConnection {
public:
    explicit FloorConnection(const Corpus& data) : db_(openRaw(data.path())) {}
    ~FloorConnection() { sqlite3_close(db_); }
    FloorConnection(const FloorConnection&) = delete;
    FloorConnection& operator=(const FloorConnection&) = delete;

    // Its connection's page cache emptied and its mapping dropped, for a cold run.
    void forget() const { forgetPages(db_); }

protected:
    sqlite3* db_ = nullptr;
};

// The least work known to show a smart list's first screen, on a raw connection as BestSQL's:
// one walk down the date index with each email's company, status and whether it is tagged,
// stopped once the screen is full (a company's newest email is the first of it met), then
// the screen's rows with every column they show.
class SmartScreenFloor : public FloorConnection {
public:
    SmartScreenFloor(const Corpus& data, SmartFilter filter) : FloorConnection(data), filter_(filter) {}

    std::size_t run() const {
        if (filter_.which == SmartFilter::Case::openChecklist) return checklist();
        const std::int64_t cut = millisecondsSince1970(Clock::system().now()) - 7 * 86'400'000LL;
        const bool quiet = filter_.which == SmartFilter::Case::quiet;
        sqlite3_stmt* walk = nullptr;
        sqlite3_prepare_v2(
            db_,
            "SELECT nl.email_reference_id, nl.mail_date, ti.thread_id, es.status, EXISTS (SELECT 1 FROM "
            "email_tags t WHERE t.email_reference_id = nl.email_reference_id) FROM email_labels nl "
            "INDEXED "
            "BY "
            "ix_email_labels_newest LEFT JOIN thread_items ti ON ti.email_reference_id = "
            "nl.email_reference_id "
            "LEFT JOIN email_status es ON es.email_reference_id = nl.email_reference_id WHERE "
            "nl.mail_date "
            "IS "
            "NOT NULL AND (ti.thread_id IS NOT NULL OR es.status IS NOT NULL) ORDER BY nl.mail_date DESC "
            "LIMIT "
            "5000",
            -1, &walk, nullptr);
        std::unordered_map<std::string, std::int64_t> newest;
        std::string ids = "[";
        int screen = 0;
        while (screen < ShownFloor::firstScreen && sqlite3_step(walk) == SQLITE_ROW) {
            const std::int64_t date = sqlite3_column_int64(walk, 1);
            std::int64_t reference = date;
            if (const auto* thread = reinterpret_cast<const char*>(sqlite3_column_text(walk, 2)))
                reference = newest.try_emplace(thread, date).first->second;
            const auto* status = reinterpret_cast<const char*>(sqlite3_column_text(walk, 3));
            const std::string_view said = status ? status : "";
            const bool picked = quiet ? said == "open" || said == "waiting"
                                      : sqlite3_column_int(walk, 4) != 0 && said != "done";
            if (!picked || reference >= cut) continue;
            ids += std::string(screen++ ? ",\"" : "\"") +
                   reinterpret_cast<const char*>(sqlite3_column_text(walk, 0)) + "\"";
        }
        sqlite3_finalize(walk);
        ids += "]";
        return std::size_t(screen) + screenRows(db_, ids);
    }

private:
    // Open Checklist Items: the same walk with whether each email has a note, and the note of
    // each noted one read as it is met, until a screen of notes with an open task.
    std::size_t checklist() const {
        sqlite3_stmt* walk = nullptr;
        sqlite3_prepare_v2(
            db_,
            "SELECT nl.email_reference_id FROM email_labels nl INDEXED BY ix_email_labels_newest "
            "WHERE nl.mail_date IS NOT NULL AND EXISTS (SELECT 1 FROM notes n WHERE "
            "n.email_reference_id = nl.email_reference_id) AND EXISTS (SELECT 1 FROM "
            "thread_items ti WHERE ti.email_reference_id = nl.email_reference_id) ORDER BY "
            "nl.mail_date DESC LIMIT 5000",
            -1, &walk, nullptr);
        sqlite3_stmt* note = nullptr;
        sqlite3_prepare_v2(db_, "SELECT instr(content, '- [ ]') > 0 FROM notes WHERE email_reference_id = ?",
                           -1, &note, nullptr);
        std::string ids = "[";
        int screen = 0;
        while (screen < ShownFloor::firstScreen && sqlite3_step(walk) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(walk, 0));
            sqlite3_reset(note);
            sqlite3_bind_text(note, 1, id, -1, SQLITE_TRANSIENT);
            if (sqlite3_step(note) != SQLITE_ROW || sqlite3_column_int(note, 0) == 0) continue;
            ids += std::string(screen++ ? ",\"" : "\"") + id + "\"";
        }
        sqlite3_finalize(note);
        sqlite3_finalize(walk);
        ids += "]";
        return std::size_t(screen) + screenRows(db_, ids);
    }

    SmartFilter filter_;
};

// The least work known to show the saved view "Hot rounds" (the tag Hot and the words "round
// 1") first screen, on a raw connection as BestSQL's: one walk down the date index over the
// view's 5,000 emails with whether each has the tag, then, oldest first, the title and note
// of the tagged ones until the screen is full, then the screen's rows with every column they
// show. The bench's emails are all dated, so no walk of undated ones is needed.
class ViewScreenFloor : public FloorConnection {
public:
    explicit ViewScreenFloor(const Corpus& data)
        : FloorConnection(data), tag_(uuidString(data.tag).toUtf8()) {}

    std::size_t run() const {
        sqlite3_stmt* walk = nullptr;
        sqlite3_prepare_v2(
            db_,
            "SELECT nl.email_reference_id, EXISTS (SELECT 1 FROM email_tags t WHERE "
            "t.email_reference_id = nl.email_reference_id AND t.tag_id = ?) FROM email_labels nl "
            "INDEXED BY ix_email_labels_newest WHERE nl.mail_date IS NOT NULL ORDER BY "
            "nl.mail_date DESC, nl.email_reference_id DESC LIMIT 5000",
            -1, &walk, nullptr);
        sqlite3_bind_text(walk, 1, tag_.constData(), int(tag_.size()), SQLITE_STATIC);
        std::vector<std::string> tagged;
        while (sqlite3_step(walk) == SQLITE_ROW)
            if (sqlite3_column_int(walk, 1) != 0)
                tagged.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(walk, 0)));
        sqlite3_finalize(walk);
        sqlite3_stmt* words = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT l.title, n.content FROM email_labels l LEFT JOIN notes n ON "
                           "n.email_reference_id = l.email_reference_id WHERE l.email_reference_id = ?",
                           -1, &words, nullptr);
        std::string ids = "[";
        int screen = 0;
        const auto has = [](const unsigned char* text) {
            return text && std::string_view(reinterpret_cast<const char*>(text)).find("round 1") !=
                               std::string_view::npos;
        };
        for (auto id = tagged.rbegin(); id != tagged.rend() && screen < ShownFloor::firstScreen; ++id) {
            sqlite3_reset(words);
            sqlite3_bind_text(words, 1, id->c_str(), int(id->size()), SQLITE_STATIC);
            if (sqlite3_step(words) != SQLITE_ROW ||
                !(has(sqlite3_column_text(words, 0)) || has(sqlite3_column_text(words, 1))))
                continue;
            ids += std::string(screen++ ? ",\"" : "\"") + *id + "\"";
        }
        sqlite3_finalize(words);
        ids += "]";
        return std::size_t(screen) + screenRows(db_, ids);
    }

private:
    QByteArray tag_;
};

// The least work known to show a tag's page: its count from the tag index and the first
// screen down the index kept in the page's order, then the screen's rows with every column.
class TagScreenFloor : public FloorConnection {
public:
    explicit TagScreenFloor(const Corpus& data)
        : FloorConnection(data), tag_("'" + uuidString(data.tag).toLatin1() + "'") {}

    std::size_t run() const {
        return stepAll(db_, ("SELECT count(*) FROM email_tags WHERE tag_id = " + tag_).constData()) +
               stepAll(db_,
                       ("SELECT r.id, r.account_key, r.message_id, l.title, l.mail_date, n.content, "
                        "ti.source, (SELECT group_concat(et.tag_id) FROM email_tags et WHERE "
                        "et.email_reference_id = r.id), es.status, es.due_on, es.since, "
                        "coalesce(er.snoozed_until, er.remind_at), ep.pinned_at IS NOT NULL FROM "
                        "email_tag_order o INDEXED BY ix_email_tag_order_page CROSS JOIN email_references r "
                        "ON r.id = o.email_reference_id LEFT JOIN thread_items ti ON ti.email_reference_id = "
                        "r.id LEFT JOIN email_labels l ON l.email_reference_id = r.id LEFT JOIN notes n ON "
                        "n.email_reference_id = r.id LEFT JOIN email_status es ON es.email_reference_id = "
                        "r.id LEFT JOIN email_reminders er ON er.email_reference_id = r.id LEFT JOIN "
                        "email_pins ep ON ep.email_reference_id = r.id WHERE o.tag_id = " +
                        tag_ + " ORDER BY o.page_date, o.added_at, o.email_reference_id LIMIT " +
                        QByteArray::number(ShownFloor::firstScreen))
                           .constData());
    }

private:
    QByteArray tag_;
};

// A page opened from the sidebar (the model hosted as the application hosts it, the page's
// emails not yet read since it was last closed, or without `close` a model just launched
// each time) over the floor of its first screen, timed to the first rows the page gets; the
// whole read's time is `whole_ms`. Cold empties every connection's page cache and drops the
// store's files from the system's before the opening, and again before the floor.
template <typename Floor>
void pageOpenedOverItsFloor(benchmark::State& state, Corpus& data, const Floor& floor, bool cold,
                            void (HomeModel::*changed)(),
                            const std::function<bool(const HomeModel&)>& hasRows,
                            const std::function<QCoro::Task<void>(HomeModel&)>& open,
                            const std::function<void(HomeModel&)>& close) {
    using Steady = std::chrono::steady_clock;
    std::optional<Steady::time_point> shown;
    std::optional<HostedModel> hosted;
    HomeModel* model = nullptr;
    std::chrono::duration<double> worked{}, floored{}, whole{};
    for (auto _ : state) {
        state.PauseTiming();
        if (!close || !hosted) {
            // A model just launched: its first refresh done, the page never opened.
            hosted.reset();
            hosted.emplace(data, Page::none);
            model = &hosted->model();
            QObject::connect(model, changed, [&] {
                if (!shown && hasRows(*model)) shown = Steady::now();
            });
            await(model->refresh());
        } else {
            close(*model);
            await(model->refreshChanged());
        }
        if (cold) coldStart(*hosted, floor);
        state.ResumeTiming();
        shown.reset();
        const auto start = Steady::now();
        await(open(*model));
        const auto middle = Steady::now();
        if (cold) coldStart(*hosted, floor);
        const auto floorStart = Steady::now();
        benchmark::DoNotOptimize(floor.run());
        const auto end = Steady::now();
        const auto rows = shown.value_or(middle) - start;
        worked += rows;
        whole += middle - start;
        floored += end - floorStart;
        state.SetIterationTime(std::chrono::duration<double>(rows).count());
    }
    state.counters["floor_ms"] = floored.count() * 1e3 / double(state.iterations());
    state.counters["whole_ms"] = whole.count() * 1e3 / double(state.iterations());
    state.counters["over_floor"] = worked.count() / floored.count();
}

// A smart list opened from the sidebar over the floor of its first screen (cold: 1).
void SmartListOpenedOverItsFloor(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    const SmartFilter filter{SmartFilter::Case(state.range(1))};
    const SmartScreenFloor floor(data, filter);
    std::size_t rows = 0;
    pageOpenedOverItsFloor(
        state, data, floor, state.range(2) != 0, &HomeModel::smartItemsChanged,
        [&](const HomeModel& model) {
            rows = model.smartItems().size();
            return rows > 0;
        },
        [filter](HomeModel& model) { return model.showSmart(filter); },
        [](HomeModel& model) { model.setSelectedSmart(std::nullopt); });
    state.counters["rows"] = double(rows);
}

// The saved view "Hot rounds" opened from the sidebar over the floor of its first screen, the
// first time after a launch: a view's emails stay read once it has shown.
void SavedViewOpenedOverItsFloor(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    const ViewScreenFloor floor(data);
    const QUuid view = data.view;
    pageOpenedOverItsFloor(
        state, data, floor, state.range(1) != 0, &HomeModel::viewItemsChanged,
        [](const HomeModel& model) { return !model.viewItems().empty(); },
        [view](HomeModel& model) { return model.showView(view); }, nullptr);
}

// The tag "Hot" opened from the sidebar over the floor of its first screen, the first time
// after a launch.
void TagPageOpenedOverItsFloor(benchmark::State& state) {
    Corpus& data = corpus(int(state.range(0)));
    const TagScreenFloor floor(data);
    const QUuid tag = data.tag;
    pageOpenedOverItsFloor(
        state, data, floor, state.range(1) != 0, &HomeModel::taggedItemsChanged,
        [](const HomeModel& model) { return !model.taggedItems().empty(); },
        [tag](HomeModel& model) { return model.showTag(tag); }, nullptr);
}

const std::initializer_list<std::int64_t> storeSizes{5'000, 50'000, 100'000, 1'000'000};

void sizes(benchmark::internal::Benchmark* b, bool withSelection) {
    for (const std::int64_t emails : storeSizes) {
        b->Args({emails, 0});
        if (withSelection) b->Args({emails, 1});
    }
    b->ArgNames({"emails", "selected"})->Unit(benchmark::kMillisecond);
}

// Page: 0 none, 1 a company, 2 a list, 3 a tag, 4 a smart list, 5 a saved view, 6 the Waiting
// page and Today, 7 a person's page; each warm (cold 0) and cold (1).
void pages(benchmark::internal::Benchmark* b) {
    for (const std::int64_t emails : storeSizes)
        for (int page = int(Page::none); page < int(Page::all); ++page)
            for (const int cold : {0, 1}) b->Args({emails, page, cold});
    b->ArgNames({"emails", "page", "cold"})->Unit(benchmark::kMillisecond);
}

// The pages given, at every size, warm and cold.
void somePages(benchmark::internal::Benchmark* b, std::initializer_list<Page> shown) {
    for (const std::int64_t emails : storeSizes)
        for (const Page page : shown)
            for (const int cold : {0, 1}) b->Args({emails, int(page), cold});
    b->ArgNames({"emails", "page", "cold"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(RefreshOverBestSQL)->Apply(pages)->UseManualTime();
BENCHMARK(WholeRefreshOverShownFloor)->Apply(pages)->UseManualTime();
BENCHMARK(RefreshOverShownFloor)->Apply(pages)->UseManualTime();
BENCHMARK(StatusChangeOverShownFloor)->Apply([](auto* b) {
    somePages(b, {Page::none, Page::status});
}) -> UseManualTime();
BENCHMARK(StageChangeOverShownFloor)->Apply([](auto* b) { somePages(b, {Page::none}); }) -> UseManualTime();
BENCHMARK(PageOpenedOverShownFloor)->Apply([](auto* b) {
    somePages(b, {Page::company, Page::status});
}) -> UseManualTime();
// Each opening needs a launch's model made first, so the iterations are set.
BENCHMARK(WaitingOpenedOverItsFloor)
    ->ArgNames({"emails", "cold"})
    ->ArgsProduct({{5'000, 50'000, 100'000, 1'000'000}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(TrackerPageOpenedOverShownFloor)->Apply([](auto* b) {
    for (const std::int64_t emails : storeSizes)
        for (const int when : {0, 1, 2})
            for (const int cold : {0, 1}) b->Args({emails, when, cold});
    b->ArgNames({"emails", "opened", "cold"})->Unit(benchmark::kMillisecond);
}) -> Iterations(10) -> UseManualTime();
BENCHMARK(SmartListOpenedOverItsFloor)->Apply([](auto* b) {
    for (const std::int64_t emails : storeSizes)
        for (const SmartFilter::Case which :
             {SmartFilter::Case::openChecklist, SmartFilter::Case::quiet, SmartFilter::Case::weeklyReview})
            for (const int cold : {0, 1}) b->Args({emails, int(which), cold});
    b->ArgNames({"emails", "list", "cold"})->Unit(benchmark::kMillisecond);
}) -> Iterations(10) -> UseManualTime();
// A launch's refresh before each opening: a few iterations.
BENCHMARK(SavedViewOpenedOverItsFloor)
    ->ArgNames({"emails", "cold"})
    ->ArgsProduct({{5'000, 50'000, 100'000, 1'000'000}, {0, 1}})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(TagPageOpenedOverItsFloor)
    ->ArgNames({"emails", "cold"})
    ->ArgsProduct({{5'000, 50'000, 100'000, 1'000'000}, {0, 1}})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(RefreshThroughTheModel)->Apply([](auto* b) { sizes(b, true); }) -> UseRealTime();
BENCHMARK(SameStoreCallsDirectly)->Apply([](auto* b) { sizes(b, true); });
BENCHMARK(BestSQLAlone)->Apply([](auto* b) { sizes(b, false); });
// Timed from the last letter only, so the iterations are set rather than grown to a time; the
// pages' openings and the searches likewise, as each one's cold start costs far more than it.
// The searches' floor reads the search cache, which a store keeps from 25,000 emails: a
// smaller one has no file for it to open.
BENCHMARK(LettersTypedWhileARefreshRuns)
    ->ArgNames({"emails", "apart", "cold"})
    ->ArgsProduct({{50'000, 100'000, 1'000'000}, {0, 1}, {0, 1}})
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(SearchTypedOverItsFloor)
    ->ArgNames({"emails", "cold"})
    ->ArgsProduct({{50'000, 100'000, 1'000'000}, {0, 1}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
}  // namespace vantel

int main(int argc, char** argv) {
    vantel::keepFreedMemoryForReuse();
    QCoreApplication application(argc, argv);  // the model's awaits need an event loop
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
