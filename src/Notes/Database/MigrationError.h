// Why bringing the notes database to the latest schema failed. Carries no user text:
// the note store words it. `failed` keeps SQLite's code and message unchanged.
#pragma once

#include "Notes/Database/SQLiteError.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace vantel {

class MigrationError : public std::exception {
public:
    enum class Case {
        verificationFailed,            // version: lost rows or new foreign-key violations
        unsupportedFutureSchema,       // found, supported: the file is newer than this build
        preMigrationBackupFailed,      // description: the safety copy could not be written
        preMigrationBackupUnverified,  // version: the first pending version
        failed,                        // version, sqliteError
        invalidMigrationList,          // the list is not versions 1, 2, ... n in order
    };

    static MigrationError verificationFailed(int version);
    static MigrationError unsupportedFutureSchema(std::int64_t found, std::int64_t supported);
    static MigrationError preMigrationBackupFailed(const QString& description);
    static MigrationError preMigrationBackupUnverified(int version);
    static MigrationError failed(int version, const SQLiteError& error);
    static MigrationError invalidMigrationList();

    Case which() const { return case_; }
    int version() const { return version_; }
    std::int64_t found() const { return found_; }
    std::int64_t supported() const { return supported_; }
    const QString& description() const { return description_; }
    const std::optional<SQLiteError>& sqliteError() const { return sqliteError_; }

    const char* what() const noexcept override { return what_.c_str(); }
    bool operator==(const MigrationError& other) const;

private:
    explicit MigrationError(Case which);

    Case case_;
    int version_ = 0;
    std::int64_t found_ = 0;
    std::int64_t supported_ = 0;
    QString description_;
    std::optional<SQLiteError> sqliteError_;
    std::string what_;
};

}  // namespace vantel
