#include "Mail/StandInReader.h"

#include "Mail/MailReply.h"
#include "Mail/MailSimConnection.h"
#include "Mail/StandInAnswers.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <limits>
#include <utility>

namespace vantel {

namespace {

using nlohmann::json;

// Limit for the questions asked on the caller's own thread, which is held up meanwhile; read()
// goes by its deadline.
constexpr std::chrono::milliseconds quickQuestion{500};

// Used in both directions, by request() and readingOf(), so the two cannot disagree on a name. A
// kind without a row would go out with no "kind" member and be refused by readingOf(). A new kind
// needs a row, a larger array size and a case in the switches of request(), readingOf() and
// replyOf().
constexpr std::array<std::pair<MailReading::Kind, const char*>, 7> kindNames{{
    {MailReading::Kind::selection, "selection"},
    {MailReading::Kind::details, "details"},
    {MailReading::Kind::aliases, "aliases"},
    {MailReading::Kind::mailboxes, "mailboxes"},
    {MailReading::Kind::count, "count"},
    {MailReading::Kind::fingerprint, "fingerprint"},
    {MailReading::Kind::listing, "listing"},
}};

// Shared by failureName() and failureNamed(), which treat the unknown differently: a value without
// a row is named "unreadable", while a name without a row gives none and leaves the choice to the
// caller.
constexpr std::array<std::pair<MailClientFailure, const char*>, 5> failureNames{{
    {MailClientFailure::notRunning, "notRunning"},
    {MailClientFailure::notConnected, "notConnected"},
    {MailClientFailure::timedOut, "timedOut"},
    {MailClientFailure::refused, "refused"},
    {MailClientFailure::unreadable, "unreadable"},
}};

std::string utf8(const QString& text) {
    return text.toStdString();
}

// This helper and the next two read requests leniently: a member of the wrong type counts as
// absent, and so does a lookup in a value that is no object, since find() then returns end().
std::optional<QString> text(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// Absent means false, so a request may leave the member out.
bool flag(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

std::optional<long long> whole(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<long long>();
}

// Rebuilds the place of a listed message. Account and position are required, and positions start
// at 1: 0 is refused, and so is 2147483648, which an int cannot hold. Time, subject and sender may
// be missing and are then none.
std::optional<MessageLocator::Listing> listingOf(const json& at) {
    if (!at.is_object()) return std::nullopt;
    const auto accountID = text(at, "accountID");
    const auto position = whole(at, "position");
    if (!accountID || !position || *position < 1 || *position > std::numeric_limits<int>::max())
        return std::nullopt;
    return MessageLocator::Listing{
        *accountID,          flag(at, "sent"),  static_cast<int>(*position), whole(at, "epochSeconds"),
        text(at, "subject"), text(at, "sender")};
}

}  // namespace

StandInReader::StandInReader(qsizetype maxReplyBytes) : maxReplyBytes_(maxReplyBytes) {}

const char* StandInReader::failureName(MailClientFailure failure) {
    for (const auto& [value, name] : failureNames)
        if (value == failure) return name;
    return "unreadable";
}

std::optional<MailClientFailure> StandInReader::failureNamed(const std::string& name) {
    for (const auto& [value, known] : failureNames)
        if (name == known) return value;
    return std::nullopt;
}

// Sends only the members that the kind uses; a count reading, for example, carries {"kind":
// "count", "accountID": "A", "sent": false} under "reading".
json StandInReader::request(const MailReading& reading) {
    json values = json::object();
    for (const auto& [kind, name] : kindNames)
        if (kind == reading.kind) values["kind"] = name;
    switch (reading.kind) {
        case MailReading::Kind::selection:
            values["content"] = reading.content;
            break;
        case MailReading::Kind::details:
            // A place in a listing wins over a Message-ID, and only one of the two is sent. Its
            // optional parts are left out when not set, which listingOf() reads back as none.
            if (const auto& listing = reading.at.listing) {
                json at{{"accountID", utf8(listing->accountID)},
                        {"sent", listing->sent},
                        {"position", listing->position}};
                if (listing->epochSeconds) at["epochSeconds"] = *listing->epochSeconds;
                if (listing->subject) at["subject"] = utf8(*listing->subject);
                if (listing->sender) at["sender"] = utf8(*listing->sender);
                values["at"] = std::move(at);
            } else {
                values["messageID"] = utf8(reading.messageID);
            }
            break;
        case MailReading::Kind::count:
        case MailReading::Kind::fingerprint:
        case MailReading::Kind::listing:
            values["accountID"] = utf8(reading.accountID);
            values["sent"] = reading.sent;
            break;
        case MailReading::Kind::aliases:
        case MailReading::Kind::mailboxes:
            break;
    }
    return {{"op", "read"}, {"reading", std::move(values)}};
}

std::optional<MailReading> StandInReader::readingOf(const json& request) {
    const auto found = request.find("reading");
    if (found == request.end() || !found->is_object()) return std::nullopt;
    const json& values = *found;
    const std::optional<QString> kindName = text(values, "kind");
    MailReading reading;
    bool known = false;
    // The kind has to be settled before the switch: without the check on known, a request of an
    // unknown kind would be read as whatever kind a fresh MailReading holds.
    for (const auto& [kind, name] : kindNames)
        if (kindName && *kindName == QLatin1String(name)) {
            reading.kind = kind;
            known = true;
        }
    if (!known) return std::nullopt;
    switch (reading.kind) {
        case MailReading::Kind::selection:
            reading.content = flag(values, "content");
            break;
        case MailReading::Kind::details:
            // Once "at" is present it has to be usable: a bad place refuses the request and does
            // not fall back to a "messageID" beside it.
            if (values.contains("at")) {
                auto listing = listingOf(values.at("at"));
                if (!listing) return std::nullopt;
                reading.at = MessageLocator::listed(std::move(*listing));
            } else {
                const auto messageID = text(values, "messageID");
                if (!messageID) return std::nullopt;
                reading.messageID = *messageID;
            }
            break;
        case MailReading::Kind::count:
        case MailReading::Kind::fingerprint:
        case MailReading::Kind::listing: {
            const auto accountID = text(values, "accountID");
            if (!accountID) return std::nullopt;
            reading.accountID = *accountID;
            reading.sent = flag(values, "sent");
            break;
        }
        case MailReading::Kind::aliases:
        case MailReading::Kind::mailboxes:
            break;
    }
    return reading;
}

// Gives none for an answer whose form does not fit the reading, which readBlocking() reports as
// unreadable. Where StandInAnswers returns two optional layers, the outer one is tested first for
// the form and the inner one then for "not found", which is a normal reply with a text of its own.
std::optional<QString> StandInReader::replyOf(const MailReading& reading, const json& answer) {
    using Kind = MailReading::Kind;
    switch (reading.kind) {
        case Kind::selection: {
            auto selection = StandInAnswers::selectionOf(answer);
            if (!selection) return std::nullopt;
            // No message means the count is not 1, as selectionOf() ensures, so the reply carries
            // just the number: 0, or 2 and up.
            if (!selection->message) return MailReply::selected(selection->count);
            MailReply::Message& message = *selection->message;
            // The content's length is in the line exactly when the reading asked for it.
            if (reading.content != message.contentLength.has_value()) return std::nullopt;
            return MailReply::selected(message);
        }
        case Kind::details: {
            auto details = StandInAnswers::detailsOf(answer);
            if (!details) return std::nullopt;
            if (!*details) return MailReply::notFound();
            // A listed message is read by its place, so its Message-ID comes back with it.
            if (!reading.at.listing)
                (*details)->messageID.reset();
            else if (!(*details)->messageID)
                return std::nullopt;
            return MailReply::details(**details);
        }
        case Kind::aliases: {
            const auto accounts = StandInAnswers::aliasesOf(answer);
            if (!accounts) return std::nullopt;
            return MailReply::aliases(*accounts);
        }
        case Kind::mailboxes: {
            const auto mailboxes = StandInAnswers::mailboxesOf(answer);
            if (!mailboxes) return std::nullopt;
            return MailReply::mailboxes(*mailboxes);
        }
        case Kind::count:
        case Kind::fingerprint: {
            const auto folder = StandInAnswers::folderOf(answer);
            if (!folder) return std::nullopt;
            if (!*folder) return MailReply::notFound();
            // Both kinds get the same form of answer; a count reading drops the newest time here.
            if (reading.kind == Kind::count) return MailReply::count((*folder)->count);
            return MailReply::fingerprint((*folder)->count, (*folder)->newestSeconds);
        }
        case Kind::listing: {
            const auto listing = StandInAnswers::listingOf(answer);
            if (!listing) return std::nullopt;
            if (!*listing) return MailReply::notFound();
            // Tested before the rows are used: a changed listing comes without rows and would
            // otherwise pass for an empty mailbox.
            if ((*listing)->changed) return MailReply::changed();
            return MailReply::listing((*listing)->rows);
        }
    }
    // Reached only with a kind that none of the cases above handles.
    return std::nullopt;
}

RunnerOutcome StandInReader::readBlocking(const MailReading& reading,
                                          std::chrono::nanoseconds deadline) const {
    // Rounded up so that a deadline of 400000 ns becomes 1 ms and not 0, which would count as
    // already spent below. A clientLimit of zero sets no bound; a positive one applies when it is
    // smaller: a deadline of 5 s with a limit of 2 s gives 2 s.
    auto limit = std::chrono::ceil<std::chrono::milliseconds>(deadline);
    if (reading.clientLimit > std::chrono::milliseconds::zero()) limit = std::min(limit, reading.clientLimit);
    if (limit <= std::chrono::milliseconds::zero()) return RunnerOutcome::timedOut();
    json reply;
    try {
        reply = MailSimConnection().exchange(request(reading), limit);
    } catch (const MailSimConnection::Failure& failure) {
        if (failure.why() == MailClientFailure::timedOut) return RunnerOutcome::timedOut();
        return RunnerOutcome::clientFailed(failure.why());
    }
    // An "answer" takes precedence over a "failure" in the same reply.
    if (const auto answer = reply.find("answer"); answer != reply.end()) {
        const std::optional<QString> text = replyOf(reading, *answer);
        // The bound applies to the UTF-8 size of the built text, not to the JSON received, and a
        // text of exactly maxReplyBytes_ passes. The conversion matters because QString counts
        // UTF-16 units: "é" has size 1 there but takes 2 bytes here.
        if (!text || text->toUtf8().size() > maxReplyBytes_)
            return RunnerOutcome::clientFailed(MailClientFailure::unreadable);
        return RunnerOutcome::output(*text);
    }
    // A missing, mistyped or unknown failure name ends as none and is reported as unreadable.
    const auto failure = reply.find("failure");
    const auto why = failure != reply.end() && failure->is_string()
                         ? failureNamed(failure->get<std::string>())
                         : std::nullopt;
    if (why == MailClientFailure::timedOut) return RunnerOutcome::timedOut();
    return RunnerOutcome::clientFailed(why.value_or(MailClientFailure::unreadable));
}

// The worker gets its own copies of the reader, the reading and the deadline, so it does not
// depend on this object outliving the wait. After co_await only the local future is touched, and
// its result is ready by then.
QCoro::Task<RunnerOutcome> StandInReader::read(MailReading reading, std::chrono::nanoseconds deadline) {
    // The socket is waited on off the caller's (GUI) thread.
    QFuture<RunnerOutcome> outcome =
        QtConcurrent::run([reader = *this, reading = std::move(reading), deadline] {
            return reader.readBlocking(reading, deadline);
        });
    co_await outcome;
    co_return outcome.result();
}

bool StandInReader::isRunning() {
    return runningPID().has_value();
}

// A failed exchange, a missing pid and a pid of 0 or below all read as not running.
std::optional<qint64> StandInReader::runningPID() {
    try {
        const json reply = MailSimConnection().exchange({{"op", "running"}}, quickQuestion);
        const auto pid = reply.find("pid");
        if (pid == reply.end() || !pid->is_number_integer() || pid->get<long long>() <= 0)
            return std::nullopt;
        return static_cast<qint64>(pid->get<long long>());
    } catch (const MailSimConnection::Failure&) {
        return std::nullopt;
    }
}

MailAutomationAccess StandInReader::permission(bool askUserIfNeeded) {
    std::string access;
    try {
        const json reply =
            MailSimConnection().exchange({{"op", "permission"}, {"ask", askUserIfNeeded}}, quickQuestion);
        const auto found = reply.find("access");
        if (found != reply.end() && found->is_string()) access = found->get<std::string>();
    } catch (const MailSimConnection::Failure&) {
    }
    // A failed exchange leaves access empty, which matches none of these words and so ends at the
    // last return, as an unknown word does.
    if (access == "allowed") return MailAutomationAccess::allowed;
    if (access == "refused") return MailAutomationAccess::denied;
    if (access == "undetermined") return MailAutomationAccess::notAsked;
    return MailAutomationAccess::mailNotRunning;  // no stand-in, or no answer from one
}

}  // namespace vantel
