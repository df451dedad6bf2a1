#include "MailSimCommandLine.h"

#include "Mail/DecimalInteger.h"
#include "Mail/MailSimConnection.h"
#include "MailSimModel.h"
#include "MailSimServer.h"

#include <QCoreApplication>

#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace vantel {

namespace {

using nlohmann::json;

const QByteArray usage =
    "usage: vantel-mailsim serve FIXTURE.json | select ROWID... | clear | running on|off |\n"
    "       permission allowed|refused|undetermined | delay MS | error CODE NUMBER | reset |\n"
    "       grow-during-listing on|off | deliver ACCOUNT MAILBOX SUBJECT SENDER [SECONDS] |\n"
    "       delete ROWID | state | quit\n";

MailSimCommandLine::Output refuse(const QByteArray& sentence) {
    return {2, {}, "vantel-mailsim: " + sentence + "\n" + usage};
}

// The order of the tests matters: an error in the reply wins over the rest, then a state request
// prints the whole reply whatever it holds, and only then is a row id looked for. A reply with
// none of these succeeds silently.
MailSimCommandLine::Output send(const json& request) {
    try {
        const json reply = MailSimConnection().exchange(request, std::chrono::seconds(2));
        if (reply.contains("error"))
            return {
                1,
                {},
                "vantel-mailsim: " + QByteArray::fromStdString(reply.value("error", std::string())) + "\n"};
        if (request.value("op", std::string()) == "state")
            return {0, QByteArray::fromStdString(reply.dump(2)) + "\n", {}};
        if (reply.contains("rowID"))
            return {0, QByteArray::number(reply.at("rowID").get<qint64>()) + "\n", {}};
        return {0, {}, {}};
    } catch (const MailSimConnection::Failure&) {
        return {1,
                {},
                "vantel-mailsim: no stand-in answers; start one with: vantel-mailsim serve FIXTURE.json\n"};
    }
}

// A list of pairs that each start with a string becomes a JSON object, here {"op": "control",
// "command": ...}; callers add the command's own fields to it.
json control(const char* command) {
    return {{"op", "control"}, {"command", command}};
}

}  // namespace

// The first argument is the program's name, so the command is the second. A branch is taken only
// when the number of arguments fits too; whatever matches none falls through to the refusal at the
// end.
MailSimCommandLine::Output MailSimCommandLine::run(const QStringList& arguments) {
    if (arguments.size() < 2) return refuse("a command is needed");
    const QString command = arguments[1];
    const QStringList rest = arguments.mid(2);
    if (command == QStringLiteral("select")) {
        if (rest.isEmpty()) return refuse("select needs at least one row id");
        json ids = json::array();
        // One bad id refuses the whole selection before anything is sent: "select 12 x 15" stops
        // at x, while "select 12 15" sends rowIDs [12, 15].
        for (const QString& id : rest) {
            const auto number = parseDecimalInteger(id);
            if (!number) return refuse("a row id is a whole number: " + id.toUtf8());
            ids.push_back(*number);
        }
        json request = control("select");
        request["rowIDs"] = ids;
        return send(request);
    }
    if (rest.isEmpty()) {
        if (command == QStringLiteral("clear")) return send(control("clear"));
        if (command == QStringLiteral("reset")) return send(control("reset"));
        if (command == QStringLiteral("quit")) return send(control("quit"));
        if (command == QStringLiteral("state")) return send({{"op", "state"}});
    }
    if (rest.size() == 1) {
        const QString value = rest[0];
        if (command == QStringLiteral("running") &&
            (value == QStringLiteral("on") || value == QStringLiteral("off"))) {
            json request = control("running");
            request["on"] = value == QStringLiteral("on");
            return send(request);
        }
        if (command == QStringLiteral("permission")) {
            json request = control("permission");
            request["state"] = value.toStdString();
            return send(request);
        }
        if (command == QStringLiteral("delay")) {
            const auto ms = parseDecimalInteger(value);
            if (!ms) return refuse("delay needs a number of milliseconds");
            json request = control("delay");
            request["ms"] = *ms;
            return send(request);
        }
    }
    if (command == QStringLiteral("grow-during-listing") && rest.size() == 1 &&
        (rest[0] == QStringLiteral("on") || rest[0] == QStringLiteral("off"))) {
        json request = control("growDuringListing");
        request["on"] = rest[0] == QStringLiteral("on");
        return send(request);
    }
    if (command == QStringLiteral("deliver") && (rest.size() == 4 || rest.size() == 5)) {
        json request = control("deliver");
        request["accountID"] = rest[0].toStdString();
        request["mailbox"] = rest[1].toStdString();
        request["subject"] = rest[2].toStdString();
        request["sender"] = rest[3].toStdString();
        if (rest.size() == 5) {
            const auto seconds = parseDecimalInteger(rest[4]);
            if (!seconds) return refuse("a date is whole seconds since 1970");
            request["date"] = *seconds;
        }
        return send(request);
    }
    if (command == QStringLiteral("delete") && rest.size() == 1) {
        const auto row = parseDecimalInteger(rest[0]);
        if (!row) return refuse("a row id is a whole number: " + rest[0].toUtf8());
        json request = control("delete");
        request["rowID"] = *row;
        return send(request);
    }
    if (command == QStringLiteral("error") && rest.size() == 2) {
        const auto number = parseDecimalInteger(rest[1]);
        // Only the length of the code is checked here: "error subj 0" is sent, "error sub 5" is
        // refused because the code has 3 characters.
        if (rest[0].size() != 4 || !number)
            return refuse("error needs a four-letter code and an error number");
        json request = control("error");
        request["code"] = rest[0].toStdString();
        request["number"] = *number;
        return send(request);
    }
    // Known commands with the wrong arguments end here too, such as "clear now" or "running
    // maybe".
    return refuse("unknown command or wrong arguments: " + command.toUtf8());
}

// The application object comes first because the event loop and the queued quit below depend on
// it. The model is declared before the server that is given it, so it is destroyed after it. A
// standard exception while loading or starting to listen ends in a message and status 1.
int MailSimCommandLine::serve(int argc, char** argv, const QString& fixturePath) {
    QCoreApplication app(argc, argv);
    try {
        MailSimFixture fixture = MailSimFixture::load(fixturePath);
        // Printed before the fixture is moved into the model, after which its notices can no
        // longer be relied on.
        for (const QString& notice : fixture.notices)
            std::fprintf(stderr, "vantel-mailsim: %s\n", notice.toLocal8Bit().constData());
        MailSimModel model(std::move(fixture), static_cast<qint32>(::getpid()));
        MailSimServer server(model);
        // Queued, so the quit runs from the event loop after the code that emitted the signal has
        // returned, not in the middle of it.
        QObject::connect(&server, &MailSimServer::quitRequested, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        server.listen();
        std::fputs("vantel-mailsim ready\n", stdout);
        // Output to a pipe is buffered, so without the flush a script waiting for the ready line
        // would not see it while the loop runs. The line is written only after listen has
        // returned.
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vantel-mailsim: %s\n", error.what());
        return 1;
    }
}

// Ignoring SIGPIPE makes a write to a closed connection or pipe fail with an error instead of
// killing the process. Only serve takes over the process until it quits; the other forms hand back
// their output, written here by length, and their status.
int MailSimCommandLine::main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.size() >= 2 && arguments[1] == QStringLiteral("serve")) {
        // Exactly three: the program's name, "serve" and the fixture's path.
        if (arguments.size() != 3) {
            std::fputs(usage.constData(), stderr);
            return 2;
        }
        return serve(argc, argv, arguments[2]);
    }
    const Output output = run(arguments);
    std::fwrite(output.standardOutput.constData(), 1, static_cast<size_t>(output.standardOutput.size()),
                stdout);
    std::fwrite(output.standardError.constData(), 1, static_cast<size_t>(output.standardError.size()),
                stderr);
    return output.status;
}

}  // namespace vantel
