/*
 * Builds the errors that end a schema upgrade. The constructor is private, so callers go through
 * the named factories, which set the case, the fields that belong to it and the text for what().
 * Other fields keep their defaults, so check which() before reading them.
 */
#include "Notes/Database/MigrationError.h"

namespace vantel {

MigrationError::MigrationError(Case which) : case_(which) {}

MigrationError MigrationError::verificationFailed(int version) {
    MigrationError error(Case::verificationFailed);
    error.version_ = version;
    error.what_ = "schema version " + std::to_string(version) + " failed verification";
    return error;
}

// A file at 9 with migrations up to 7 gives found 9 and supported 7.
MigrationError MigrationError::unsupportedFutureSchema(std::int64_t found, std::int64_t supported) {
    MigrationError error(Case::unsupportedFutureSchema);
    error.found_ = found;
    error.supported_ = supported;
    error.what_ = "schema version " + std::to_string(found) + " is newer than the supported " +
                  std::to_string(supported);
    return error;
}

MigrationError MigrationError::preMigrationBackupFailed(const QString& description) {
    MigrationError error(Case::preMigrationBackupFailed);
    error.description_ = description;
    error.what_ = "the pre-migration safety copy could not be written: " + description.toStdString();
    return error;
}

// The version is the one about to be applied, not the file's own: a file at 4 reports 5.
MigrationError MigrationError::preMigrationBackupUnverified(int version) {
    MigrationError error(Case::preMigrationBackupUnverified);
    error.version_ = version;
    error.what_ =
        "the safety copy before schema version " + std::to_string(version) + " could not be verified";
    return error;
}

// Keeps a copy of the SQLite error, so its details outlive the catch block that received it.
MigrationError MigrationError::failed(int version, const SQLiteError& sqliteError) {
    MigrationError error(Case::failed);
    error.version_ = version;
    error.sqliteError_ = sqliteError;
    error.what_ = "schema version " + std::to_string(version) + " failed: " + sqliteError.what();
    return error;
}

MigrationError MigrationError::invalidMigrationList() {
    MigrationError error(Case::invalidMigrationList);
    error.what_ = "the migration list is not numbered 1 to n";
    return error;
}

// what_ is left out because the factories derive it from the case and the fields compared here.
bool MigrationError::operator==(const MigrationError& other) const {
    return case_ == other.case_ && version_ == other.version_ && found_ == other.found_ &&
           supported_ == other.supported_ && description_ == other.description_ &&
           sqliteError_ == other.sqliteError_;
}

}  // namespace vantel
