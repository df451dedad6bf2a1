// vantel-teamserver's one configuration file: "name = value" lines, "#" comments.
#pragma once

#include "SmtpMailer.h"

#include <string>
#include <vector>

namespace vantel {

struct ServerConfig {
    std::string database;  // a libpq connection URL or "key=value" string
    std::string address = "127.0.0.1";
    unsigned short port = 8443;
    std::string certificate;  // PEM chain; with `key`, HTTPS; without both, plain HTTP on loopback only
    std::string key;
    std::string socket;  // also served, plain HTTP, for a reverse proxy on this computer
    SmtpSettings smtp;
    int threads = 8;
    int connections = 8;
    int teamMembers = 50;
    std::int64_t teamStorage = 1'073'741'824;
    int codesPerHour = 5;
    int codesPerClientHour = 30;
    int codeAttempts = 5;
    int guessesPerClientHour = 100;
    int invitesPerDay = 30;

    // Who may sign in, and what the database never holds.
    std::vector<std::string> signInDomains;  // empty: any address that receives mail
    int teamsPerAccount = 20;
    std::string codeKeyFile = "/etc/vantel-teamserver/code-key";  // the key sign-in codes are hashed under
    // Connections, and the proxies whose X-Forwarded-For names the client.
    std::vector<std::string> trustedProxies;
    int maxConnections = 4096;
    int connectionsPerClient = 256;

    // The file read, or what is wrong with it, a sentence each (never a secret's value).
    static ServerConfig read(const std::string& path, std::vector<std::string>& problems);
};

}  // namespace vantel
