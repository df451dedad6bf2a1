// The team server stand-in's routes, apart from any socket: one request in, one reply
// out, over its SQLite file. Tests drive it directly; TeamSimServer puts it on loopback.
// It keeps only what this computer's client needs to see a real server's replies.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vantel {

class SQLiteDatabase;

class TeamSimService {
public:
    struct Request {
        std::string method;
        std::string target;         // path and query, as sent
        std::string authorization;  // the "Authorization" header, or empty
        std::string body;
        std::string version;  // the "Vantel-Version" header, or empty
    };

    struct Reply {
        int status = 200;
        std::string body;
    };

    struct Options {
        int pageSize = 100;
        int teamLimit = 50;                 // members a team may hold; accepting past it answers 413
        std::function<std::int64_t()> now;  // seconds since 1970; the system clock when empty
        // A compromised server, for tests: asked first about every request, one at a time;
        // a reply it gives is sent instead of the route's. It may change the database
        // through a connection of its own meanwhile.
        std::function<std::optional<Reply>(const Request&)> hostile;
    };

    // Opens (creating) the database file; throws SQLiteError.
    TeamSimService(const QString& databasePath, Options options);
    ~TeamSimService();

    // Safe from several connection threads at once.
    Reply handle(const Request& request);

    // The last sign-in code made for an address, while it is valid.
    std::optional<std::string> lastCode(const std::string& email);

private:
    struct Account {
        std::string accountID;
        std::string deviceID;
    };
    Reply route(const Request& request);
    Reply teamRoute(const Request& request, const Account& account, const std::string& path,
                    const std::string& query);
    std::optional<Account> signedIn(const Request& request);
    // Takes an account out of a team: its records there go, a rotation falls due, and
    // a team left empty is deleted.
    void leave(const std::string& team, const std::string& accountID);
    void deleteTeam(const std::string& team);
    void record(const std::string& team, const char* kind, const std::optional<std::string>& actor,
                const std::optional<std::string>& target = {}, const std::optional<std::string>& detail = {});
    template <typename Work>
    auto atomically(Work work);
    std::int64_t now() const;

    Options options_;
    std::unique_ptr<SQLiteDatabase> database_;
    std::mutex mutex_;
};

}  // namespace vantel
