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
    explicit AutomaticBackupFailure(Case c, QString detail = {}) : case_(c), detail_(std::move(detail)) {}
    Case kind() const { return case_; }
    // What a failed write says of its cause when it can name one (a stored value no backup
    // could carry), else empty.
    const QString& detail() const { return detail_; }
    QString message() const { return message(case_, detail_); }
    static QString message(Case c, const QString& detail = {});
    const char* what() const noexcept override { return "automatic backup failed"; }
    bool operator==(const AutomaticBackupFailure& other) const {
        return case_ == other.case_ && detail_ == other.detail_;
    }

private:
    Case case_;
    QString detail_;
};

}  // namespace vantel
