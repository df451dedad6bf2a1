// How one reading ended. Every ending is one of these; the caller decides what it means.
#pragma once

#include "Mail/MailClientFailure.h"

#include <QString>

#include <optional>

namespace vantel {

struct RunnerOutcome {
    enum class Case { output, timedOut, failed, clientFailed };

    Case which = Case::failed;
    QString text;  // the reply of `output`, in the reply format of the reading
    MailClientFailure failure = MailClientFailure::notRunning;  // of `clientFailed`

    static RunnerOutcome output(QString text) { return {Case::output, std::move(text)}; }
    static RunnerOutcome timedOut() { return {Case::timedOut, {}}; }
    // No reader could ask the client, or the client failed in a way of its own.
    static RunnerOutcome failed() { return {Case::failed, {}}; }
    // Why the client gave no answer.
    static RunnerOutcome clientFailed(MailClientFailure failure) { return {Case::clientFailed, {}, failure}; }

    // Why the client gave no answer, when the ending tells: a typed failure or a
    // time-out. None for any other ending.
    std::optional<MailClientFailure> clientFailure() const {
        if (which == Case::clientFailed) return failure;
        if (which == Case::timedOut) return MailClientFailure::timedOut;
        return std::nullopt;
    }

    bool operator==(const RunnerOutcome&) const = default;
};

}  // namespace vantel
