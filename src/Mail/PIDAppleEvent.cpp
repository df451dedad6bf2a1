/*
 * Asks a mail client's process about its selected message and builds the line or error that the
 * helper prints. helperMain() supplies the real environment, run() picks the ping or the selection
 * form, and both find the process before opening a Session. The Session sets one deadline for its
 * events, so a slow early reply leaves less time for later ones. A failure to get the selection
 * ends the run, whereas a failure in a message field becomes an error value in the line.
 */
#include "Mail/PIDAppleEvent.h"

#include "Mail/DecimalInteger.h"
#include "Mail/MailProvider.h"
#include "Mail/StandInMailAutomation.h"

#include <QTextBoundaryFinder>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <thread>

namespace vantel {

namespace {

constexpr int noSuchObject = -1728;
// Used when a reply arrives but cannot be read as the text, date or integer that was asked for.
constexpr int noTextOrDateForm = -1700;
constexpr int eventTimedOut = -1712;
constexpr int processNotFound = -600;
constexpr char unitSeparatorByte = 31;
constexpr char recordSeparatorByte = 30;

// The first letter tells a value from an error: a subject "Hi" becomes "VHi", and
// errorField(-1728) gives "E-1728".
QByteArray valueField(const QString& value) {
    return "V" + MailProvider::escapeField(value).toUtf8();
}
QByteArray errorField(int code) {
    return "E" + QByteArray::number(code);
}

// Counts characters as a reader sees them, so an "e" with a combining accent counts once. The
// finder returns -1 past the end, which stops the loop and gives 0 for empty text.
qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    // A write may take only part of the bytes, so the rest is offered again. An error other than
    // an interrupted call ends the output silently and leaves the exit status as it was.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

// Runs one field's events; a failure costs only this field.
template <typename Read>
QByteArray formField(Read read) {
    // Once the budget is spent, send() throws before sending, so each remaining field quickly
    // becomes "E-1712" and the line still gets all its fields. A failure without a number becomes
    // "E-1".
    try {
        return read();
    } catch (const AutomationFailure& failure) {
        return errorField(failure.code());
    } catch (...) {
        return errorField(-1);
    }
}

}  // namespace

const QString PIDAppleEvent::mailBundleID = QStringLiteral("com.apple.mail");

QByteArray PIDAppleEvent::readStandardInput() {
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        // A read error ends the input like its normal end, and the bytes read so far are returned.
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return bytes;
    }
}

// The deadline is fixed here, not at the first event. The automation and the clock are held by
// reference and must outlive the session.
PIDAppleEvent::Session::Session(MailAutomation& automation, qint32 target, const Clock& clock)
    : automation_(automation), target_(target), clock_(clock), deadline_(clock.monotonicNow() + budget) {}

EventDescriptor PIDAppleEvent::Session::send(const AppleEvent& event) {
    // Rounds down to whole milliseconds, so less than one millisecond counts as no time left.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_.monotonicNow());
    if (left <= std::chrono::milliseconds(0)) throw Failure(eventTimedOut);
    // With 3000 ms of the budget used, this event may wait 500 ms, not the full 2000.
    const AutomationReply reply = automation_.send(target_, event, std::min(left, perCallTimeout));
    // The error entry is looked at before the result, so a reply that carries both counts as
    // failed.
    if (const auto error = reply.find(QStringLiteral("errn")); error != reply.end())
        throw Failure(error->second.int32Value().value_or(-1));
    const auto direct = reply.find(QStringLiteral("----"));
    return direct == reply.end() ? EventDescriptor() : direct->second;
}

long long PIDAppleEvent::Session::count(const QString& elementClass, const EventDescriptor& container) {
    const EventDescriptor reply = send({QStringLiteral("core"),
                                        QStringLiteral("cnte"),
                                        {{QStringLiteral("----"), container},
                                         {QStringLiteral("kocl"), EventDescriptor::typeCode(elementClass)}}});
    const auto value = reply.int32Value();
    // A count that is not an integer must fail; taken as 0 it would look like a real answer.
    if (!value) throw Failure(noTextOrDateForm);
    return *value;
}

EventDescriptor PIDAppleEvent::Session::get(const QStringList& path, const EventDescriptor& root) {
    // Built from the last code inward out: for ("pnam", "mbxp") the mailbox of root is made first
    // and then the name of that mailbox. The whole chain goes out as one event. An empty path asks
    // for root itself.
    EventDescriptor specifier = root;
    for (auto code = path.crbegin(); code != path.crend(); ++code)
        specifier = propertySpecifier(*code, specifier);
    return send({QStringLiteral("core"), QStringLiteral("getd"), {{QStringLiteral("----"), specifier}}});
}

// With the default null container the property belongs to the application itself, which is how the
// selection and the ping's name are asked for.
EventDescriptor PIDAppleEvent::propertySpecifier(const QString& code, const EventDescriptor& container) {
    return EventDescriptor::objectSpecifier(QStringLiteral("prop"), container, QStringLiteral("prop"),
                                            EventDescriptor::typeCode(code));
}

std::optional<QByteArray> PIDAppleEvent::encode(long long selectionCount) {
    // No selection gives "N0" and three messages give "N3". Nothing tells the caller to go on and
    // read the one message.
    if (selectionCount == 1) return std::nullopt;
    return "N" + QByteArray::number(selectionCount);
}

PIDAppleEvent::Result PIDAppleEvent::fail(int code) {
    // The number stands in parentheses at the end, the form from which
    // ProcessScriptRunner::errorCode() can read it back.
    return {1, {}, "tobrenz-helper error (" + QByteArray::number(code) + ")\n", code};
}

PIDAppleEvent::Result PIDAppleEvent::runMailHelper(const QString& payload, const QString& bundleID,
                                                   const Environment& environment) {
    // Matches a whole word after all white space is reduced to single spaces, so "contents" does
    // not ask for the content.
    const bool wantsContent =
        payload.simplified().split(u' ', Qt::SkipEmptyParts).contains(QStringLiteral("content"));
    const auto pid = environment.automation.runningPID(bundleID);
    if (!pid) return fail(processNotFound);
    Session session(environment.automation, *pid, environment.clock);

    EventDescriptor selection;
    try {
        selection = session.get({QStringLiteral("slct")}, {});
    } catch (const Failure& failure) {
        return fail(failure.code());
    } catch (...) {
        return fail(-1);
    }
    const qsizetype selected = selection.numberOfItems();
    if (auto line = encode(selected)) return {0, *line + "\n", {}, std::nullopt};
    const EventDescriptor message = selection.item(0);
    // The list claimed one item but holds nothing usable, so there is no message to ask about.
    if (message.isNull()) return fail(noSuchObject);

    auto text = [&](const QStringList& path) {
        return formField([&] {
            const auto value = session.get(path, message).stringValue();
            return value ? valueField(*value) : errorField(noTextOrDateForm);
        });
    };
    auto date = [&](const QString& code) {
        return formField([&] {
            const auto seconds = session.get({code}, message).dateValue();
            if (!seconds) return errorField(noTextOrDateForm);
            // Drops the fraction towards zero, since the field carries whole seconds.
            return "V" + QByteArray::number(static_cast<long long>(std::trunc(*seconds)));
        });
    };

    // The events go out in this order: recipients, row id, content, then the headers.
    const QByteArray recipients = formField([&] {
        // Two "to" and one "cc" recipient give "V3". If either count fails the whole field is an
        // error, never a partial sum.
        const long long to = session.count(QStringLiteral("trcp"), message);
        return "V" + QByteArray::number(to + session.count(QStringLiteral("crcp"), message));
    });
    const QByteArray rowID = formField([&] {
        const auto id = session.get({QStringLiteral("ID  ")}, message).int32Value();
        return id ? "V" + QByteArray::number(*id) : errorField(noTextOrDateForm);
    });
    // "S" marks content that was not asked for. No event is sent, but the field keeps its place in
    // the line.
    QByteArray content = "S";
    if (wantsContent)
        content = formField([&] {
            // A reply without text counts as an empty body and gives "V0". The line carries the
            // length, not the body.
            const QString body =
                session.get({QStringLiteral("ctnt")}, message).stringValue().value_or(QString());
            return "V" + QByteArray::number(graphemeCount(body));
        });
    // A braced list is evaluated from left to right, so these events go out in the order written.
    // That order is also the field order of the line, so moving an entry changes both.
    const QList<QByteArray> fields{
        text({QStringLiteral("meid")}),
        text({QStringLiteral("subj")}),
        text({QStringLiteral("sndr")}),
        date(QStringLiteral("rdrc")),
        date(QStringLiteral("drcv")),
        text({QStringLiteral("pnam"), QStringLiteral("mbxp")}),
        text({QStringLiteral("ID  "), QStringLiteral("mact"), QStringLiteral("mbxp")}),
        text({QStringLiteral("pnam"), QStringLiteral("mact"), QStringLiteral("mbxp")}),
        recipients,
        rowID,
        content};
    QByteArray line = "M1";
    line += recordSeparatorByte;
    line += fields.join(unitSeparatorByte);
    return {0, line + "\n", {}, std::nullopt};
}

PIDAppleEvent::Result PIDAppleEvent::runPing(const QString& bundleID, long long delayMs,
                                             const Environment& environment) {
    // The process is found before the delay and the event goes to that same pid afterwards. The
    // session is opened after the delay, so the wait does not use up its budget.
    const auto pid = environment.automation.runningPID(bundleID);
    if (!pid) return fail(processNotFound);
    if (delayMs > 0) environment.sleep(std::chrono::milliseconds(delayMs));
    Session session(environment.automation, *pid, environment.clock);
    try {
        const auto name = session.get({QStringLiteral("pnam")}, {}).stringValue();
        return {0, (name ? name->toUtf8() : QByteArray("?")) + "\n", {}, std::nullopt};
    } catch (const Failure& failure) {
        return fail(failure.code());
    } catch (...) {
        return fail(-1);
    }
}

PIDAppleEvent::Result PIDAppleEvent::run(const QStringList& arguments, const Environment& environment) {
    const qsizetype ping = arguments.indexOf(QStringLiteral("--ping"));
    // A "--ping" without a following bundle id falls through to the selection form, which reads
    // standard input.
    if (ping >= 0 && ping + 1 < arguments.size()) {
        long long delay = 0;
        const qsizetype flag = arguments.indexOf(QStringLiteral("--delay-ms"));
        // A missing or unreadable delay counts as 0, and runPing() does not sleep for 0 or less.
        if (flag >= 0 && flag + 1 < arguments.size())
            delay = parseDecimalInteger(arguments[flag + 1]).value_or(0);
        return runPing(arguments[ping + 1], delay, environment);
    }
    const QString payload = QString::fromUtf8(environment.readStandardInput());
    return runMailHelper(payload, mailBundleID, environment);
}

int PIDAppleEvent::helperMain(const QStringList& arguments) {
    StandInMailAutomation automation;
    const Environment environment{
        automation, Clock::system(), readStandardInput,
        [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }};
    const Result result = run(arguments, environment);
    writeAll(1, result.standardOutput);
    writeAll(2, result.standardError);
    return result.status;
}

}  // namespace vantel
