// The errors of the mail scan source. failed carries a code: -1 the client could not be
// asked, -2 an account id with a control character (it names no account), -3 an answer
// not in the expected form.
#pragma once

#include <exception>

namespace vantel {

class ScanError final : public std::exception {
public:
    enum class Case { failed, mailNotRunning, permissionDenied, timedOut, changed };

    static constexpr int couldNotStart = -1;
    static constexpr int badAccountID = -2;
    static constexpr int unusableAnswer = -3;

    static ScanError failed(int code) { return ScanError(Case::failed, code); }
    static ScanError mailNotRunning() { return ScanError(Case::mailNotRunning); }
    static ScanError permissionDenied() { return ScanError(Case::permissionDenied); }
    static ScanError timedOut() { return ScanError(Case::timedOut); }
    static ScanError changed() { return ScanError(Case::changed); }

    Case which() const { return which_; }
    int code() const { return code_; }  // of failed; 0 otherwise
    const char* what() const noexcept override;

    bool operator==(const ScanError& other) const { return which_ == other.which_ && code_ == other.code_; }

private:
    explicit ScanError(Case which, int code = 0) : which_(which), code_(code) {}
    Case which_;
    int code_;
};

}  // namespace vantel
