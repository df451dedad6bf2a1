/*
 * Turns the settings file into a ServerConfig in two steps: the lines are gathered into a map of
 * names to values, then the fields are filled from that map and checked. Faults are added to the
 * caller's list instead of thrown, so one run can report several. The config is returned even
 * then, and is fit to use only if nothing was added. A setting left out keeps its field's default.
 * The order counts: the plain HTTP check needs the address that listen has set.
 */
#include "ServerConfig.h"

#include "CodeKeyFile.h"
#include "HttpServer.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vantel {

namespace {

// Carriage returns count as blanks, so a file with CRLF line ends reads the same. Text of blanks
// alone gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Leaves `into` alone when the setting is absent or bad, so the default stands. Both bounds are
// allowed values. `into`, `low` and `high` must share one type, or Number can't be deduced.
template <typename Number>
void number(const std::map<std::string, std::string>& values, const char* name, Number& into, Number low,
            Number high, std::vector<std::string>& problems) {
    const auto found = values.find(name);
    if (found == values.end()) return;
    Number value{};
    const auto& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit, so "8x" parses as 8 and only the
    // test of `end` refuses it. An empty value is an error too: "threads =" is reported, not taken
    // as the default.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        problems.push_back(std::string(name) + " must be a whole number from " + std::to_string(low) +
                           " to " + std::to_string(high) + ".");
        return;
    }
    into = value;
}

bool readable(const std::string& path) {
    std::ifstream file(path);
    return file.good();
}

}  // namespace

ServerConfig ServerConfig::read(const std::string& path, std::vector<std::string>& problems) {
    ServerConfig config;
    std::ifstream file(path);
    if (!file) {
        problems.push_back("Cannot read the configuration file " + path + ".");
        return config;
    }
    // A name found in neither this list nor the next is reported as unknown, so a new setting
    // needs an entry here as well as the code that reads it.
    static const char* const known[] = {
        "database", "listen", "certificate", "key", "socket", "smtp", "smtp_user", "smtp_password_file",
        "smtp_ca", "sender", "threads", "connections", "team_members", "team_storage_bytes", "codes_per_hour",
        "codes_per_client_hour", "code_attempts", "guesses_per_client_hour", "invites_per_day",
        // connections and proxies
        "trusted_proxies", "max_connections", "connections_per_client"};
    // Who may sign in, and what the database never holds.
    static const char* const accountSettings[] = {"sign_in_domains", "teams_per_account", "code_key_file"};
    std::map<std::string, std::string> values;
    std::string line;
    // The underscore keeps this counter from hiding the number() template called further down.
    // Blank and comment lines are counted too, so the messages match the line numbers an editor
    // shows.
    int number_ = 0;
    while (std::getline(file, line)) {
        ++number_;
        line = trimmed(line);
        // Only a "#" that starts the line makes a comment; after a value it is part of the value.
        if (line.empty() || line[0] == '#') continue;
        // The first "=" splits the line, so a value may hold more of them: "database = host=db
        // dbname=teams" gives the value "host=db dbname=teams".
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            problems.push_back("Line " + std::to_string(number_) + " is not \"name = value\".");
            continue;
        }
        const std::string name = trimmed(line.substr(0, equals));
        if (std::find(std::begin(known), std::end(known), name) == std::end(known) &&
            std::find(std::begin(accountSettings), std::end(accountSettings), name) ==
                std::end(accountSettings)) {
            problems.push_back("Line " + std::to_string(number_) + ": there is no setting \"" + name + "\".");
            continue;
        }
        // When a name appears twice, the later line wins.
        values[name] = trimmed(line.substr(equals + 1));
    }
    // Gives an empty string both for a setting left out and for one with nothing after its "=", so
    // the checks below treat the two alike.
    const auto get = [&](const char* name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    config.database = get("database");
    if (config.database.empty())
        problems.push_back("database is missing: give the PostgreSQL connection URL.");
    if (const std::string listen = get("listen"); !listen.empty()) {
        // The last colon is the one before the port, as an IPv6 address has colons of its own:
        // "[::1]:8443" splits at index 5 into "[::1]" and 8443, and the address is then stored
        // without brackets as "::1".
        const auto colon = listen.rfind(':');
        // An int can hold 70000, so the range test refuses it; cast straight to unsigned short it
        // would wrap to 4464.
        int port = 0;
        if (colon == std::string::npos ||
            std::from_chars(listen.data() + colon + 1, listen.data() + listen.size(), port).ec !=
                std::errc() ||
            port < 1 || port > 65535) {
            problems.push_back("listen must be ADDRESS:PORT, such as 0.0.0.0:8443.");
        } else {
            config.address = listen.substr(0, colon);
            if (config.address.size() > 2 && config.address.front() == '[' && config.address.back() == ']')
                config.address = config.address.substr(1, config.address.size() - 2);
            config.port = static_cast<unsigned short>(port);
        }
    }
    config.certificate = get("certificate");
    config.key = get("key");
    // True when exactly one of the two is given.
    if (config.certificate.empty() != config.key.empty())
        problems.push_back(
            "certificate and key go together: give both, or neither for plain HTTP on loopback.");
    for (const auto& [name, file] :
         {std::pair("certificate", config.certificate), std::pair("key", config.key)})
        if (!file.empty() && !readable(file))
            problems.push_back(std::string("Cannot read the ") + name + " " + file + ".");
    // Compares the address as written, with no name lookup, so "localhost" doesn't count as
    // loopback and needs a certificate. The IPv6 form matches only because its brackets are
    // already gone.
    const bool loopback =
        config.address == "127.0.0.1" || config.address == "::1" || config.address.rfind("127.", 0) == 0;
    if (config.certificate.empty() && !loopback)
        problems.push_back(
            "Plain HTTP is served only on a loopback address; give a certificate and key to listen on " +
            config.address + ".");
    config.socket = get("socket");
    if (!config.socket.empty()) {
        const std::filesystem::path socket(config.socket);
        // With an error_code, is_directory returns false on a failure instead of throwing, so a
        // folder that can't be examined ends up as a problem in the list.
        std::error_code ignored;
        // A socket's path must fit the address a Unix socket takes.
        if (!socket.is_absolute() || config.socket.size() > 100)
            problems.push_back(
                "socket must be an absolute path of at most 100 characters, such as "
                "/run/vantel-teamserver/http.sock.");
        else if (!std::filesystem::is_directory(socket.parent_path(), ignored))
            problems.push_back("The folder for socket, " + socket.parent_path().string() +
                               ", does not exist.");
    }
    config.smtp.url = get("smtp");
    // rfind from position 0 matches only at the start. An empty value fails both tests, which
    // makes smtp a required setting.
    if (config.smtp.url.rfind("smtp://", 0) != 0 && config.smtp.url.rfind("smtps://", 0) != 0)
        problems.push_back(
            "smtp must be the mail server as smtp://HOST:PORT (STARTTLS) or smtps://HOST:PORT.");
    config.smtp.user = get("smtp_user");
    if (const std::string passwordFile = get("smtp_password_file"); !passwordFile.empty()) {
        std::ifstream secret(passwordFile);
        if (!secret)
            problems.push_back("Cannot read smtp_password_file " + passwordFile + ".");
        else
            std::getline(secret, config.smtp.password);
    }
    config.smtp.caFile = get("smtp_ca");
    if (!config.smtp.caFile.empty() && !readable(config.smtp.caFile))
        problems.push_back("Cannot read smtp_ca " + config.smtp.caFile + ".");
    config.smtp.sender = get("sender");
    const auto at = config.smtp.sender.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == config.smtp.sender.size() ||
        config.smtp.sender.find_first_of(" <>\"\t") != std::string::npos)
        problems.push_back("sender must be the bare address mails come from, such as teams@example.com.");
    number(values, "threads", config.threads, 1, 256, problems);
    number(values, "connections", config.connections, 1, 256, problems);
    number(values, "team_members", config.teamMembers, 1, 1'000'000, problems);
    // The bounds are spelled as std::int64_t to match teamStorage; the upper one is
    // 1,125,899,906,842,624 bytes.
    number(values, "team_storage_bytes", config.teamStorage, std::int64_t(1), std::int64_t(1) << 50,
           problems);
    number(values, "codes_per_hour", config.codesPerHour, 1, 1000, problems);
    number(values, "codes_per_client_hour", config.codesPerClientHour, 1, 100'000, problems);
    number(values, "code_attempts", config.codeAttempts, 1, 20, problems);
    number(values, "guesses_per_client_hour", config.guessesPerClientHour, 1, 100'000, problems);
    number(values, "invites_per_day", config.invitesPerDay, 1, 100'000, problems);

    // Who may sign in, and what the database never holds.
    std::stringstream domains(get("sign_in_domains"));
    // Without the setting the stream is empty and the loop never runs. A comma at the very end is
    // harmless, but an empty entry between two commas is reported. The first bad entry ends the
    // loop, so the message appears once.
    for (std::string domain; std::getline(domains, domain, ',');) {
        domain = trimmed(domain);
        // tolower is undefined for negative values, which a plain char may hold, hence the cast to
        // unsigned char.
        for (char& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (domain.empty() || domain.size() > 253 || domain.find_first_of("@ \t<>\"") != std::string::npos ||
            domain.find('.') == std::string::npos) {
            problems.push_back(
                "sign_in_domains must be mail domains separated by commas, such as "
                "example.com, example.org.");
            break;
        }
        config.signInDomains.push_back(domain);
    }
    number(values, "teams_per_account", config.teamsPerAccount, 1, 100'000, problems);
    if (const std::string file = get("code_key_file"); !file.empty()) config.codeKeyFile = file;
    // Checks the path that will be used, whether it was set in the file or is the default.
    if (const std::string problem = CodeKeyFile::problem(config.codeKeyFile); !problem.empty())
        problems.push_back(problem);
    if (const std::string proxies = get("trusted_proxies"); !proxies.empty()) {
        std::stringstream list(proxies);
        std::string entry;
        while (std::getline(list, entry, ',')) {
            entry = trimmed(entry);
            // Empty entries are skipped here, and a bad one doesn't end the loop, so each bad
            // entry gets a message that quotes it.
            if (entry.empty()) continue;
            if (!HttpServer::validProxy(entry))
                problems.push_back(
                    "trusted_proxies must list addresses, networks such as 10.0.0.0/8, or unix for "
                    "the socket; \"" +
                    entry + "\" is none of them.");
            else
                config.trustedProxies.push_back(entry);
        }
    }
    number(values, "max_connections", config.maxConnections, 16, 1'000'000, problems);
    number(values, "connections_per_client", config.connectionsPerClient, 1, 1'000'000, problems);
    return config;
}

}  // namespace vantel
