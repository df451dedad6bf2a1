/*
 * Builds the store's errors through named factories that share two integers and a message, whose
 * meaning depends on the case. The text for what() is composed once, at construction, so what()
 * only hands out a stored string.
 */
#include "Notes/Stores/NoteStoreError.h"

namespace vantel {

namespace {

// Reads just the values its case uses: found 9 and supported 7 give "schema version 9 is newer
// than 7". The last return covers a value outside the listed cases.
std::string describe(NoteStoreError::Case which, std::int64_t first, std::int64_t second, const QString& message) {
    using Case = NoteStoreError::Case;
    switch (which) {
    case Case::contentTooLong: return "note store: content over the limit of " + std::to_string(first);
    case Case::unsupportedFutureSchema:
        return "note store: schema version " + std::to_string(first) + " is newer than " + std::to_string(second);
    case Case::database: return "note store: SQLite error " + std::to_string(first) + ": " + message.toStdString();
    case Case::migrationFailed: return "note store: migration to version " + std::to_string(first) + " failed";
    case Case::emptyContent: return "note store: empty content";
    case Case::notFound: return "note store: the saved note could not be read back";
    case Case::corrupt: return "note store: the database file is corrupt";
    case Case::cannotPrepareStorage: return "note store: storage could not be prepared";
    case Case::openLockTimedOut: return "note store: the open lock timed out";
    }
    return "note store error";
}

}  // namespace

// describe() takes message_, not the parameter, which has been moved from by then. This relies on
// message_ being declared before what_.
NoteStoreError::NoteStoreError(Case which, std::int64_t first, std::int64_t second, QString message)
    : case_(which),
      first_(first),
      second_(second),
      message_(std::move(message)),
      what_(describe(which, first, second, message_)) {}

NoteStoreError NoteStoreError::contentTooLong(std::int64_t limit) {
    return NoteStoreError(Case::contentTooLong, limit);
}

NoteStoreError NoteStoreError::unsupportedFutureSchema(std::int64_t found, std::int64_t supported) {
    return NoteStoreError(Case::unsupportedFutureSchema, found, supported);
}

// The code is kept whole, extended bits included; isLockRefusal() masks it, so 261 counts as 5.
NoteStoreError NoteStoreError::database(std::int32_t code, const QString& message) {
    return NoteStoreError(Case::database, code, 0, message);
}

NoteStoreError NoteStoreError::migrationFailed(std::int64_t version) {
    return NoteStoreError(Case::migrationFailed, version);
}

// Shares the `database` case, so which() alone does not tell it from an SQLite failure; with code
// 19 it is no lock refusal.
NoteStoreError NoteStoreError::controlCharacterInIdentity() {
    return database(19, QStringLiteral("message identity contains a control character"));
}

}  // namespace vantel
