// vantel-teamsim: a loopback stand-in for the team server, for tests and local trials.
//   vantel-teamsim serve --db FILE [--port N] [--page N] [--team-limit N]
//                                                          (port 0: any; the port is printed)
//   vantel-teamsim code EMAIL --db FILE                      (the last valid sign-in code)
#include "TeamSimServer.h"
#include "TeamSimService.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace {

// Returns whatever follows the first occurrence of the name. A name given as the last argument
// counts as absent, so "serve --db f --port" runs with the default port.
std::optional<QString> option(const QStringList& arguments, const QString& name) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

int usage() {
    std::cerr << "usage: vantel-teamsim serve --db FILE [--port N] [--page N] [--team-limit N]\n"
                 "       vantel-teamsim code EMAIL --db FILE\n";
    return 2;
}

// An absent option gives the fallback, while an empty result means bad input. "70000" as a port
// exceeds 65535 and so ends in the usage text.
std::optional<int> number(const std::optional<QString>& text, int fallback, int low, int high) {
    if (!text) return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) return usage();
    const auto db = option(arguments, QStringLiteral("--db"));
    if (!db) return usage();
    try {
        if (arguments.first() == QLatin1String("code") && arguments.size() >= 2) {
            // Reads the same file a running server writes to, so a code can be fetched while it
            // serves. The address must come right after "code".
            vantel::TeamSimService service(*db, {});
            const auto code = service.lastCode(arguments.at(1).toStdString());
            if (!code) {
                std::cerr << "No valid code for that address.\n";
                return 1;
            }
            std::cout << *code << std::endl;
            return 0;
        }
        if (arguments.first() != QLatin1String("serve")) return usage();
        const auto port = number(option(arguments, QStringLiteral("--port")), 0, 0, 65535);
        const auto page = number(option(arguments, QStringLiteral("--page")), 100, 1, 100000);
        const auto teamLimit = number(option(arguments, QStringLiteral("--team-limit")), 50, 1, 1000000);
        if (!port || !page || !teamLimit) return usage();
        vantel::TeamSimService::Options options;
        options.pageSize = *page;
        options.teamLimit = *teamLimit;
        vantel::TeamSimService service(*db, std::move(options));
        vantel::TeamSimServer server(service, static_cast<unsigned short>(*port));
        // With port 0 this line is how the caller learns the port; endl flushes it, so a reader on
        // a pipe gets it at once.
        std::cout << server.port() << std::endl;
        // std::_Exit may be called from a signal handler, unlike std::exit. It runs no
        // destructors; SQLite rolls back a transaction cut short when the file is next opened.
        std::signal(SIGTERM, [](int) { std::_Exit(0); });
        std::signal(SIGINT, [](int) { std::_Exit(0); });
        return app.exec();
    } catch (const std::exception& error) {
        std::cerr << "vantel-teamsim: " << error.what() << "\n";
        return 1;
    }
}
