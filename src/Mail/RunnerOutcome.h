// How one reading ended. Every ending is one of these; the caller decides what it means.
#pragma once

#include "Mail/MailClientFailure.h"

#include <QString>

#include <optional>

namespace vantel {

struct RunnerOutcome {
    enum class Case { output, scriptError, timedOut, launchFailed, clientFailed };

    Case which = Case::launchFailed;
    QString text;  // standard output of `output`, one trailing line feed removed
    int code = 0;  // the error number of `scriptError`
    MailClientFailure failure = MailClientFailure::notRunning;  // of `clientFailed`

    static RunnerOutcome output(QString text) { return {Case::output, std::move(text), 0}; }
    static RunnerOutcome scriptError(int code) { return {Case::scriptError, {}, code}; }
    static RunnerOutcome timedOut() { return {Case::timedOut, {}, 0}; }
    static RunnerOutcome launchFailed() { return {Case::launchFailed, {}, 0}; }
    // A reader that is not a child process (Thunderbird's) tells why the client gave no answer.
    static RunnerOutcome clientFailed(MailClientFailure failure) {
        return {Case::clientFailed, {}, 0, failure};
    }

    // Why the client gave no answer, when the ending tells: a typed failure, a time-out,
    // or the error number a reader program of the stand-in gives for a client that is not
    // running, refused us or did not answer in time. None for any other ending.
    std::optional<MailClientFailure> clientFailure() const {
        switch (which) {
            case Case::clientFailed:
                return failure;
            case Case::timedOut:
                return MailClientFailure::timedOut;
            case Case::scriptError:
                if (code == -600 || code == -10810) return MailClientFailure::notRunning;
                if (code == -1743) return MailClientFailure::refused;
                if (code == -1712) return MailClientFailure::timedOut;
                return std::nullopt;
            case Case::output:
            case Case::launchFailed:
                break;
        }
        return std::nullopt;
    }

    bool operator==(const RunnerOutcome&) const = default;
};

}  // namespace vantel
