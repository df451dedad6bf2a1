// The failures of automatic backups, each with the sentence the user sees and that is
// kept until a later run succeeds.
#pragma once

#include <QString>

#include <exception>

namespace vantel {

class AutomaticBackupFailure : public std::exception {
public:
    enum class Case {
        databaseUnavailable,
        keychainUnavailable,
        keychainAccessDenied,
        cannotPrepareFolder,
        cannotWrite,
        cannotApplyRetention,
    };
    explicit AutomaticBackupFailure(Case c) : case_(c) {}
    Case kind() const { return case_; }
    QString message() const { return message(case_); }
    static QString message(Case c);
    const char* what() const noexcept override { return "automatic backup failed"; }
    bool operator==(const AutomaticBackupFailure& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace vantel
