// The seam under the helper mode: a target that finds the mail client's process and
// answers one automation event at a time ("get the data of an object", "count the
// elements of an object"). On this platform the target is the mail stand-in.
#pragma once

#include "Mail/EventDescriptor.h"

#include <QString>

#include <chrono>
#include <exception>
#include <map>
#include <optional>

namespace vantel {

// A failed automation call, with the client's or the transport's error number.
class AutomationFailure : public std::exception {
public:
    explicit AutomationFailure(int code) : code_(code) {}
    int code() const { return code_; }
    const char* what() const noexcept override { return "automation event failed"; }
    bool operator==(const AutomationFailure& other) const { return code_ == other.code_; }

private:
    int code_;
};

struct AppleEvent {
    QString eventClass;                             // "core"
    QString eventID;                                // "getd", "cnte"
    std::map<QString, EventDescriptor> parameters;  // "----", "kocl"
    bool operator==(const AppleEvent&) const = default;
};

// The reply's parameters: "----" (the value) or "errn" (the client's error number).
using AutomationReply = std::map<QString, EventDescriptor>;

class MailAutomation {
public:
    virtual ~MailAutomation() = default;
    // The first running application with this bundle id.
    virtual std::optional<qint32> runningPID(const QString& bundleID) = 0;
    // Sends one event to `pid` and waits at most `timeout` for the reply; throws
    // AutomationFailure when the event cannot be delivered or is not answered in time.
    virtual AutomationReply send(qint32 pid, const AppleEvent& event, std::chrono::milliseconds timeout) = 0;
};

}  // namespace vantel
