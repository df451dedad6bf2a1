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
        const long long value = pid->get<long long>();
        if (value <= 0 || value > std::numeric_limits<qint32>::max()) return std::nullopt;
        return static_cast<qint32>(value);
    } catch (const AutomationFailure&) {
        return std::nullopt;
    }
}

AutomationReply StandInMailAutomation::send(qint32 pid, const AppleEvent& event,
                                            std::chrono::milliseconds timeout) {
    nlohmann::json parameters = nlohmann::json::object();
    for (const auto& [keyword, value] : event.parameters) parameters[keyword.toStdString()] = value.json();
    const nlohmann::json reply = connection_.exchange({{"op", "event"},
                                                       {"pid", pid},
                                                       {"class", event.eventClass.toStdString()},
                                                       {"id", event.eventID.toStdString()},
                                                       {"params", std::move(parameters)}},
                                                      timeout);
    const auto found = reply.find("params");
    if (found == reply.end() || !found->is_object())
        throw AutomationFailure(MailSimConnection::connectionBroken);
    AutomationReply result;
    for (const auto& [keyword, value] : found->items())
        result[QString::fromStdString(keyword)] = EventDescriptor(value);
    return result;
}

int StandInMailAutomation::permissionStatus(bool askUserIfNeeded) {
    try {
        const nlohmann::json reply =
            connection_.exchange({{"op", "permission"}, {"ask", askUserIfNeeded}}, quickQuestion);
        const auto status = reply.find("status");
        if (status == reply.end() || !status->is_number_integer()) return MailSimConnection::unreachable;
        return status->get<int>();
    } catch (const AutomationFailure& failure) {
        return failure.code() == MailSimConnection::unreachable ? failure.code()
                                                                : MailSimConnection::unreachable;
    }
}

}  // namespace vantel
