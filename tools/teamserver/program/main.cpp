// vantel-teamserver: the team server a team or company runs for itself, on PostgreSQL.
//   vantel-teamserver --config FILE                 serve (the port is printed once listening)
//   vantel-teamserver --config FILE --check-config  check the file, the database, the mail server,
//                                                   the certificate and the listen address
#include "CodeKeyFile.h"
#include "MailQueue.h"
#include "PostgresTeamDatabase.h"
#include "ServerConfig.h"
#include "SmtpMailer.h"
#include "TeamSimServer.h"
#include "TeamSimService.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

std::mutex logMutex;

void say(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::cerr << "vantel-teamserver: " << line << std::endl;
}

int usage() {
    std::cerr << "usage: vantel-teamserver --config FILE [--check-config]\n";
    return 2;
}

volatile std::sig_atomic_t stopping = 0;

}  // namespace

int main(int argc, char** argv) {
    std::string configPath;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            configPath = argv[++i];
        else if (std::strcmp(argv[i], "--check-config") == 0)
            check = true;
        else
            return usage();
    }
    if (configPath.empty()) return usage();
    std::vector<std::string> problems;
    const vantel::ServerConfig config = vantel::ServerConfig::read(configPath, problems);
    for (const std::string& problem : problems) std::cerr << configPath << ": " << problem << "\n";
    if (!problems.empty()) return 1;

    try {
        // Migrations run once here, whichever process starts first; the others wait for it.
        // A check changes nothing: it says what starting would do.
        {
            vantel::PostgresTeamDatabase database(config.database);
            if (!check) {
                database.migrate();
            } else {
                const int stored = database.storedVersion();
                const int latest = vantel::PostgresTeamDatabase::schemaVersion();
                if (stored > latest)
                    throw std::runtime_error("the database is from a newer vantel-teamserver");
                std::cout << "The database is reachable; its schema is at version " << stored
                          << (stored < latest
                                  ? ", and starting brings it to version " + std::to_string(latest)
                                  : std::string(", the latest"))
                          << ".\n";
            }
        }
        vantel::TeamSimService::Options options;
        options.teamLimit = config.teamMembers;
        options.teamStorageLimit = config.teamStorage;
        options.codesPerHour = config.codesPerHour;
        options.codesPerPeerHour = config.codesPerClientHour;
        options.codeAttempts = config.codeAttempts;
        options.guessesPerPeerHour = config.guessesPerClientHour;
        options.invitesPerDay = config.invitesPerDay;
        options.connections = config.connections;
        options.log = &say;
        // Who may sign in, and what the database never holds.
        options.signInDomains = config.signInDomains;
        options.teamsPerAccount = config.teamsPerAccount;
        if (!check) options.codeKey = vantel::CodeKeyFile::loadOrCreate(config.codeKeyFile);
        if (check) {
            // The whole greeting, TLS and login, as a mail would have them; no mail is sent.
            try {
                vantel::SmtpMailer(config.smtp).check(std::chrono::seconds(15));
            } catch (const vantel::TeamSimService::MailFailure& error) {
                say("cannot use the mail server " + config.smtp.url + ": " + error.what());
                return 1;
            }
            std::cout << "The mail server answered" << (config.smtp.user.empty() ? "" : " and took the login")
                      << ".\n";
        }
        // Mail goes out on threads of its own; stopping lets the mails under way finish first.
        vantel::MailQueue::Options mailing;
        mailing.log = &say;
        const auto mailQueue = std::make_shared<vantel::MailQueue>(vantel::SmtpMailer(config.smtp), mailing);
        options.mail = [mailQueue](const vantel::TeamSimService::Mail& mail,
                                   std::function<void(std::optional<std::string>)> done) {
            mailQueue->post(mail, std::move(done));
        };
        const std::string url = config.database;
        vantel::TeamSimService service([url] { return std::make_unique<vantel::PostgresTeamDatabase>(url); },
                                       std::move(options));
        const struct MailStop {
            std::shared_ptr<vantel::MailQueue> queue;
            ~MailStop() { queue->stop(); }
        } mailStop{mailQueue};
        vantel::TeamSimServer::Options listen;
        listen.address = config.address;
        listen.port = config.port;
        listen.certificateFile = config.certificate;
        listen.keyFile = config.key;
        if (!check) listen.unixSocket = config.socket;
        listen.threads = config.threads;
        listen.trustedProxies = config.trustedProxies;
        listen.maxConnections = config.maxConnections;
        listen.connectionsPerClient = config.connectionsPerClient;
        listen.log = &say;
        if (check) {
            // Loads the certificate and key and takes the address and port as serving would.
            vantel::TeamSimServer trial(service, listen);
            std::cout << "The configuration is good.\n";
            return 0;
        }
        vantel::TeamSimServer server(service, listen);
        std::signal(SIGTERM, [](int) { stopping = 1; });
        std::signal(SIGINT, [](int) { stopping = 1; });
        std::signal(SIGPIPE, SIG_IGN);
        say("serving on " + config.address + ":" + std::to_string(server.port()) +
            (config.certificate.empty() ? " (plain HTTP)" : " (HTTPS)"));
        if (!config.socket.empty()) say("serving on " + config.socket + " (plain HTTP)");
        std::cout << server.port() << std::endl;
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        say("stopping");
        return 0;
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
}
