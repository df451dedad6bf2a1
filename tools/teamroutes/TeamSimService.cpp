#include "TeamSimService.h"

#include "SQLiteTeamDatabase.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include <QDateTime>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <regex>
#include <stdexcept>
#include <vector>

namespace vantel {

namespace {

using nlohmann::json;

constexpr std::int64_t codeLifetime = 10 * 60;
// What a kept value may hold, from the records clients send. A sealed record (a team's name,
// an invite or own record, an approval: base64 of a name or a small JSON object and 28 bytes
// of nonce and tag) within 4 KiB; a wrapped key (108 characters), a key link (96), an invite
// proof or a device's public key (44) within 1 KiB; a domain within 253 (DNS), a batch key
// (64 hexadecimal digits) within 128, an app version (major.minor.patch) within 64.
constexpr std::size_t sealedLimit = 4096;
constexpr std::size_t keyLimit = 1024;
constexpr std::size_t domainLimit = 253;
constexpr std::size_t batchKeyLimit = 128;
constexpr std::size_t versionLimit = 64;
// A change is one record of a shared tracker, a few KiB sealed; this leaves room and still
// keeps one change within a page of the log.
constexpr std::size_t changeLimit = 2 << 20;
constexpr std::int64_t hour = 3600;
// Sign-in codes asked for and tried are limited per client and address, so that a stranger
// spends only their own share; all clients together may do this many times one client's,
// which still bounds the mail an address is sent and the guesses at its codes.
constexpr int allClients = 10;
// A request that keeps failing on races (other processes on the same teams) gives up.
constexpr int requestAttempts = 5;

// A request body that is not what the route needs.
struct BadRequest : std::runtime_error {
    BadRequest() : std::runtime_error("bad request") {}
};

std::string hex(const unsigned char* raw, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[raw[i] >> 4]);
        out.push_back(digits[raw[i] & 15]);
    }
    return out;
}

std::string randomHex(int bytes) {
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    if (RAND_bytes(raw.data(), bytes) != 1) throw std::runtime_error("no random source");
    return hex(raw.data(), raw.size());
}

std::string randomCode() {
    // Rejection sampling keeps every six-digit code equally likely.
    for (;;) {
        unsigned char raw[4];
        if (RAND_bytes(raw, 4) != 1) throw std::runtime_error("no random source");
        const std::uint32_t value =
            std::uint32_t(raw[0]) << 24 | std::uint32_t(raw[1]) << 16 | std::uint32_t(raw[2]) << 8 | raw[3];
        if (value >= 4'294'000'000U) continue;
        std::string code = std::to_string(value % 1000000);
        return std::string(6 - code.size(), '0') + code;
    }
}

// Session tokens are kept only as hashes: 256 random bits each, so a copy of the database
// gives none of them back.
std::string digest(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), out, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("no digest");
    return hex(out, size);
}

// A six-digit code is found from a plain hash by trying all million; under a key the
// database does not hold, a copy of it gives no code back.
std::string codeHash(const std::string& key, const std::string& email, const std::string& code) {
    const std::string message = email + '\n' + code;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &size))
        throw std::runtime_error("no keyed hash");
    return hex(out, size);
}

json object(const std::string& body) {
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) throw BadRequest();
    return value;
}

std::string text(const json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) throw BadRequest();
    return found->get<std::string>();
}

// A text the route keeps, refused past what its record can need.
std::string bounded(const json& body, const char* key, std::size_t limit) {
    std::string value = text(body, key);
    if (value.size() > limit) throw BadRequest();
    return value;
}

// Of a wrap `w`: a device of one of the team's owners wrote it.
const QString ownerWroteWrap = QStringLiteral(
    "EXISTS (SELECT 1 FROM devices gd JOIN members gm ON gm.account_id = gd.account_id "
    "WHERE gd.id = w.given_by AND gm.team_id = w.team_id AND gm.role = 'owner')");

// Standard base64 with "=" padding and no line breaks, as every sealed text is written.
bool isBase64(const std::string& text) {
    const auto last = text.find_last_not_of('=');
    if (text.size() % 4 != 0 || last == std::string::npos || text.size() - last - 1 > 2) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(last + 1), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/';
    });
}

std::int64_t integer(const json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_number_integer()) throw BadRequest();
    return found->get<std::int64_t>();
}

// The address as accounts are keyed: trimmed and lower-cased (ASCII is enough here).
std::string normalised(std::string email) {
    const auto first = email.find_first_not_of(" \t");
    const auto last = email.find_last_not_of(" \t");
    email = first == std::string::npos ? std::string() : email.substr(first, last - first + 1);
    for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return email;
}

// An address a mail may go to: one "@", no spaces, controls or angle brackets that could
// reach the mail server's commands, and not absurdly long.
bool mailable(const std::string& email) {
    if (email.size() > 254 || std::count(email.begin(), email.end(), '@') != 1) return false;
    const auto at = email.find('@');
    if (at == 0 || at + 1 == email.size()) return false;
    return std::none_of(email.begin(), email.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\';
    });
}

// A local part a relay delivers as written: dot-separated atoms of letters, digits and
// plain symbols. "%" and "!" (which many relays still route on), quoted and source-routed
// forms could send a company domain's code to a mailbox elsewhere.
bool plainLocalPart(const std::string& email) {
    const std::string local = email.substr(0, email.find('@'));
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string::npos)
        return false;
    static const std::string symbols = ".#$&'*+-/=?^_`{|}~";
    return std::all_of(local.begin(), local.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x80 && (std::isalnum(u) || symbols.find(c) != std::string::npos);
    });
}

// The client a sign-in limit counts: an IPv6 address by its /64, the block one line or machine
// is given, so that one stranger cannot spend the limits from many addresses of its own.
std::string limitedClient(const std::string& peer) {
    in6_addr address{};
    if (inet_pton(AF_INET6, peer.c_str(), &address) != 1) return peer;
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text);
        return text;
    }
    std::fill(std::begin(address.s6_addr) + 8, std::end(address.s6_addr), 0);
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &address, text, sizeof text);
    return std::string(text) + "/64";
}

// Whether an address (already lower-cased) is at the domain.
bool inDomain(const std::string& email, const std::string& domain) {
    const std::string suffix = "@" + domain;
    return email.size() > suffix.size() &&
           email.compare(email.size() - suffix.size(), suffix.size(), suffix) == 0;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string s(const std::optional<QString>& text) {
    return text ? text->toStdString() : std::string();
}

TeamSimService::Reply reply(int status, const json& body = json::object()) {
    return {status, body.dump()};
}

// One request's work, over the connection and inside the transaction it was given.
class Routes {
public:
    using Request = TeamSimService::Request;
    using Reply = TeamSimService::Reply;
    using Options = TeamSimService::Options;

    Routes(TeamDatabase& database, const Options& serverOptions) : db(database), options(serverOptions) {}

    Reply route(const Request& request);

    // The mail the reply waits on, when the server hands mail over off the request's thread.
    std::optional<TeamSimService::Handover> handover;

private:
    struct Account {
        std::string accountID;
        std::string deviceID;
    };
    Reply teamRoute(const Request& request, const Account& account, const std::string& path,
                    const std::string& query);
    std::optional<Account> signedIn(const Request& request);
    // Takes an account out of a team: its records there go, a rotation falls due, and
    // a team left empty is deleted.
    void leave(const std::string& team, const std::string& accountID);
    void deleteTeam(const std::string& team);
    void record(const std::string& team, const char* kind, const std::optional<std::string>& actor,
                const std::optional<std::string>& target = {}, const std::optional<std::string>& detail = {});
    // Mails now, or (handed over later) with statements that take back what the request did
    // should the mail fail; the throttle marks the request made are taken back as well.
    void send(const TeamSimService::Mail& mail, std::vector<std::pair<QString, SQLValues>> undo = {});
    // Events of a kind for a key (an address, a client) within the last hour: whether the
    // limit is reached, and one more.
    bool over(const char* kind, const std::string& key, int limit);
    void mark(const char* kind, const std::string& key);
    // The bytes a team holds, its change log and every value kept for it, count against its
    // storage: whether that many more fit, and the count changed by that many.
    bool fits(const std::string& team, std::int64_t bytes);
    void add(const std::string& team, std::int64_t bytes);
    // The bytes of the first column of the rows a statement reads.
    std::int64_t bytesOf(const QString& sql, const SQLValues& values);
    // Counts `value` in the team's bytes in place of what `previous` reads: false, counting
    // nothing, when what it adds does not fit.
    bool replaces(const std::string& team, const std::string& value, const QString& previous,
                  const SQLValues& keys);
    // Whether the address may sign in here.
    bool admitted(const std::string& email) const {
        return options.signInDomains.empty() ||
               (plainLocalPart(email) &&
                std::any_of(options.signInDomains.begin(), options.signInDomains.end(),
                            [&](const std::string& domain) { return inDomain(email, domain); }));
    }
    // One time for the whole request, by the database's clock (or the stand-in's own).
    std::int64_t now() {
        if (options.now) return options.now();
        if (!now_) now_ = db.now();
        return *now_;
    }

    TeamDatabase& db;
    const Options& options;
    std::optional<std::int64_t> now_;
    std::vector<std::pair<const char*, std::string>> marks;  // made by this request
};

// The hash a session's token is kept under, from an "Authorization" header that could hold one.
std::optional<std::string> tokenHash(const std::string& authorization) {
    static const std::string bearer = "Bearer ";
    if (authorization.rfind(bearer, 0) != 0) return std::nullopt;
    const std::string token = authorization.substr(bearer.size());
    if (token.empty() || token.size() > 256) return std::nullopt;
    return digest(token);
}

std::optional<Routes::Account> Routes::signedIn(const Request& request) {
    const auto hash = tokenHash(request.authorization);
    if (!hash) return std::nullopt;
    const auto found = db.query(
        QStringLiteral("SELECT account_id, device_id FROM sessions WHERE token_hash = ?"), {q(*hash)},
        [](const TeamDatabase::Row& row) { return Account{s(row.text(0)), s(row.text(1))}; });
    if (found.empty()) return std::nullopt;
    return found.front();
}

bool Routes::fits(const std::string& team, std::int64_t bytes) {
    const std::int64_t used =
        db.scalarInt(QStringLiteral("SELECT bytes_used FROM teams WHERE id = ?"), {q(team)}).value_or(0);
    return bytes <= 0 || used + bytes <= options.teamStorageLimit;
}

void Routes::add(const std::string& team, std::int64_t bytes) {
    if (bytes == 0) return;
    // Never below nothing: a team from before values were counted may give back more than it had.
    db.run(QStringLiteral("UPDATE teams SET bytes_used = CASE WHEN bytes_used + ?1 < 0 THEN 0 "
                          "ELSE bytes_used + ?1 END WHERE id = ?2"),
           {bytes, q(team)});
}

bool Routes::replaces(const std::string& team, const std::string& value, const QString& previous,
                      const SQLValues& keys) {
    const std::int64_t bytes = static_cast<std::int64_t>(value.size()) - bytesOf(previous, keys);
    if (!fits(team, bytes)) return false;
    add(team, bytes);
    return true;
}

std::int64_t Routes::bytesOf(const QString& sql, const SQLValues& values) {
    std::int64_t bytes = 0;
    db.forEachRow(sql, values, [&](const TeamDatabase::Row& row) {
        if (const auto value = row.text(0)) bytes += value->toUtf8().size();
    });
    return bytes;
}

void Routes::record(const std::string& team, const char* kind, const std::optional<std::string>& actor,
                    const std::optional<std::string>& target, const std::optional<std::string>& detail) {
    const auto value = [](const std::optional<std::string>& text) {
        return text ? SQLValue(q(*text)) : SQLValue(std::optional<QString>());
    };
    // Counted but never refused: what a member does is recorded even in a full team.
    const auto size = [](const std::optional<std::string>& text) {
        return text ? static_cast<std::int64_t>(text->size()) : 0;
    };
    add(team, static_cast<std::int64_t>(std::strlen(kind)) + size(actor) + size(target) + size(detail));
    db.run(QStringLiteral("INSERT INTO events (team_id, at, kind, actor, target, detail) "
                          "VALUES (?, ?, ?, ?, ?, ?)"),
           {q(team), now(), QString::fromLatin1(kind), value(actor), value(target), value(detail)});
}

void Routes::send(const TeamSimService::Mail& mail, std::vector<std::pair<QString, SQLValues>> undo) {
    if (options.mail) {
        if (mail.kind == TeamSimService::Mail::Kind::code)
            undo.emplace_back(QStringLiteral("DELETE FROM codes WHERE email = ? AND code_hash = ?"),
                              SQLValues{q(mail.to), q(codeHash(options.codeKey, mail.to, mail.code))});
        for (const auto& [kind, key] : marks)
            undo.emplace_back(QStringLiteral("DELETE FROM throttle WHERE kind = ?1 AND key = ?2 AND at = "
                                             "(SELECT max(at) FROM throttle WHERE kind = ?1 AND key = ?2)"),
                              SQLValues{QString::fromLatin1(kind), q(key)});
        handover = TeamSimService::Handover{mail, std::move(undo)};
        return;
    }
    db.run(
        QStringLiteral("INSERT INTO outbox (email, kind, code, made_at) VALUES (?, ?, ?, ?)"),
        {q(mail.to), QString::fromLatin1(mail.kind == TeamSimService::Mail::Kind::code ? "code" : "invite"),
         mail.code.empty() ? SQLValue() : SQLValue(q(mail.code)), now()});
}

bool Routes::over(const char* kind, const std::string& key, int limit) {
    const QString k = QString::fromLatin1(kind);
    // Old marks of the kind go as new ones are asked about, so the table holds about an hour.
    db.run(QStringLiteral("DELETE FROM throttle WHERE kind = ? AND at <= ?"), {k, now() - hour});
    return db.scalarInt(QStringLiteral("SELECT count(*) FROM throttle WHERE kind = ? AND key = ?"),
                        {k, q(key)})
               .value_or(0) >= limit;
}

void Routes::mark(const char* kind, const std::string& key) {
    db.run(QStringLiteral("INSERT INTO throttle (kind, key, at) VALUES (?, ?, ?)"),
           {QString::fromLatin1(kind), q(key), now()});
    marks.emplace_back(kind, key);
}

void Routes::deleteTeam(const std::string& team) {
    for (const char* table :
         {"members", "wraps", "links", "approvals", "own_records", "proofs", "events", "changes", "invites"})
        db.run(QStringLiteral("DELETE FROM %1 WHERE team_id = ?").arg(QLatin1String(table)), {q(team)});
    db.run(QStringLiteral("DELETE FROM teams WHERE id = ?"), {q(team)});
}

void Routes::leave(const std::string& team, const std::string& accountID) {
    db.run(QStringLiteral("DELETE FROM members WHERE team_id = ? AND account_id = ?"),
           {q(team), q(accountID)});
    if (db.scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE team_id = ?"), {q(team)})
            .value_or(0) == 0) {
        deleteTeam(team);
        return;
    }
    add(team, -bytesOf(QStringLiteral("SELECT sealed FROM own_records WHERE team_id = ? AND account_id = ?"),
                       {q(team), q(accountID)}));
    db.run(QStringLiteral("DELETE FROM own_records WHERE team_id = ? AND account_id = ?"),
           {q(team), q(accountID)});
    for (const auto& [table, column] :
         {std::pair("wraps", "wrapped"), std::pair("approvals", "sealed"), std::pair("proofs", "proof")}) {
        const QString devices = QStringLiteral(
                                    "FROM %1 WHERE team_id = ? AND device_id IN "
                                    "(SELECT id FROM devices WHERE account_id = ?)")
                                    .arg(QLatin1String(table));
        add(team, -bytesOf(QStringLiteral("SELECT %1 ").arg(QLatin1String(column)) + devices,
                           {q(team), q(accountID)}));
        db.run(QStringLiteral("DELETE ") + devices, {q(team), q(accountID)});
    }
    // The one who left still holds the current key; what is shared from now on must not open for them.
    db.run(QStringLiteral("UPDATE teams SET rotation_due = 1 WHERE id = ?"), {q(team)});
}

}  // namespace

// A connection taken from the pool for one request, and given back (or, broken, dropped).
class TeamSimService::Lease {
public:
    explicit Lease(TeamSimService& service) : service_(service) {
        std::unique_lock lock(service.poolMutex_);
        service.poolFreed_.wait(lock, [&] {
            return !service.idle_.empty() || service.open_ < std::max(1, service.options_.connections);
        });
        if (!service.idle_.empty()) {
            database_ = std::move(service.idle_.back());
            service.idle_.pop_back();
            return;
        }
        ++service.open_;
        fresh_ = true;
        lock.unlock();
        try {
            database_ = service.connect_();
        } catch (...) {
            lock.lock();
            --service.open_;
            service.poolFreed_.notify_one();
            throw;
        }
    }
    ~Lease() {
        std::lock_guard lock(service_.poolMutex_);
        if (database_)
            service_.idle_.push_back(std::move(database_));
        else
            --service_.open_;
        service_.poolFreed_.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    TeamDatabase& operator*() { return *database_; }
    // Opened for this request, not taken from the pool.
    bool fresh() const { return fresh_; }
    // The connection is in an unknown state: the next request opens a new one.
    void drop() { database_.reset(); }

private:
    TeamSimService& service_;
    std::unique_ptr<TeamDatabase> database_;
    bool fresh_ = false;
};

void TeamSimService::discardIdle() {
    std::vector<std::unique_ptr<TeamDatabase>> closing;
    {
        std::lock_guard lock(poolMutex_);
        closing.swap(idle_);
        open_ -= static_cast<int>(closing.size());
        poolFreed_.notify_all();
    }
}

TeamSimService::TeamSimService(const QString& databasePath, Options options)
    : TeamSimService([databasePath] { return std::make_unique<SQLiteTeamDatabase>(databasePath); },
                     [&] {
                         // One SQLite connection; its requests take turns.
                         options.connections = 1;
                         return std::move(options);
                     }()) {
    Lease lease(*this);  // opens the file now, so that a bad path throws here
}

TeamSimService::TeamSimService(Connect connect, Options options)
    : options_(std::move(options)), connect_(std::move(connect)), failures_(options_.log) {
    if (options_.codeKey.empty()) {
        options_.codeKey.resize(32);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(options_.codeKey.data()), 32) != 1)
            throw std::runtime_error("no random source");
    }
}

TeamSimService::~TeamSimService() = default;

std::optional<std::string> TeamSimService::lastCode(const std::string& email) {
    Lease lease(*this);
    const std::int64_t now = options_.now ? options_.now() : (*lease).now();
    const auto codes = (*lease).query(
        QStringLiteral("SELECT code FROM outbox WHERE email = ? AND kind = 'code' AND made_at > ? "
                       "ORDER BY id DESC LIMIT 1"),
        {q(normalised(email)), now - codeLifetime},
        [](const TeamDatabase::Row& row) { return s(row.text(0)); });
    if (codes.empty()) return std::nullopt;
    return codes.front();
}

bool TeamSimService::mayBeSignedIn(const std::string& authorization) {
    const auto hash = tokenHash(authorization);
    if (!hash) return false;
    try {
        Lease lease(*this);
        try {
            return (*lease)
                       .scalarInt(QStringLiteral("SELECT count(*) FROM sessions WHERE token_hash = ?"),
                                  {q(*hash)})
                       .value_or(0) > 0;
        } catch (...) {
            lease.drop();
            throw;
        }
    } catch (const std::exception&) {
        // The request's own route answers for a database that cannot say.
        return true;
    }
}

TeamSimService::Reply TeamSimService::handle(const Request& request) {
    std::promise<Reply> later;
    std::future<Reply> answer = later.get_future();
    if (auto now = handle(request, [&later](Reply out) { later.set_value(std::move(out)); })) return *now;
    return answer.get();
}

std::optional<TeamSimService::Reply> TeamSimService::handle(const Request& request,
                                                            std::function<void(Reply)> later) {
    std::optional<Handover> handover;
    Reply out = run(request, handover);
    if (!handover) return out;
    // The request's transaction is over and its connection back in the pool: no request
    // thread or database connection waits on the mail server.
    options_.mail(handover->mail, [this, handover = *handover, out = std::move(out),
                                   later = std::move(later)](std::optional<std::string> failure) {
        if (!failure) return later(out);
        if (options_.log) options_.log("could not send mail: " + *failure);
        takeBack(handover);
        later(reply(503, {{"error", "mail not sent"}}));
    });
    return std::nullopt;
}

void TeamSimService::takeBack(const Handover& handover) {
    for (int attempt = 1;; ++attempt) {
        try {
            Lease lease(*this);
            TeamDatabase& db = *lease;
            try {
                db.begin();
                for (const auto& [sql, values] : handover.undo) db.run(sql, values);
                db.commit();
                return;
            } catch (...) {
                try {
                    db.rollback();
                } catch (...) {
                    lease.drop();
                }
                throw;
            }
        } catch (const TeamDatabase::Retry&) {
            if (attempt < requestAttempts) continue;
            if (options_.log) options_.log("could not take back the work of a request whose mail failed");
            return;
        } catch (const std::exception& error) {
            if (options_.log)
                options_.log(std::string("could not take back the work of a request whose mail failed: ") +
                             error.what());
            return;
        }
    }
}

TeamSimService::Reply TeamSimService::run(const Request& request, std::optional<Handover>& handover) {
    if (options_.hostile) {
        std::lock_guard lock(hostileMutex_);
        if (auto answer = options_.hostile(request)) return *answer;
    }
    for (int attempt = 1;; ++attempt) {
        bool fresh = true;  // a connection that cannot be opened is not tried again
        try {
            Lease lease(*this);
            fresh = lease.fresh();
            TeamDatabase& db = *lease;
            try {
                db.begin();
                Routes routes(db, options_);
                Reply out = routes.route(request);
                db.commit();
                failures_.recovered("database", "the database is back");
                handover = std::move(routes.handover);
                return out;
            } catch (...) {
                try {
                    db.rollback();
                } catch (...) {
                    lease.drop();
                }
                throw;
            }
        } catch (const TeamDatabase::Unavailable& error) {
            // A database that restarted took every pooled connection with it: the request
            // goes again once, on a new one, before it is answered as unavailable.
            discardIdle();
            if (!fresh && attempt < requestAttempts) continue;
            failures_.failed(
                "database",
                std::string("the database is unavailable, answering 503 until it is back: ") + error.what());
            return reply(503, {{"error", "unavailable"}});
        } catch (const TeamDatabase::Retry& error) {
            if (attempt < requestAttempts) continue;
            failures_.failed(std::string("conflict ") + error.what(),
                             std::string("gave up after repeated conflicts: ") + error.what());
            return reply(503, {{"error", "busy"}});
        } catch (const BadRequest&) {
            return reply(400, {{"error", "bad request"}});
        } catch (const MailFailure& error) {
            if (options_.log) options_.log(std::string("could not send mail: ") + error.what());
            return reply(503, {{"error", "mail not sent"}});
        } catch (const std::exception& error) {
            failures_.failed(error.what(), std::string("request failed: ") + error.what());
            return reply(500, {{"error", "server failure"}});
        }
    }
}

TeamSimService::Reply Routes::route(const Request& request) {
    const std::string& method = request.method;
    std::string path = request.target;
    std::string query;
    if (const auto mark = path.find('?'); mark != std::string::npos) {
        query = path.substr(mark + 1);
        path.resize(mark);
    }

    if (method == "POST" && path == "/teams/sign-in") {
        const std::string email = normalised(text(object(request.body), "email"));
        if (!mailable(email)) return reply(400);
        if (!admitted(email)) return reply(403);
        const std::string client = limitedClient(request.peer);
        const std::string asker = client + '\n' + email;
        if (over("code-peer", client, options.codesPerPeerHour) ||
            over("code-client", asker, options.codesPerHour) ||
            over("code-address", email, options.codesPerHour * allClients))
            return reply(429);
        mark("code-peer", client);
        mark("code-client", asker);
        mark("code-address", email);
        const std::string code = randomCode();
        db.run(QStringLiteral("DELETE FROM codes WHERE made_at <= ?"), {now() - codeLifetime});
        db.run(QStringLiteral("INSERT INTO codes (email, code_hash, made_at) VALUES (?, ?, ?)"),
               {q(email), q(codeHash(options.codeKey, email, code)), now()});
        // A mail that fails throws, and the code goes with the transaction.
        send({TeamSimService::Mail::Kind::code, email, code});
        return reply(200);
    }

    if (method == "POST" && path == "/teams/session") {
        const json body = object(request.body);
        const std::string email = normalised(text(body, "email"));
        const std::string code = text(body, "code");
        const std::string publicKey = bounded(body, "publicKey", keyLimit);
        // A code mailed before the setting changed signs in no address it now leaves out.
        if (!admitted(email)) return reply(403);
        // Wrong codes count per client and address, so that one client's guesses never lock
        // out another user behind the same proxy or NAT, nor the address's owner.
        const std::string guesser = limitedClient(request.peer) + '\n' + email;
        if (over("guess-peer", guesser, options.guessesPerPeerHour) ||
            over("guess-address", email, options.codeAttempts * allClients))
            return reply(429);
        // A code takes `codeAttempts` wrong tries from each client (its tries since the code
        // was made, each wrong try using up a try of every code the address holds), and
        // `allClients` times that from all.
        std::int64_t valid = 0;
        std::int64_t open = 0;  // codes this client may still try
        db.forEachRow(
            QStringLiteral("SELECT count(*), coalesce(sum(CASE WHEN c.code_hash = ? THEN 1 ELSE 0 END), 0) "
                           "FROM codes c WHERE c.email = ? AND c.made_at > ? AND c.attempts < ? AND "
                           "(SELECT count(*) FROM throttle t WHERE t.kind = 'guess-peer' AND t.key = ? AND "
                           "t.at >= c.made_at) < ?"),
            {q(codeHash(options.codeKey, email, code)), q(email), now() - codeLifetime,
             options.codeAttempts * allClients, q(guesser), options.codeAttempts},
            [&](const TeamDatabase::Row& row) {
                open = row.integer(0);
                valid = row.integer(1);
            });
        if (valid == 0) {
            mark("guess-peer", guesser);
            // Only a try that could have opened a code counts towards what all clients may try.
            if (open > 0) {
                db.run(QStringLiteral("UPDATE codes SET attempts = attempts + 1 WHERE email = ?"),
                       {q(email)});
                mark("guess-address", email);
            }
            return reply(401);
        }
        db.run(QStringLiteral("DELETE FROM codes WHERE email = ?"), {q(email)});
        // Signed in: the address has shown it is its owner's, and may ask for codes afresh.
        db.run(QStringLiteral(
                   "DELETE FROM throttle WHERE (kind IN ('code-address', 'guess-address') AND key = ?) "
                   "OR (kind = 'code-client' AND key = ?)"),
               {q(email), q(guesser)});
        auto accounts = db.query(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {q(email)},
                                 [](const TeamDatabase::Row& row) { return s(row.text(0)); });
        std::string accountID;
        if (accounts.empty()) {
            accountID = randomHex(8);
            db.run(QStringLiteral("INSERT INTO accounts (id, email) VALUES (?, ?)"),
                   {q(accountID), q(email)});
        } else {
            accountID = accounts.front();
        }
        // One device per public key: signing in again with the same key is the same computer.
        auto devices = db.query(
            QStringLiteral("SELECT id FROM devices WHERE account_id = ? AND public_key = ?"),
            {q(accountID), q(publicKey)}, [](const TeamDatabase::Row& row) { return s(row.text(0)); });
        std::string deviceID;
        if (devices.empty()) {
            deviceID = randomHex(8);
            db.run(QStringLiteral("INSERT INTO devices (id, account_id, public_key) VALUES (?, ?, ?)"),
                   {q(deviceID), q(accountID), q(publicKey)});
        } else {
            deviceID = devices.front();
        }
        const std::string token = randomHex(32);
        db.run(QStringLiteral("INSERT INTO sessions (token_hash, account_id, device_id) VALUES (?, ?, ?)"),
               {q(digest(token)), q(accountID), q(deviceID)});
        return reply(200, {{"sessionToken", token}, {"accountId", accountID}, {"deviceId", deviceID}});
    }

    const std::optional<Account> account = signedIn(request);
    if (!account) return reply(401);
    if (!request.version.empty() && request.version.size() <= versionLimit)
        db.run(QStringLiteral("UPDATE devices SET app_version = ?1 WHERE id = ?2 AND "
                              "(app_version IS NULL OR app_version <> ?1)"),
               {q(request.version), q(account->deviceID)});

    if (method == "POST" && path == "/teams/sign-out") {
        db.run(QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"),
               {q(digest(request.authorization.substr(std::string("Bearer ").size())))});
        return reply(200);
    }
    if (method == "POST" && path == "/teams/sign-out-all") {
        db.run(QStringLiteral("DELETE FROM sessions WHERE account_id = ?"), {q(account->accountID)});
        return reply(200);
    }
    if (method == "DELETE" && path == "/teams/account") {
        const auto teams =
            db.query(QStringLiteral("SELECT team_id FROM members WHERE account_id = ? ORDER BY team_id"),
                     {q(account->accountID)}, [](const TeamDatabase::Row& row) { return s(row.text(0)); });
        // In one order everywhere, so that two such requests never wait on each other.
        for (const std::string& team : teams) db.lockTeam(q(team));
        // The only owner of a team with others in it must hand it over first.
        const auto stranded = db.scalarInt(
            QStringLiteral(
                "SELECT count(*) FROM members m WHERE m.account_id = ?1 AND m.role = 'owner' "
                "AND NOT EXISTS (SELECT 1 FROM members o WHERE o.team_id = m.team_id AND "
                "o.account_id <> ?1 AND o.role = 'owner') "
                "AND EXISTS (SELECT 1 FROM members o WHERE o.team_id = m.team_id AND o.account_id <> ?1)"),
            {q(account->accountID)});
        if (stranded.value_or(0) > 0) return reply(409);
        {
            for (const std::string& team : teams) {
                leave(team, account->accountID);
                if (db.scalarInt(QStringLiteral("SELECT count(*) FROM teams WHERE id = ?"), {q(team)})
                        .value_or(0))
                    record(team, "left", account->accountID);
            }
            const auto email =
                db.query(QStringLiteral("SELECT email FROM accounts WHERE id = ?"), {q(account->accountID)},
                         [](const TeamDatabase::Row& row) { return s(row.text(0)); });
            if (!email.empty()) {
                db.run(QStringLiteral("DELETE FROM codes WHERE email = ?"), {q(email.front())});
                std::map<std::string, std::int64_t> given;  // bytes of invitations, by team
                db.forEachRow(QStringLiteral("SELECT team_id, email, sealed FROM invites WHERE email = ?"),
                              {q(email.front())}, [&](const TeamDatabase::Row& row) {
                                  given[s(row.text(0))] +=
                                      s(row.text(1)).size() + row.text(2).value_or(QString()).toUtf8().size();
                              });
                for (const auto& [team, bytes] : given) add(team, -bytes);
                db.run(QStringLiteral("DELETE FROM invites WHERE email = ?"), {q(email.front())});
            }
            for (const char* table : {"sessions", "devices"})
                db.run(QStringLiteral("DELETE FROM %1 WHERE account_id = ?").arg(QLatin1String(table)),
                       {q(account->accountID)});
            db.run(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {q(account->accountID)});
        }
        return reply(200);
    }

    if (path == "/teams" && method == "GET") {
        json teams = json::array();
        const auto rows = db.query(
            QStringLiteral(
                "SELECT t.id, t.name_sealed, t.generation, m.role, t.rotation_due, t.email_domain, "
                "o.sealed FROM teams t JOIN members m ON m.team_id = t.id LEFT JOIN own_records o ON "
                "o.team_id = t.id AND o.account_id = m.account_id WHERE m.account_id = ? ORDER BY t.id"),
            {q(account->accountID)}, [](const TeamDatabase::Row& row) {
                json team{{"id", s(row.text(0))},
                          {"nameSealed", s(row.text(1))},
                          {"generation", row.integer(2)},
                          {"role", s(row.text(3))},
                          {"rotationDue", row.integer(4) != 0}};
                if (const auto domain = row.text(5)) team["emailDomain"] = domain->toStdString();
                if (const auto invite = row.text(6)) team["invite"] = invite->toStdString();
                return team;
            });
        for (json team : rows) {
            const QString id = q(team.at("id").get<std::string>());
            json wraps = json::array();
            for (const auto& [g, w] : db.query(
                     QStringLiteral(
                         "SELECT generation, wrapped FROM wraps WHERE team_id = ? AND device_id = ? "
                         "ORDER BY generation"),
                     {id, q(account->deviceID)},
                     [](const TeamDatabase::Row& row) { return std::pair(row.integer(0), s(row.text(1))); }))
                wraps.push_back({{"generation", g}, {"wrapped", w}});
            json links = json::array();
            for (const auto& [g, previous] : db.query(
                     QStringLiteral(
                         "SELECT generation, previous FROM links WHERE team_id = ? ORDER BY generation"),
                     {id},
                     [](const TeamDatabase::Row& row) { return std::pair(row.integer(0), s(row.text(1))); }))
                links.push_back({{"generation", g}, {"previous", previous}});
            team["wraps"] = wraps;
            team["links"] = links;
            teams.push_back(team);
        }
        return reply(200, teams);
    }
    if (path == "/teams" && method == "POST") {
        const json body = object(request.body);
        const std::string name = bounded(body, "nameSealed", sealedLimit);
        const std::string wrapped = bounded(body, "wrapped", keyLimit);
        if (db.scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE account_id = ?"),
                         {q(account->accountID)})
                .value_or(0) >= options.teamsPerAccount)
            return reply(413);
        const auto bytes = static_cast<std::int64_t>(name.size() + wrapped.size());
        if (bytes > options.teamStorageLimit) return reply(413);
        const std::string id = randomHex(8);
        {
            db.run(QStringLiteral(
                       "INSERT INTO teams (id, name_sealed, generation, bytes_used) VALUES (?, ?, 1, ?)"),
                   {q(id), q(name), bytes});
            db.run(QStringLiteral("INSERT INTO members (team_id, account_id, role) VALUES (?, ?, 'owner')"),
                   {q(id), q(account->accountID)});
            db.run(QStringLiteral("INSERT INTO wraps (team_id, device_id, generation, wrapped, given_by) "
                                  "VALUES (?1, ?2, 1, ?3, ?2)"),
                   {q(id), q(account->deviceID), q(wrapped)});
            record(id, "created", account->accountID);
        }
        return reply(200, {{"id", id}});
    }

    if (path == "/invites" && method == "GET") {
        json invites = json::array();
        for (const auto& [id, team, at] :
             db.query(QStringLiteral(
                          "SELECT i.id, i.team_id, i.invited_at FROM invites i JOIN accounts a ON "
                          "a.email = i.email WHERE a.id = ? AND i.accepted = 0 ORDER BY i.invited_at, i.id"),
                      {q(account->accountID)}, [](const TeamDatabase::Row& row) {
                          return std::tuple(s(row.text(0)), s(row.text(1)), row.integer(2));
                      }))
            invites.push_back({{"id", id}, {"teamId", team}, {"invitedAt", at}});
        return reply(200, invites);
    }
    static const std::regex acceptRoute("^/invites/([A-Za-z0-9_-]{1,128})/accept$");
    std::smatch acceptMatch;
    if (method == "POST" && std::regex_match(path, acceptMatch, acceptRoute)) {
        const std::string invite = acceptMatch[1];
        const auto teamOf = db.query(QStringLiteral("SELECT team_id FROM invites WHERE id = ?"), {q(invite)},
                                     [](const TeamDatabase::Row& row) { return s(row.text(0)); });
        if (teamOf.empty()) return reply(404);
        db.lockTeam(q(teamOf.front()));
        const auto found =
            db.query(QStringLiteral("SELECT i.team_id, i.sealed, a.email, t.email_domain FROM invites i "
                                    "JOIN accounts a ON a.email = i.email JOIN teams t ON t.id = i.team_id "
                                    "WHERE i.id = ? AND a.id = ? AND i.accepted = 0"),
                     {q(invite), q(account->accountID)}, [](const TeamDatabase::Row& row) {
                         return std::tuple(s(row.text(0)), row.text(1), s(row.text(2)), row.text(3));
                     });
        if (found.empty()) return reply(404);
        const std::string team = std::get<0>(found.front());
        const std::optional<QString> sealed = std::get<1>(found.front());
        const std::optional<QString> domain = std::get<3>(found.front());
        if (domain && !inDomain(std::get<2>(found.front()), domain->toStdString())) return reply(409);
        const bool member = db.scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE team_id = ? AND "
                                                        "account_id = ?"),
                                         {q(team), q(account->accountID)})
                                .value_or(0) > 0;
        const auto size =
            db.scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE team_id = ?"), {q(team)});
        if (!member && size.value_or(0) >= options.teamLimit) return reply(413);
        if (!member && db.scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE account_id = ?"),
                                    {q(account->accountID)})
                               .value_or(0) >= options.teamsPerAccount)
            return reply(413);
        {
            if (!member) {
                db.run(
                    QStringLiteral("INSERT INTO members (team_id, account_id, role) VALUES (?, ?, 'member')"),
                    {q(team), q(account->accountID)});
                record(team, "joined", account->accountID);
            }
            // The record the invitation carried is the one the new member's proofs answer to.
            if (sealed) {
                add(team,
                    sealed->toUtf8().size() -
                        bytesOf(QStringLiteral(
                                    "SELECT sealed FROM own_records WHERE team_id = ? AND account_id = ?"),
                                {q(team), q(account->accountID)}));
                db.run(QStringLiteral(
                           "INSERT INTO own_records (team_id, account_id, sealed) VALUES (?, ?, ?) "
                           "ON CONFLICT (team_id, account_id) DO UPDATE SET sealed = excluded.sealed"),
                       {q(team), q(account->accountID), *sealed});
            }
            // Kept, so that accepted invitations still count towards the day's limit.
            db.run(QStringLiteral("UPDATE invites SET accepted = 1 WHERE id = ?"), {q(invite)});
        }
        return reply(200);
    }

    return teamRoute(request, *account, path, query);
}

TeamSimService::Reply Routes::teamRoute(const Request& request, const Account& account,
                                        const std::string& path, const std::string& query) {
    const std::string& method = request.method;
    static const std::regex teamPath("^/teams/([A-Za-z0-9_-]{1,128})(/[a-z-]+)?$");
    static const std::regex memberPath(
        "^/teams/([A-Za-z0-9_-]{1,128})/members/([A-Za-z0-9_-]{1,128})(/role)?$");
    std::smatch match;
    std::string team;
    std::string rest;
    std::string target;  // the member acted upon, in the member routes
    if (std::regex_match(path, match, teamPath)) {
        team = match[1];
        rest = match[2];
    } else if (std::regex_match(path, match, memberPath)) {
        team = match[1];
        target = match[2];
        rest = match[3].matched ? "/members/role" : "/members/";
    } else {
        return reply(404);
    }
    const auto roleOf = [&](const std::string& accountID) -> std::optional<std::string> {
        const auto roles =
            db.query(QStringLiteral("SELECT role FROM members WHERE team_id = ? AND account_id = ?"),
                     {q(team), q(accountID)}, [](const TeamDatabase::Row& row) { return s(row.text(0)); });
        if (roles.empty()) return std::nullopt;
        return roles.front();
    };
    if (method != "GET") db.lockTeam(q(team));
    const std::optional<std::string> role = roleOf(account.accountID);
    // A team the account is not in is, to it, a team that does not exist.
    if (!role) return reply(404);
    const bool owner = *role == "owner";
    const std::int64_t generation =
        db.scalarInt(QStringLiteral("SELECT generation FROM teams WHERE id = ?"), {q(team)}).value_or(1);
    const auto owners = [&] {
        return db
            .scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE team_id = ? AND role = 'owner'"),
                       {q(team)})
            .value_or(0);
    };
    const auto memberDevice = [&](const std::string& device) {
        return db.scalarInt(QStringLiteral("SELECT count(*) FROM devices d JOIN members m ON "
                                           "m.account_id = d.account_id WHERE d.id = ? AND m.team_id = ?"),
                            {q(device), q(team)})
                   .value_or(0) > 0;
    };
    // A wrap counts as given when another device wrote it (or it is from before writers were
    // kept), or the device's account owns the team. One a device wrote for itself proves
    // nothing: anyone can "recover" with bytes of their own choosing. Only a given wrap lets
    // a device give the key on or push changes.
    const auto holdsGiven = [&](const std::string& device, std::int64_t wanted) {
        return db.scalarInt(QStringLiteral(
                                "SELECT count(*) FROM wraps w JOIN devices d ON d.id = w.device_id "
                                "WHERE w.team_id = ?1 AND w.device_id = ?2 AND w.generation = ?3 AND "
                                "(w.given_by IS NULL OR w.given_by <> w.device_id OR EXISTS (SELECT 1 FROM "
                                "members m WHERE m.team_id = ?1 AND m.account_id = d.account_id AND m.role = "
                                "'owner'))"),
                            {q(team), q(device), wanted})
                   .value_or(0) > 0;
    };
    const auto domain = [&]() -> std::optional<std::string> {
        const auto found = db.query(QStringLiteral("SELECT email_domain FROM teams WHERE id = ?"), {q(team)},
                                    [](const TeamDatabase::Row& row) { return row.text(0); });
        if (found.empty() || !found.front()) return std::nullopt;
        return found.front()->toStdString();
    };

    if (rest.empty() && method == "DELETE") {
        if (!owner) return reply(403);
        {
            deleteTeam(team);
        }
        return reply(200);
    }
    if (rest == "/invites" && method == "POST") {
        if (!owner) return reply(403);
        const json body = object(request.body);
        const std::string email = normalised(text(body, "email"));
        std::optional<QString> sealed;
        if (body.contains("sealed")) sealed = q(bounded(body, "sealed", sealedLimit));
        if (const auto limit = domain(); limit && !inDomain(email, *limit)) return reply(409);
        const auto today =
            db.scalarInt(QStringLiteral("SELECT count(*) FROM invites WHERE team_id = ? AND invited_at > ?"),
                         {q(team), now() - 86400});
        if (today.value_or(0) >= options.invitesPerDay) return reply(429);
        if (!mailable(email)) throw BadRequest();
        const std::int64_t bytes = email.size() + (sealed ? sealed->toUtf8().size() : 0);
        if (!fits(team, bytes)) return reply(413);
        add(team, bytes);
        const std::string invite = randomHex(8);
        db.run(QStringLiteral(
                   "INSERT INTO invites (id, team_id, email, sealed, invited_at) VALUES (?, ?, ?, ?, ?)"),
               {q(invite), q(team), q(email), sealed, now()});
        send({TeamSimService::Mail::Kind::invite, email, {}},
             {{QStringLiteral("DELETE FROM invites WHERE id = ?"), {q(invite)}}});
        return reply(200);
    }
    if (rest == "/invite-proof" && method == "PUT") {
        const std::string proof = bounded(object(request.body), "proof", keyLimit);
        if (!replaces(team, proof,
                      QStringLiteral("SELECT proof FROM proofs WHERE team_id = ? AND device_id = ?"),
                      {q(team), q(account.deviceID)}))
            return reply(413);
        db.run(QStringLiteral("INSERT INTO proofs (team_id, device_id, proof) VALUES (?, ?, ?) "
                              "ON CONFLICT (team_id, device_id) DO UPDATE SET proof = excluded.proof"),
               {q(team), q(account.deviceID), q(proof)});
        return reply(200);
    }
    if (rest == "/own-record" && method == "PUT") {
        const std::string sealed = bounded(object(request.body), "sealed", sealedLimit);
        if (!replaces(team, sealed,
                      QStringLiteral("SELECT sealed FROM own_records WHERE team_id = ? AND account_id = ?"),
                      {q(team), q(account.accountID)}))
            return reply(413);
        db.run(QStringLiteral("INSERT INTO own_records (team_id, account_id, sealed) VALUES (?, ?, ?) "
                              "ON CONFLICT (team_id, account_id) DO UPDATE SET sealed = excluded.sealed"),
               {q(team), q(account.accountID), q(sealed)});
        return reply(200);
    }
    if (rest == "/domain" && method == "PUT") {
        if (!owner) return reply(403);
        const json body = object(request.body);
        const auto found = body.find("domain");
        if (found == body.end() || !(found->is_null() || found->is_string())) throw BadRequest();
        std::optional<std::string> limit;
        if (found->is_string()) {
            limit = normalised(found->get<std::string>());
            if (limit->empty() || limit->size() > domainLimit || limit->find('@') != std::string::npos)
                throw BadRequest();
            // Nobody already in the team may fall outside the new limit.
            for (const std::string& email : db.query(
                     QStringLiteral("SELECT a.email FROM members m JOIN accounts a ON a.id = m.account_id "
                                    "WHERE m.team_id = ?"),
                     {q(team)}, [](const TeamDatabase::Row& row) { return s(row.text(0)); }))
                if (!inDomain(email, *limit)) return reply(409);
        }
        {
            db.run(QStringLiteral("UPDATE teams SET email_domain = ? WHERE id = ?"),
                   {limit ? SQLValue(q(*limit)) : SQLValue(std::optional<QString>()), q(team)});
            record(team, "domain", account.accountID, std::nullopt, limit);
        }
        return reply(200);
    }
    if (rest == "/members" && method == "GET") {
        json members = json::array();
        for (const auto& [id, email, memberRole] : db.query(
                 QStringLiteral(
                     "SELECT a.id, a.email, m.role FROM members m JOIN accounts a ON a.id = m.account_id "
                     "WHERE m.team_id = ? ORDER BY a.email"),
                 {q(team)}, [](const TeamDatabase::Row& row) {
                     return std::tuple(s(row.text(0)), s(row.text(1)), s(row.text(2)));
                 })) {
            json member{{"accountId", id}, {"email", email}, {"role", memberRole}};
            json versions = json::array();
            for (const std::string& version :
                 db.query(QStringLiteral("SELECT DISTINCT app_version FROM devices WHERE account_id = ? AND "
                                         "app_version IS NOT NULL ORDER BY app_version"),
                          {q(id)}, [](const TeamDatabase::Row& row) { return s(row.text(0)); }))
                versions.push_back(version);
            if (!versions.empty()) member["appVersions"] = versions;
            members.push_back(member);
        }
        return reply(200, members);
    }
    if (rest == "/activity" && method == "GET") {
        // People are named only while they are members; newest first.
        json events = json::array();
        for (json event : db.query(
                 QStringLiteral("SELECT e.at, e.kind, actor.email, target.email, e.detail FROM events e "
                                "LEFT JOIN members ma ON ma.team_id = e.team_id AND ma.account_id = e.actor "
                                "LEFT JOIN accounts actor ON actor.id = ma.account_id "
                                "LEFT JOIN members mt ON mt.team_id = e.team_id AND mt.account_id = e.target "
                                "LEFT JOIN accounts target ON target.id = mt.account_id "
                                "WHERE e.team_id = ? ORDER BY e.id DESC"),
                 {q(team)}, [](const TeamDatabase::Row& row) {
                     json event{{"at", row.integer(0)}, {"kind", s(row.text(1))}};
                     if (const auto actor = row.text(2)) event["actor"] = actor->toStdString();
                     if (const auto target = row.text(3)) event["target"] = target->toStdString();
                     if (const auto detail = row.text(4)) event["detail"] = detail->toStdString();
                     return event;
                 }))
            events.push_back(event);
        return reply(200, events);
    }
    if (rest == "/members/" && method == "DELETE") {
        const bool self = target == account.accountID;
        if (!self && !owner) return reply(403);
        const std::optional<std::string> targetRole = roleOf(target);
        if (!targetRole) return reply(404);
        const auto size =
            db.scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE team_id = ?"), {q(team)});
        if (*targetRole == "owner" && owners() == 1 && size.value_or(0) > 1) return reply(409);
        {
            leave(team, target);
            if (db.scalarInt(QStringLiteral("SELECT count(*) FROM teams WHERE id = ?"), {q(team)})
                    .value_or(0)) {
                if (self)
                    record(team, "left", account.accountID);
                else
                    record(team, "removed", account.accountID, target);
            }
        }
        return reply(200);
    }
    if (rest == "/members/role" && method == "PUT") {
        if (!owner) return reply(403);
        const std::string wanted = text(object(request.body), "role");
        if (wanted != "owner" && wanted != "member") throw BadRequest();
        const std::optional<std::string> targetRole = roleOf(target);
        if (!targetRole) return reply(404);
        if (*targetRole == wanted) return reply(200);
        if (*targetRole == "owner" && owners() == 1) return reply(409);
        {
            db.run(QStringLiteral("UPDATE members SET role = ? WHERE team_id = ? AND account_id = ?"),
                   {q(wanted), q(team), q(target)});
            record(team, wanted == "owner" ? "made-owner" : "made-member", account.accountID, target);
        }
        return reply(200);
    }
    if (rest == "/rotate" && method == "POST") {
        if (!owner) return reply(403);
        const json body = object(request.body);
        const std::int64_t next = integer(body, "generation");
        const std::string nameSealed = bounded(body, "nameSealed", sealedLimit);
        const std::string previous = bounded(body, "previous", keyLimit);
        const auto wraps = body.find("wraps");
        if (wraps == body.end() || !wraps->is_array()) throw BadRequest();
        std::map<std::string, std::string> given;  // a later wrap for a device replaces an earlier one
        for (const json& wrap : *wraps) {
            if (!wrap.is_object()) throw BadRequest();
            given[bounded(wrap, "deviceId", 128)] = bounded(wrap, "wrapped", keyLimit);
        }
        // Another computer rotated first: this one must start again from the current key.
        if (next != generation + 1) return reply(409);
        // A wrap for a device outside the team would hand it the new key.
        for (const auto& wrap : given)
            if (!memberDevice(wrap.first)) return reply(409);
        std::int64_t bytes =
            static_cast<std::int64_t>(nameSealed.size() + previous.size()) -
            bytesOf(QStringLiteral("SELECT name_sealed FROM teams WHERE id = ?"), {q(team)}) -
            bytesOf(QStringLiteral("SELECT previous FROM links WHERE team_id = ? AND generation = ?"),
                    {q(team), next}) -
            bytesOf(QStringLiteral("SELECT wrapped FROM wraps WHERE team_id = ? AND generation = ?"),
                    {q(team), next});
        for (const auto& wrap : given) bytes += static_cast<std::int64_t>(wrap.second.size());
        // Counted, never refused: a full team must still be able to shut out one who left.
        {
            add(team, bytes);
            db.run(QStringLiteral(
                       "UPDATE teams SET generation = ?, name_sealed = ?, rotation_due = 0 WHERE id = ?"),
                   {next, q(nameSealed), q(team)});
            db.run(QStringLiteral(
                       "INSERT INTO links (team_id, generation, previous) VALUES (?, ?, ?) "
                       "ON CONFLICT (team_id, generation) DO UPDATE SET previous = excluded.previous"),
                   {q(team), next, q(previous)});
            // Wraps posted for the generation before it was made are of some other key: the
            // devices they were for are keyless for it again, and get the key that is in use.
            db.run(QStringLiteral("DELETE FROM wraps WHERE team_id = ? AND generation = ?"), {q(team), next});
            for (const auto& [device, wrapped] : given)
                db.run(QStringLiteral("INSERT INTO wraps (team_id, device_id, generation, wrapped, given_by) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {q(team), q(device), next, q(wrapped), q(account.deviceID)});
            record(team, "key-changed", account.accountID);
        }
        return reply(200);
    }
    if (rest == "/keyless-devices" && method == "GET") {
        std::int64_t wanted = generation;
        static const std::regex generationQuery("^generation=([0-9]{1,18})$");
        std::smatch number;
        if (!query.empty()) {
            if (!std::regex_match(query, number, generationQuery)) return reply(400);
            wanted = std::stoll(number[1]);
        }
        // Devices of current members only, so a removed member's computers never get a key. To
        // an owner, also those whose wrap no owner wrote: an owner's takes its place.
        const QString unsettled = owner ? QStringLiteral(" AND ") + ownerWroteWrap : QString();
        json devices = json::array();
        for (json device : db.query(
                 QStringLiteral("SELECT d.id, d.public_key, a.id, a.email, ap.sealed, o.sealed, p.proof "
                                "FROM devices d "
                                "JOIN members m ON m.account_id = d.account_id AND m.team_id = ?1 "
                                "JOIN accounts a ON a.id = d.account_id "
                                "LEFT JOIN approvals ap ON ap.team_id = ?1 AND ap.device_id = d.id AND "
                                "ap.generation = ?2 "
                                "LEFT JOIN own_records o ON o.team_id = ?1 AND o.account_id = d.account_id "
                                "LEFT JOIN proofs p ON p.team_id = ?1 AND p.device_id = d.id "
                                "WHERE NOT EXISTS (SELECT 1 FROM wraps w WHERE w.team_id = ?1 AND "
                                "w.device_id = d.id AND w.generation = ?2") +
                     unsettled + QStringLiteral(") ORDER BY d.id"),
                 {q(team), wanted}, [wanted](const TeamDatabase::Row& row) {
                     json device{{"deviceId", s(row.text(0))},
                                 {"publicKey", s(row.text(1))},
                                 {"generation", wanted},
                                 {"accountId", s(row.text(2))},
                                 {"email", s(row.text(3))}};
                     if (const auto approval = row.text(4)) device["approval"] = approval->toStdString();
                     if (const auto invite = row.text(5)) device["invite"] = invite->toStdString();
                     if (const auto proof = row.text(6)) device["proof"] = proof->toStdString();
                     return device;
                 }))
            devices.push_back(device);
        return reply(200, devices);
    }
    if (rest == "/keys" && method == "POST") {
        const json body = object(request.body);
        const std::string device = text(body, "deviceId");
        const std::int64_t wanted = integer(body, "generation");
        const std::string wrapped = bounded(body, "wrapped", keyLimit);
        if (!memberDevice(device)) return reply(404);
        // Only the key in use, or the next one; an older one means the key changed meanwhile.
        if (wanted != generation && wanted != generation + 1) return reply(409);
        // A key is given by one who was given it, or an owner; a computer that regained the
        // key from its recovery text gives it to itself.
        const bool recovering = device == account.deviceID && wanted == generation;
        if (!owner && !recovering && !holdsGiven(account.deviceID, wanted)) return reply(403);
        const SQLValues held{q(team), q(device), wanted};
        const QString heldBy =
            QStringLiteral("FROM wraps w WHERE w.team_id = ?1 AND w.device_id = ?2 AND w.generation = ?3");
        // A wrap an owner wrote is never replaced but by the device itself, or any member could
        // hand another's computer a key that does not open. One a member wrote may be such a
        // key: the device's own, or an owner's, takes its place.
        const bool ownerWrote = db.scalarInt(QStringLiteral("SELECT count(*) ") + heldBy +
                                                 QStringLiteral(" AND ") + ownerWroteWrap,
                                             held)
                                    .value_or(0) > 0;
        const std::int64_t previous = bytesOf(QStringLiteral("SELECT w.wrapped ") + heldBy, held);
        const bool holds = db.scalarInt(QStringLiteral("SELECT count(*) ") + heldBy, held).value_or(0) > 0;
        if (holds && !recovering && !(owner && !ownerWrote)) return reply(409);
        // Counted, never refused: one wrap a device and generation, and without it a computer
        // of the team cannot read even what is kept.
        db.run(QStringLiteral("DELETE FROM wraps WHERE team_id = ?1 AND device_id = ?2 AND generation = ?3"),
               held);
        db.run(QStringLiteral("INSERT INTO wraps (team_id, device_id, generation, wrapped, given_by) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {q(team), q(device), wanted, q(wrapped), q(account.deviceID)});
        add(team, static_cast<std::int64_t>(wrapped.size()) - previous);
        return reply(200);
    }
    if (rest == "/approvals" && method == "POST") {
        if (!owner) return reply(403);
        const json body = object(request.body);
        const std::string device = text(body, "deviceId");
        const std::int64_t wanted = integer(body, "generation");
        const std::string sealed = bounded(body, "sealed", sealedLimit);
        if (!memberDevice(device)) return reply(404);
        if (wanted != generation && wanted != generation + 1) return reply(409);
        if (!replaces(
                team, sealed,
                QStringLiteral(
                    "SELECT sealed FROM approvals WHERE team_id = ? AND device_id = ? AND generation = ?"),
                {q(team), q(device), wanted}))
            return reply(413);
        db.run(QStringLiteral(
                   "INSERT INTO approvals (team_id, device_id, generation, sealed) VALUES (?, ?, ?, ?) "
                   "ON CONFLICT (team_id, device_id, generation) DO UPDATE SET sealed = "
                   "excluded.sealed"),
               {q(team), q(device), wanted, q(sealed)});
        return reply(200);
    }
    if (rest == "/changes" && method == "POST") {
        const json body = object(request.body);
        const std::string batchKey = bounded(body, "batchKey", batchKeyLimit);
        const auto changes = body.find("changes");
        if (changes == body.end() || !changes->is_array()) throw BadRequest();
        // A batch sent again (its reply was lost) is not stored twice: its first seqs answer.
        // The team's row is held (above), so the same batch from two processes is seen here.
        json seqs = json::array();
        for (std::int64_t seq : db.query(
                 QStringLiteral("SELECT seq FROM changes WHERE team_id = ? AND batch_key = ? ORDER BY seq"),
                 {q(team), q(batchKey)}, [](const TeamDatabase::Row& row) { return row.integer(0); }))
            seqs.push_back(seq);
        if (!seqs.empty()) return reply(200, {{"seqs", seqs}});
        std::int64_t bytes = 0;
        bool current = true;
        for (const json& change : *changes) {
            if (!change.is_object()) throw BadRequest();
            const std::string sealed = bounded(change, "sealed", changeLimit);
            if (!isBase64(sealed)) throw BadRequest();
            // The batch key is kept with each change.
            bytes += static_cast<std::int64_t>(sealed.size() + batchKey.size());
            current = current && integer(change, "generation") == generation;
        }
        // Only under the key in use, from a device that was given it: a change nobody in the
        // team can open would hold up every computer's sync.
        if (!current) return reply(409);
        if (!changes->empty() && !holdsGiven(account.deviceID, generation)) return reply(403);
        const std::int64_t used =
            db.scalarInt(QStringLiteral("SELECT bytes_used FROM teams WHERE id = ?"), {q(team)}).value_or(0);
        if (used + bytes > options.teamStorageLimit) return reply(413);
        // Positions are the team's own, handed out while its row is held: one that commits
        // later always has a higher number, so a reader past a number never misses a change.
        const auto count = static_cast<std::int64_t>(changes->size());
        const std::int64_t last =
            db.scalarInt(QStringLiteral("SELECT last_seq FROM teams WHERE id = ?"), {q(team)}).value_or(0);
        db.run(QStringLiteral("UPDATE teams SET last_seq = ?, bytes_used = ? WHERE id = ?"),
               {last + count, used + bytes, q(team)});
        std::int64_t seq = last;
        for (const json& change : *changes) {
            db.run(QStringLiteral(
                       "INSERT INTO changes (team_id, seq, device_id, account_id, generation, sealed, "
                       "at, batch_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {q(team), ++seq, q(account.deviceID), q(account.accountID), integer(change, "generation"),
                    q(text(change, "sealed")), now(), q(batchKey)});
            seqs.push_back(seq);
        }
        return reply(200, {{"seqs", seqs}});
    }
    if (rest == "/changes" && method == "GET") {
        static const std::regex afterQuery("^after=([0-9]{1,18})$");
        std::smatch number;
        if (!std::regex_match(query, number, afterQuery)) return reply(400);
        const std::int64_t after = std::stoll(number[1]);
        // A page is bounded by its bytes as well as its changes, measured before any sealed
        // value is read; it always holds one change, so that a large one still goes through.
        constexpr std::int64_t recordBytes = 256;  // the other fields of a change and its JSON
        std::int64_t bytes = 0;
        std::int64_t last = after;
        int count = 0;
        bool more = false;
        db.forEachRow(
            QStringLiteral("SELECT seq, length(sealed) FROM changes WHERE team_id = ? AND seq > ? "
                           "ORDER BY seq LIMIT ?"),
            {q(team), after, options.pageSize + 1}, [&](const TeamDatabase::Row& row) {
                const std::int64_t size = row.integer(1) + recordBytes;
                if (more || count == options.pageSize || (count > 0 && bytes + size > options.pageBytes)) {
                    more = true;
                    return;
                }
                bytes += size;
                ++count;
                last = row.integer(0);
            });
        json list = json::array();
        db.forEachRow(QStringLiteral("SELECT seq, device_id, generation, sealed, at, account_id FROM changes "
                                     "WHERE team_id = ? AND seq > ? AND seq <= ? ORDER BY seq"),
                      {q(team), after, last}, [&](const TeamDatabase::Row& row) {
                          list.push_back({{"seq", row.integer(0)},
                                          {"deviceId", s(row.text(1))},
                                          {"generation", row.integer(2)},
                                          {"sealed", s(row.text(3))},
                                          {"at", row.integer(4)},
                                          {"accountId", s(row.text(5))}});
                      });
        return reply(200, {{"changes", std::move(list)}, {"more", more}});
    }
    return reply(404);
}

}  // namespace vantel
