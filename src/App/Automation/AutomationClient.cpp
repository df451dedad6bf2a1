/*
 * Turns a command line such as "vantel tag NAME" into one blocking D-Bus request to the running
 * copy, and the answer into text and an exit status. The arguments are parsed into a method name
 * and its values, the service name is checked for an owner, and for verbs that open a window the
 * application is started if need be and handed the activation token. Only then is the request
 * sent, and output is written once the outcome is complete.
 */
#include "App/Automation/AutomationClient.h"

#include "App/Automation/AutomationService.h"
#include "App/Shell/ActivationToken.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace vantel {

namespace {

// The shortcut commands' verbs, which a user binds in the desktop's own keyboard settings
// where Vantel can't have global hot keys; each starts Vantel when it isn't running.
const std::pair<const char*, const char*> commandVerbs[] = {{"open-home", "home"},
                                                            {"search", "search"},
                                                            {"open-note", "note"},
                                                            {"backup", "backup"},
                                                            {"quick-note", "capture"}};

// The verbs accepted as the second argument: eight listed here and the five shortcut verbs, 13 in
// all. A verb added here also needs a branch in callOf, or it is recognised and then answered with
// the usage and status 2.
const QStringList verbs = [] {
    QStringList all{QStringLiteral("add-note"),       QStringLiteral("remind"),  QStringLiteral("open-today"),
                    QStringLiteral("add-to-tracker"), QStringLiteral("tag"),     QStringLiteral("deadlines"),
                    QStringLiteral("add-selection"),  QStringLiteral("save-job")};
    for (const auto& [verb, command] : commandVerbs) all << QString::fromLatin1(verb);
    return all;
}();

// A missing bus interface or a failed query counts as no owner, since an invalid reply's value is
// false.
bool hasOwner(QDBusConnection& bus) {
    QDBusConnectionInterface* interface = bus.interface();
    return interface && interface->isServiceRegistered(AutomationService::serviceName).value();
}

// The calls that open a window: a verb for one starts Vantel when it isn't running.
bool startsApplication(const QString& method) {
    // Judged by method, not verb, so one comparison covers all five shortcut verbs.
    return method == QStringLiteral("OpenToday") || method == QStringLiteral("RunCommand");
}

void write(FILE* stream, const QString& text) {
    if (text.isEmpty()) return;
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

}  // namespace

bool AutomationClient::isVerb(const QStringList& arguments) {
    return arguments.size() >= 2 && verbs.contains(arguments[1]);
}

// Matches the verb together with its argument count; whatever fits no branch ends as nullopt,
// which run answers with the usage. Unquoted text is such a case: "add-note buy milk" has a count
// of 2, not 1.
std::optional<AutomationClient::Call> AutomationClient::callOf(const QStringList& arguments) {
    if (!isVerb(arguments)) return std::nullopt;
    const QString verb = arguments[1];
    const QStringList rest = arguments.mid(2);
    const auto count = rest.size();
    if (verb == QStringLiteral("add-note") && count == 1) return Call{QStringLiteral("AddNote"), {rest[0]}};
    if (verb == QStringLiteral("remind") && count <= 1) {
        // Maps the command-line spelling to the one AddReminder compares against, so "in-3-days"
        // is sent as "inThreeDays"; the two must change together.
        static const QMap<QString, QString> days{{QStringLiteral("tomorrow"), QStringLiteral("tomorrow")},
                                                 {QStringLiteral("in-3-days"), QStringLiteral("inThreeDays")},
                                                 {QStringLiteral("next-week"), QStringLiteral("nextWeek")}};
        if (count == 0) return Call{QStringLiteral("AddReminder"), {QString()}};
        if (days.contains(rest[0])) return Call{QStringLiteral("AddReminder"), {days.value(rest[0])}};
        return std::nullopt;
    }
    if (verb == QStringLiteral("open-today") && count == 0) return Call{QStringLiteral("OpenToday"), {}};
    // The D-Bus method takes three strings, so a missing company is still sent, as an empty one
    // that the service turns into none.
    if (verb == QStringLiteral("add-to-tracker") && (count == 2 || count == 3))
        return Call{QStringLiteral("AddToTracker"), {rest[0], rest[1], count == 3 ? rest[2] : QString()}};
    if (verb == QStringLiteral("tag") && count == 1)
        return Call{QStringLiteral("TagSelectedEmail"), {rest[0]}};
    if (verb == QStringLiteral("deadlines") && count == 0) return Call{QStringLiteral("TodaysDeadlines"), {}};
    if (verb == QStringLiteral("add-selection") && count == 0)
        return Call{QStringLiteral("AddSelectionToNote"), {}};
    if (verb == QStringLiteral("save-job") && count == 0) return Call{QStringLiteral("SaveJob"), {}};
    for (const auto& [name, command] : commandVerbs)
        if (verb == QLatin1String(name) && count == 0)
            return Call{QStringLiteral("RunCommand"), {QString::fromLatin1(command)}};
    return std::nullopt;
}

QString AutomationClient::usage() {
    return QStringLiteral(
        "Usage: vantel add-note TEXT\n"
        "       vantel remind [tomorrow|in-3-days|next-week]\n"
        "       vantel open-today\n"
        "       vantel add-to-tracker TRACKER ITEM [COMPANY]\n"
        "       vantel tag NAME\n"
        "       vantel deadlines\n"
        "       vantel add-selection\n"
        "       vantel save-job\n"
        "       vantel open-home | search | open-note | quick-note | backup\n");
}

AutomationClient::Outcome AutomationClient::run(const QStringList& arguments, QDBusConnection bus,
                                                const std::function<bool()>& startApplication,
                                                std::chrono::milliseconds waitForStart) {
    // Parsed before the bus is touched, so a wrong verb line gets status 2 even with no session
    // bus.
    const std::optional<Call> call = callOf(arguments);
    if (!call) return {2, {}, usage()};
    const QString notRunning = QStringLiteral("Vantel isn't running.\n");
    if (!bus.isConnected()) return {1, {}, notRunning};
    if (!hasOwner(bus)) {
        // The tests run in order, so a start is attempted only for a verb that opens a window; a
        // failed start reads the same as not running.
        if (!startsApplication(call->method) || !startApplication || !startApplication())
            return {1, {}, notRunning};
        QElapsedTimer waited;
        waited.start();
        // Waits for the name, not the process, because the request is addressed to the name. With
        // the default wait of 30 seconds, the loop gives up once more than 30000 ms have passed.
        while (!hasOwner(bus)) {
            if (waited.elapsed() > waitForStart.count())
                return {1, {}, QStringLiteral("Vantel didn't start.\n")};
            QThread::msleep(100);
        }
    }
    // What opens a window hands on the activation token this command was started with, so
    // the window may come to the front on Wayland.
    if (startsApplication(call->method))
        if (const std::optional<QString> token = ActivationToken::ofLaunch()) {
            QDBusMessage handing = QDBusMessage::createMethodCall(
                AutomationService::serviceName, AutomationService::objectPath,
                AutomationService::interfaceName, QStringLiteral("SetActivationToken"));
            handing.setArguments({*token});
            // Blocks so that the token is handled before the request that opens the window. The
            // reply is not looked at: a refused token doesn't stop the request.
            bus.call(handing, QDBus::Block, static_cast<int>(std::chrono::milliseconds(timeout).count()));
        }
    QDBusMessage request =
        QDBusMessage::createMethodCall(AutomationService::serviceName, AutomationService::objectPath,
                                       AutomationService::interfaceName, call->method);
    request.setArguments(call->arguments);
    const QDBusMessage reply =
        bus.call(request, QDBus::Block, static_cast<int>(std::chrono::milliseconds(timeout).count()));
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The owner can leave between the check above and this call; these two errors then give
        // the same sentence as finding no owner.
        if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return {1, {}, notRunning};
        return {1, {}, reply.errorMessage() + u'\n'};
    }
    Outcome outcome;
    // Only this method returns something to print; the others keep the default outcome, status 0
    // and no text. The empty check guards constFirst, which needs an element.
    if (call->method == QStringLiteral("TodaysDeadlines"))
        outcome.out = deadlinesText(
            reply.arguments().isEmpty() ? QStringList() : reply.arguments().constFirst().toStringList());
    return outcome;
}

QString AutomationClient::deadlinesText(const QStringList& lines) {
    // Said, not left blank: an empty answer reads as a command that did nothing.
    if (lines.isEmpty()) return QStringLiteral("No deadlines today.\n");
    QString text;
    for (const QString& line : lines) text += line + u'\n';
    return text;
}

int AutomationClient::main(int argc, char** argv, const QStringList& arguments) {
    QCoreApplication application(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    // The started copy keeps none of this command's streams, so a pipe reading them ends
    // when the command does.
    const auto start = [program] {
        // No arguments are set, so the started copy is an ordinary launch and not another verb
        // line.
        QProcess process;
        process.setProgram(program);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        return process.startDetached();
    };
    const Outcome outcome = run(arguments, QDBusConnection::sessionBus(), start);
    write(stdout, outcome.out);
    write(stderr, outcome.err);
    std::fflush(stdout);
    return outcome.status;
}

}  // namespace vantel
