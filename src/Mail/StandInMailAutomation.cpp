#include "Mail/StandInMailAutomation.h"

#include <limits>

namespace vantel {

namespace {

constexpr std::chrono::milliseconds quickQuestion{500};

}  // namespace

std::optional<qint32> StandInMailAutomation::runningPID(const QString& bundleID) {
    try {
        const nlohmann::json reply =
            connection_.exchange({{"op", "running"}, {"bundleID", bundleID.toStdString()}}, quickQuestion);
        const auto pid = reply.find("pid");
        if (pid == reply.end() || !pid->is_number_integer()) return std::nullopt;
        // Read as long long so that the range can be tested before narrowing: 0, -1 and 2147483648
        // each give none.
        const long long value = pid->get<long long>();
        if (value <= 0 || value > std::numeric_limits<qint32>::max()) return std::nullopt;
        return static_cast<qint32>(value);
    } catch (const AutomationFailure&) {
        return std::nullopt;
    }
}

AutomationReply StandInMailAutomation::send(qint32 pid, const AppleEvent& event,
                                            std::chrono::milliseconds timeout) {
    // Starts as an object because a default json is null; an event without parameters goes out
    // with {}.
    nlohmann::json parameters = nlohmann::json::object();
    for (const auto& [keyword, value] : event.parameters) parameters[keyword.toStdString()] = value.json();
    const nlohmann::json reply = connection_.exchange({{"op", "event"},
                                                       {"pid", pid},
                                                       {"class", event.eventClass.toStdString()},
                                                       {"id", event.eventID.toStdString()},
                                                       {"params", std::move(parameters)}},
                                                      timeout);
    const auto found = reply.find("params");
    // An empty "params" object is a valid, empty reply; a missing one counts as a broken
    // connection.
    if (found == reply.end() || !found->is_object())
        throw AutomationFailure(MailSimConnection::connectionBroken);
    AutomationReply result;
    for (const auto& [keyword, value] : found->items())
        result[QString::fromStdString(keyword)] = EventDescriptor(value);
    return result;
}

MailAutomationAccess StandInMailAutomation::permission(bool askUserIfNeeded) {
    std::string access;
    try {
        const nlohmann::json reply =
            connection_.exchange({{"op", "permission"}, {"ask", askUserIfNeeded}}, quickQuestion);
        const auto found = reply.find("access");
        if (found != reply.end() && found->is_string()) access = found->get<std::string>();
    } catch (const AutomationFailure&) {
    }
    // An AutomationFailure leaves access empty, so it ends at the last return, as does a word not
    // listed here.
    if (access == "allowed") return MailAutomationAccess::allowed;
    if (access == "refused") return MailAutomationAccess::denied;
    if (access == "undetermined") return MailAutomationAccess::notAsked;
    return MailAutomationAccess::mailNotRunning;  // no stand-in, or no answer from one
}

}  // namespace vantel
