// The failure of a team server operation: one of ten cases, no text of its own (the
// teams model words each one).
#pragma once

#include <exception>

namespace vantel {

enum class TeamsError {
    signedOut,
    wrongCode,
    tooManyCodes,
    notAllowed,
    offline,
    server,
    teamFull,
    lastOwner,
    outsideDomain,
    mailNotSent,  // the server could not send the sign-in code's mail
};

class TeamsFailure : public std::exception {
public:
    explicit TeamsFailure(TeamsError error) : error_(error) {}
    TeamsError error() const { return error_; }
    const char* what() const noexcept override { return "team server operation failed"; }

private:
    TeamsError error_;
};

}  // namespace vantel
