/*
 * Answers the team server's HTTP routes from an SQLite database, without touching a socket. A
 * request enters through handle, which holds one mutex for its whole run and turns exceptions into
 * 400 or 500 replies; route then tries the paths in order. Sign-in and session creation come first
 * because they need no token, then the routes that need a session, and last those under a team,
 * which also need membership. A client asks for a code, trades it and a public key for a token,
 * and sends that token with later requests. Names, keys and changes are stored and returned as the
 * text the client sent.
 */
#include "TeamSimService.h"

#include "Notes/Database/SQLiteDatabase.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <QDateTime>

#include <regex>
#include <stdexcept>
#include <vector>

namespace vantel {

namespace {

using nlohmann::json;

// In seconds. Queries ask for made_at > now - codeLifetime, so a code made at 1000 still works at
// 1599 and no longer at 1600.
constexpr std::int64_t codeLifetime = 10 * 60;
// Counted per address from the rows in codes over the last 3600 seconds: with five such rows, the
// next request answers 429.
constexpr int codesPerHour = 5;
// Counted per team over the last 86400 seconds, a sliding window rather than a calendar day.
constexpr int invitesPerDay = 30;

// Run at each start, so every statement has to tolerate objects that already exist. The three-part
// primary keys of wraps and approvals allow one row per team, device and generation, which the
// INSERT OR REPLACE statements rely on. AUTOINCREMENT keeps a deleted seq from being used again,
// so a client's "after" position never points at a later, different change. The batch index is not
// unique, because one batch can store several changes.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS codes (email TEXT NOT NULL, code TEXT NOT NULL, made_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS devices (id TEXT PRIMARY KEY, account_id TEXT NOT NULL, public_key TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, account_id TEXT NOT NULL, device_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS teams (id TEXT PRIMARY KEY, name_sealed TEXT NOT NULL, generation INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS members (team_id TEXT NOT NULL, account_id TEXT NOT NULL, role TEXT NOT NULL,
  PRIMARY KEY (team_id, account_id));
CREATE TABLE IF NOT EXISTS wraps (team_id TEXT NOT NULL, device_id TEXT NOT NULL, generation INTEGER NOT NULL,
  wrapped TEXT NOT NULL, PRIMARY KEY (team_id, device_id, generation));
CREATE TABLE IF NOT EXISTS approvals (team_id TEXT NOT NULL, device_id TEXT NOT NULL, generation INTEGER NOT NULL,
  sealed TEXT NOT NULL, PRIMARY KEY (team_id, device_id, generation));
CREATE TABLE IF NOT EXISTS changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, team_id TEXT NOT NULL,
  device_id TEXT NOT NULL, account_id TEXT NOT NULL, generation INTEGER NOT NULL, sealed TEXT NOT NULL,
  at INTEGER NOT NULL, batch_key TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS invites (id TEXT PRIMARY KEY, team_id TEXT NOT NULL, email TEXT NOT NULL,
  sealed TEXT, invited_at INTEGER NOT NULL, accepted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS changes_by_batch ON changes (team_id, batch_key);
)";

// A request body that is not what the route needs.
struct BadRequest : std::runtime_error {
    // Its own type, so that handle can answer 400 for it and 500 for other exceptions.
    BadRequest() : std::runtime_error("bad request") {}
};

// Two characters come from each byte: ids use 8 bytes for 16 characters, session tokens 32 bytes
// for 64. Hex digits also fit the id patterns that route matches in paths.
std::string randomHex(int bytes) {
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    // RAND_bytes reports success only with 1. Without this check a failure could hand out an id or
    // token made of the vector's initial zeros.
    if (RAND_bytes(raw.data(), bytes) != 1) throw std::runtime_error("no random source");
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        // High half first, so the byte 0xA7 becomes "a7".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Returns six decimal digits as text. The code is stored and compared as text, so its leading
// zeros count.
std::string randomCode() {
    unsigned char raw[4];
    if (RAND_bytes(raw, 4) != 1) throw std::runtime_error("no random source");
    // The casts come before the shifts because an unsigned char would be promoted to a signed int,
    // where shifting a large byte by 24 can overflow. The remainder lies between 0 and 999999.
    const std::uint32_t value = (std::uint32_t(raw[0]) << 24 | std::uint32_t(raw[1]) << 16 |
                                 std::uint32_t(raw[2]) << 8 | raw[3]) %
                                1000000;
    std::string code = std::to_string(value);
    // Pads on the left: 4217 has four digits, so two zeros are added and the code is "004217". The
    // remainder has at most six digits, so the subtraction cannot go below zero.
    return std::string(6 - code.size(), '0') + code;
}

json object(const std::string& body) {
    // With false as the third argument the parser returns a discarded value instead of throwing,
    // so malformed JSON becomes BadRequest and not a general 500.
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object()) throw BadRequest();
    return value;
}

// A missing key, a null and a number are all refused alike; an empty string passes, so a route
// that needs content has to check for it.
std::string text(const json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string()) throw BadRequest();
    return found->get<std::string>();
}

std::int64_t integer(const json& body, const char* key) {
    const auto found = body.find(key);
    // Looks at how the number was written: 3 passes and 3.0 does not. Negative values pass.
    if (found == body.end() || !found->is_number_integer()) throw BadRequest();
    return found->get<std::int64_t>();
}

// The address as accounts are keyed: trimmed and lower-cased (ASCII is enough here).
std::string normalised(std::string email) {
    const auto first = email.find_first_not_of(" \t");
    const auto last = email.find_last_not_of(" \t");
    email = first == std::string::npos ? std::string() : email.substr(first, last - first + 1);
    // std::tolower is undefined for negative values other than EOF, so a possibly signed char goes
    // through unsigned char first.
    for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return email;
}

QString q(const std::string& s) { return QString::fromStdString(s); }
// A NULL column becomes an empty string. Where the difference matters, as with an approval, the
// optional has to be read directly.
std::string s(const std::optional<QString>& text) { return text ? text->toStdString() : std::string(); }

// Without a body argument the reply carries an empty JSON object, so clients can parse each answer
// as JSON.
TeamSimService::Reply reply(int status, const json& body = json::object()) { return {status, body.dump()}; }

}  // namespace

TeamSimService::TeamSimService(const QString& databasePath, Options options)
    : options_(std::move(options)), database_(std::make_unique<SQLiteDatabase>(databasePath)) {
    // Creates whatever is missing and leaves existing rows alone, so a restart on the same file
    // keeps accounts, sessions and teams.
    database_->exec(QString::fromLatin1(schema));
}

// Defined here because the header only forward-declares SQLiteDatabase, and unique_ptr needs the
// complete type to delete it.
TeamSimService::~TeamSimService() = default;

std::int64_t TeamSimService::now() const {
    // A clock set in the options takes the place of the system's, so expiry and limits can be
    // tried without waiting.
    return options_.now ? options_.now() : QDateTime::currentSecsSinceEpoch();
}

std::optional<std::string> TeamSimService::lastCode(const std::string& email) {
    // The same non-recursive mutex that handle holds, so calling this from within route would
    // deadlock.
    std::lock_guard lock(mutex_);
    // made_at has whole seconds and two codes can share one, so rowid decides which is the newest.
    const auto codes = database_->query(
        QStringLiteral("SELECT code FROM codes WHERE email = ? AND made_at > ? ORDER BY rowid DESC LIMIT 1"),
        {q(normalised(email)), now() - codeLifetime}, [](const SQLiteDatabase::Row& row) { return s(row.text(0)); });
    if (codes.empty()) return std::nullopt;
    return codes.front();
}

TeamSimService::Reply TeamSimService::handle(const Request& request) {
    // Held until the reply is built. The routes count rows and then insert, and two requests
    // interleaved between those steps could both slip under a limit or store one batch twice.
    std::lock_guard lock(mutex_);
    try {
        // BadRequest derives from std::runtime_error, so its handler below has to stand before the
        // one for std::exception, or malformed bodies would answer 500.
        return route(request);
    } catch (const BadRequest&) {
        return reply(400, {{"error", "bad request"}});
    } catch (const std::exception&) {
        return reply(500, {{"error", "server failure"}});
    }
}

std::optional<TeamSimService::Account> TeamSimService::signedIn(const Request& request) {
    static const std::string bearer = "Bearer ";
    // rfind with position 0 can only match at the start, which makes this a prefix test. The
    // scheme must be spelled exactly so, with one space.
    if (request.authorization.rfind(bearer, 0) != 0) return std::nullopt;
    const std::string token = request.authorization.substr(bearer.size());
    const auto found = database_->query(QStringLiteral("SELECT account_id, device_id FROM sessions WHERE token = ?"),
                                        {q(token)}, [](const SQLiteDatabase::Row& row) {
                                            return Account{s(row.text(0)), s(row.text(1))};
                                        });
    // An unknown token and a signed-out one look the same, as signing out deletes the row.
    if (found.empty()) return std::nullopt;
    return found.front();
}

TeamSimService::Reply TeamSimService::route(const Request& request) {
    const std::string& method = request.method;
    std::string path = request.target;
    std::string query;
    // Splits at the first question mark: "/teams/ab12/changes?after=7" gives the path
    // "/teams/ab12/changes" and the query "after=7". The query is copied out before the path is
    // cut.
    if (const auto mark = path.find('?'); mark != std::string::npos) {
        query = path.substr(mark + 1);
        path.resize(mark);
    }
    SQLiteDatabase& db = *database_;

    if (method == "POST" && path == "/teams/sign-in") {
        const std::string email = normalised(text(object(request.body), "email"));
        if (email.find('@') == std::string::npos) return reply(400);
        // Expired codes still count here, since the window is an hour while a code lives ten
        // minutes.
        const auto recent = db.scalarInt(QStringLiteral("SELECT count(*) FROM codes WHERE email = ? AND made_at > ?"),
                                         {q(email), now() - 3600});
        if (recent.value_or(0) >= codesPerHour) return reply(429);
        db.run(QStringLiteral("INSERT INTO codes (email, code, made_at) VALUES (?, ?, ?)"),
               {q(email), q(randomCode()), now()});
        return reply(200);
    }

    if (method == "POST" && path == "/teams/session") {
        const json body = object(request.body);
        const std::string email = normalised(text(body, "email"));
        const std::string code = text(body, "code");
        const std::string publicKey = text(body, "publicKey");
        // Any unexpired code of the address will do, not just the newest, so a delayed earlier
        // code still works.
        const auto valid = db.scalarInt(
            QStringLiteral("SELECT count(*) FROM codes WHERE email = ? AND code = ? AND made_at > ?"),
            {q(email), q(code), now() - codeLifetime});
        if (valid.value_or(0) == 0) return reply(401);
        // Removes all codes of the address, so neither the one just used nor an older one can open
        // another session.
        db.run(QStringLiteral("DELETE FROM codes WHERE email = ?"), {q(email)});
        auto accounts = db.query(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), {q(email)},
                                 [](const SQLiteDatabase::Row& row) { return s(row.text(0)); });
        std::string accountID;
        // The first successful sign-in creates the account; there is no separate registration.
        if (accounts.empty()) {
            accountID = randomHex(8);
            db.run(QStringLiteral("INSERT INTO accounts (id, email) VALUES (?, ?)"), {q(accountID), q(email)});
        } else {
            accountID = accounts.front();
        }
        // One device per public key: signing in again with the same key is the same computer.
        auto devices = db.query(QStringLiteral("SELECT id FROM devices WHERE account_id = ? AND public_key = ?"),
                                {q(accountID), q(publicKey)},
                                [](const SQLiteDatabase::Row& row) { return s(row.text(0)); });
        std::string deviceID;
        if (devices.empty()) {
            deviceID = randomHex(8);
            db.run(QStringLiteral("INSERT INTO devices (id, account_id, public_key) VALUES (?, ?, ?)"),
                   {q(deviceID), q(accountID), q(publicKey)});
        } else {
            deviceID = devices.front();
        }
        // Each sign-in adds a session and leaves earlier tokens valid, even for the same device.
        const std::string token = randomHex(32);
        db.run(QStringLiteral("INSERT INTO sessions (token, account_id, device_id) VALUES (?, ?, ?)"),
               {q(token), q(accountID), q(deviceID)});
        return reply(200, {{"sessionToken", token}, {"accountId", accountID}, {"deviceId", deviceID}});
    }

    // From here on a session is required. An unknown path therefore answers 401 without a token
    // and 404 with one.
    const std::optional<Account> account = signedIn(request);
    if (!account) return reply(401);

    if (method == "POST" && path == "/teams/sign-out") {
        // The prefix can be cut off unchecked because signedIn has already matched it.
        db.run(QStringLiteral("DELETE FROM sessions WHERE token = ?"),
               {q(request.authorization.substr(std::string("Bearer ").size()))});
        return reply(200);
    }
    if (method == "POST" && path == "/teams/sign-out-all") {
        // Ends the sessions on all the account's devices, including the one that asked.
        db.run(QStringLiteral("DELETE FROM sessions WHERE account_id = ?"), {q(account->accountID)});
        return reply(200);
    }

    if (path == "/teams" && method == "GET") {
        json teams = json::array();
        const auto rows = db.query(
            QStringLiteral("SELECT t.id, t.name_sealed, t.generation, m.role FROM teams t JOIN members m ON "
                           "m.team_id = t.id WHERE m.account_id = ? ORDER BY t.id"),
            {q(account->accountID)}, [](const SQLiteDatabase::Row& row) {
                return std::tuple(s(row.text(0)), s(row.text(1)), row.integer(2), s(row.text(3)));
            });
        for (const auto& [id, name, generation, role] : rows) {
            // Holds only the wraps made for the calling device, in order of generation. A member
            // whose device has none still sees the team, with an empty list.
            json wraps = json::array();
            for (const auto& [g, w] : db.query(
                     QStringLiteral("SELECT generation, wrapped FROM wraps WHERE team_id = ? AND device_id = ? "
                                    "ORDER BY generation"),
                     {q(id), q(account->deviceID)}, [](const SQLiteDatabase::Row& row) {
                         return std::pair(row.integer(0), s(row.text(1)));
                     }))
                wraps.push_back({{"generation", g}, {"wrapped", w}});
            teams.push_back({{"id", id},
                             {"nameSealed", name},
                             {"role", role},
                             {"generation", generation},
                             {"wraps", wraps},
                             {"links", json::array()}});
        }
        return reply(200, teams);
    }
    if (path == "/teams" && method == "POST") {
        const json body = object(request.body);
        const std::string id = randomHex(8);
        // The team starts at generation 1, and the creator's wrap below is stored under the same
        // number. If the two differed, the creator's own device would be listed as keyless.
        db.run(QStringLiteral("INSERT INTO teams (id, name_sealed, generation) VALUES (?, ?, 1)"),
               {q(id), q(text(body, "nameSealed"))});
        db.run(QStringLiteral("INSERT INTO members (team_id, account_id, role) VALUES (?, ?, 'owner')"),
               {q(id), q(account->accountID)});
        db.run(QStringLiteral("INSERT INTO wraps (team_id, device_id, generation, wrapped) VALUES (?, ?, 1, ?)"),
               {q(id), q(account->deviceID), q(text(body, "wrapped"))});
        return reply(200, {{"id", id}});
    }

    if (path == "/invites" && method == "GET") {
        // Invitations are tied to an address, not an account, so one sent before the first sign-in
        // shows up as soon as the account exists.
        json invites = json::array();
        for (const auto& [id, team, at] : db.query(
                 QStringLiteral("SELECT i.id, i.team_id, i.invited_at FROM invites i JOIN accounts a ON "
                                "a.email = i.email WHERE a.id = ? AND i.accepted = 0 ORDER BY i.invited_at, i.id"),
                 {q(account->accountID)}, [](const SQLiteDatabase::Row& row) {
                     return std::tuple(s(row.text(0)), s(row.text(1)), row.integer(2));
                 }))
            invites.push_back({{"id", id}, {"teamId", team}, {"invitedAt", at}});
        return reply(200, invites);
    }
    static const std::regex acceptRoute("^/invites/([A-Za-z0-9_-]{1,128})/accept$");
    // Holds iterators into path, so path must stay unchanged while the match is in use. The same
    // goes for the team match below.
    std::smatch acceptMatch;
    if (method == "POST" && std::regex_match(path, acceptMatch, acceptRoute)) {
        // The join ties the invitation to the caller's address, so one meant for somebody else
        // answers 404 just like one that does not exist or was already accepted.
        const auto teams = db.query(
            QStringLiteral("SELECT i.team_id FROM invites i JOIN accounts a ON a.email = i.email "
                           "WHERE i.id = ? AND a.id = ? AND i.accepted = 0"),
            {q(acceptMatch[1]), q(account->accountID)}, [](const SQLiteDatabase::Row& row) { return s(row.text(0)); });
        if (teams.empty()) return reply(404);
        const auto size = db.scalarInt(QStringLiteral("SELECT count(*) FROM members WHERE team_id = ?"),
                                       {q(teams.front())});
        // Checked before the insert: with a limit of 50, the 50th member gets in and the next is
        // refused.
        if (size.value_or(0) >= options_.teamLimit) return reply(413);
        // OR IGNORE keeps an existing membership as it is, so an owner who accepts an invitation
        // to the same team stays owner.
        db.run(QStringLiteral("INSERT OR IGNORE INTO members (team_id, account_id, role) VALUES (?, ?, 'member')"),
               {q(teams.front()), q(account->accountID)});
        // Kept, so that accepted invitations still count towards the day's limit.
        db.run(QStringLiteral("UPDATE invites SET accepted = 1 WHERE id = ?"), {q(acceptMatch[1])});
        return reply(200);
    }

    // The second group keeps its slash: "/teams/ab12/members" gives "ab12" and "/members", while
    // "/teams/ab12" leaves it empty. The branches below compare against those forms.
    static const std::regex teamRoute("^/teams/([A-Za-z0-9_-]{1,128})(/[a-z-]+)?$");
    std::smatch match;
    if (!std::regex_match(path, match, teamRoute)) return reply(404);
    const std::string team = match[1];
    const std::string rest = match[2];
    const auto roles = db.query(QStringLiteral("SELECT role FROM members WHERE team_id = ? AND account_id = ?"),
                                {q(team), q(account->accountID)},
                                [](const SQLiteDatabase::Row& row) { return s(row.text(0)); });
    // A team the account is not in is, to it, a team that does not exist.
    if (roles.empty()) return reply(404);
    // The primary key of members allows one role per team and account, so the first row is the
    // only one.
    const bool owner = roles.front() == "owner";
    const std::int64_t generation =
        db.scalarInt(QStringLiteral("SELECT generation FROM teams WHERE id = ?"), {q(team)}).value_or(1);

    if (rest.empty() && method == "DELETE") {
        if (!owner) return reply(403);
        // Table names are put into the text because SQL placeholders stand for values, not names.
        // They come from this fixed list and not from the request.
        for (const char* table : {"members", "wraps", "approvals", "changes"})
            db.run(QStringLiteral("DELETE FROM %1 WHERE team_id = ?").arg(QLatin1String(table)), {q(team)});
        db.run(QStringLiteral("DELETE FROM teams WHERE id = ?"), {q(team)});
        return reply(200);
    }
    if (rest == "/invites" && method == "POST") {
        if (!owner) return reply(403);
        const json body = object(request.body);
        const std::string email = normalised(text(body, "email"));
        // Accepted invitations are counted too. The count comes before the insert, so with 30 in
        // the window the next one is refused.
        const auto today = db.scalarInt(
            QStringLiteral("SELECT count(*) FROM invites WHERE team_id = ? AND invited_at > ?"), {q(team), now() - 86400});
        if (today.value_or(0) >= invitesPerDay) return reply(429);
        // Stays NULL when the body has no "sealed"; a value that is there but is not a string is
        // still refused with 400.
        std::optional<QString> sealed;
        if (body.contains("sealed")) sealed = q(text(body, "sealed"));
        db.run(QStringLiteral("INSERT INTO invites (id, team_id, email, sealed, invited_at) VALUES (?, ?, ?, ?, ?)"),
               {q(randomHex(8)), q(team), q(email), sealed, now()});
        return reply(200);
    }
    if (rest == "/members" && method == "GET") {
        json members = json::array();
        for (const auto& [id, email, role] : db.query(
                 QStringLiteral("SELECT a.id, a.email, m.role FROM members m JOIN accounts a ON a.id = m.account_id "
                                "WHERE m.team_id = ? ORDER BY a.email"),
                 {q(team)}, [](const SQLiteDatabase::Row& row) {
                     return std::tuple(s(row.text(0)), s(row.text(1)), s(row.text(2)));
                 }))
            members.push_back({{"accountId", id}, {"email", email}, {"role", role}});
        return reply(200, members);
    }
    if (rest == "/keyless-devices" && method == "GET") {
        // Without a query the team's current generation is meant; with one, it must be exactly
        // "generation=" and digits.
        std::int64_t wanted = generation;
        static const std::regex generationQuery("^generation=([0-9]{1,18})$");
        std::smatch number;
        if (!query.empty()) {
            if (!std::regex_match(query, number, generationQuery)) return reply(400);
            // The pattern's limit of 18 digits keeps the value within 64 bits, so stoll cannot
            // throw for range.
            wanted = std::stoll(number[1]);
        }
        // Devices of current members only, so a removed member's computers never get a key.
        json devices = json::array();
        for (const auto& [id, key, accountID, email, approval] : db.query(
                 QStringLiteral("SELECT d.id, d.public_key, a.id, a.email, ap.sealed FROM devices d "
                                "JOIN members m ON m.account_id = d.account_id AND m.team_id = ?1 "
                                "JOIN accounts a ON a.id = d.account_id "
                                "LEFT JOIN approvals ap ON ap.team_id = ?1 AND ap.device_id = d.id AND "
                                "ap.generation = ?2 "
                                "WHERE NOT EXISTS (SELECT 1 FROM wraps w WHERE w.team_id = ?1 AND "
                                "w.device_id = d.id AND w.generation = ?2) ORDER BY d.id"),
                 {q(team), wanted}, [](const SQLiteDatabase::Row& row) {
                     return std::tuple(s(row.text(0)), s(row.text(1)), s(row.text(2)), s(row.text(3)),
                                       row.text(4));
                 })) {
            json device{{"deviceId", id}, {"publicKey", key}, {"generation", wanted},
                        {"accountId", accountID}, {"email", email}};
            // The left join gives NULL where no approval is stored for that generation, and the
            // field is then left out instead of sent empty.
            if (approval) device["approval"] = approval->toStdString();
            devices.push_back(device);
        }
        return reply(200, devices);
    }
    if (rest == "/keys" && method == "POST") {
        const json body = object(request.body);
        const std::string device = text(body, "deviceId");
        // Uses the same membership rule as the keyless list, so a device whose account has left
        // the team can get no new wrap.
        const auto member = db.scalarInt(
            QStringLiteral("SELECT count(*) FROM devices d JOIN members m ON m.account_id = d.account_id "
                           "WHERE d.id = ? AND m.team_id = ?"),
            {q(device), q(team)});
        if (member.value_or(0) == 0) return reply(404);
        // Posting again for the same team, device and generation replaces the earlier wrap. Once
        // stored, the device drops out of the keyless list for that generation.
        db.run(QStringLiteral("INSERT OR REPLACE INTO wraps (team_id, device_id, generation, wrapped) "
                              "VALUES (?, ?, ?, ?)"),
               {q(team), q(device), integer(body, "generation"), q(text(body, "wrapped"))});
        return reply(200);
    }
    if (rest == "/approvals" && method == "POST") {
        if (!owner) return reply(403);
        const json body = object(request.body);
        // The keyless list returns this text as "approval" for the same device and generation, as
        // long as that device has no wrap.
        db.run(QStringLiteral("INSERT OR REPLACE INTO approvals (team_id, device_id, generation, sealed) "
                              "VALUES (?, ?, ?, ?)"),
               {q(team), q(text(body, "deviceId")), integer(body, "generation"), q(text(body, "sealed"))});
        return reply(200);
    }
    if (rest == "/changes" && method == "POST") {
        const json body = object(request.body);
        // The key identifies a batch within its team, so clients must use a fresh one for each new
        // batch.
        const std::string batchKey = text(body, "batchKey");
        const auto changes = body.find("changes");
        if (changes == body.end() || !changes->is_array()) throw BadRequest();
        // A batch sent again (its reply was lost) is not stored twice: its first seqs answer.
        json seqs = json::array();
        for (std::int64_t seq : db.query(
                 QStringLiteral("SELECT seq FROM changes WHERE team_id = ? AND batch_key = ? ORDER BY seq"),
                 {q(team), q(batchKey)}, [](const SQLiteDatabase::Row& row) { return row.integer(0); }))
            seqs.push_back(seq);
        // The new body is not compared with the stored batch. An empty batch leaves no rows, so
        // its key is not remembered.
        if (!seqs.empty()) return reply(200, {{"seqs", seqs}});
        // Checks the whole batch before the transaction opens; text and integer are called only
        // for what they throw. A bad third change thus answers 400 with none of the batch stored.
        for (const json& change : *changes) {
            if (!change.is_object()) throw BadRequest();
            text(change, "sealed");
            integer(change, "generation");
        }
        // Takes the write lock at once, so another process writing to the file is met here and not
        // halfway through the batch.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            for (const json& change : *changes) {
                db.run(QStringLiteral("INSERT INTO changes (team_id, device_id, account_id, generation, sealed, at, "
                                      "batch_key) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {q(team), q(account->deviceID), q(account->accountID), integer(change, "generation"),
                        q(text(change, "sealed")), now(), q(batchKey)});
                // seq is an INTEGER PRIMARY KEY and so the rowid itself. The value belongs to this
                // connection's latest insert, so no other insert may come between.
                seqs.push_back(db.scalarInt(QStringLiteral("SELECT last_insert_rowid()")).value_or(0));
            }
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // Undoes the inserts so far, then passes the error on to handle. The same batch can
            // then be sent again, since none of its rows remain to be taken for a stored one.
            db.exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        return reply(200, {{"seqs", seqs}});
    }
    if (rest == "/changes" && method == "GET") {
        static const std::regex afterQuery("^after=([0-9]{1,18})$");
        std::smatch number;
        // Unlike the keyless list, this route has no default: a missing query answers 400, and a
        // client starting afresh sends after=0.
        if (!std::regex_match(query, number, afterQuery)) return reply(400);
        const std::int64_t after = std::stoll(number[1]);
        json list = json::array();
        // Asks for one row more than a page to learn whether others follow, without a second
        // count. With 250 changes and pages of 100, after=0 reads 101 rows, sends 100 and sets
        // more; the client goes on from the last seq it received.
        const auto rows = db.query(
            QStringLiteral("SELECT seq, device_id, generation, sealed, at, account_id FROM changes "
                           "WHERE team_id = ? AND seq > ? ORDER BY seq LIMIT ?"),
            {q(team), after, options_.pageSize + 1}, [](const SQLiteDatabase::Row& row) {
                return json{{"seq", row.integer(0)},     {"deviceId", s(row.text(1))},
                            {"generation", row.integer(2)}, {"sealed", s(row.text(3))},
                            {"at", row.integer(4)},      {"accountId", s(row.text(5))}};
            });
        // Exactly one full page left gives false, so the client makes no extra request for an
        // empty page.
        const bool more = static_cast<int>(rows.size()) > options_.pageSize;
        for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < options_.pageSize; ++i)
            list.push_back(rows[i]);
        return reply(200, {{"changes", list}, {"more", more}});
    }
    // Reached by members of the team when no branch fits the method and the rest of the path.
    return reply(404);
}

}  // namespace vantel
