// Every failure of the note store and of opening the notes database. Carries no user
// text; the note editor words it. `database` keeps SQLite's code and message.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace vantel {

class NoteStoreError : public std::exception {
public:
    enum class Case {
        contentTooLong,           // limit
        unsupportedFutureSchema,  // found, supported
        database,                 // code, message
        migrationFailed,          // version
        emptyContent,
        notFound,
        corrupt,
        cannotPrepareStorage,
        openLockTimedOut,
    };

    static NoteStoreError contentTooLong(std::int64_t limit);
    static NoteStoreError unsupportedFutureSchema(std::int64_t found, std::int64_t supported);
    static NoteStoreError database(std::int32_t code, const QString& message);
    static NoteStoreError migrationFailed(std::int64_t version);
    static NoteStoreError emptyContent() { return NoteStoreError(Case::emptyContent); }
    static NoteStoreError notFound() { return NoteStoreError(Case::notFound); }
    static NoteStoreError corrupt() { return NoteStoreError(Case::corrupt); }
    static NoteStoreError cannotPrepareStorage() { return NoteStoreError(Case::cannotPrepareStorage); }
    static NoteStoreError openLockTimedOut() { return NoteStoreError(Case::openLockTimedOut); }

    // An identity text holding a control scalar.
    static NoteStoreError controlCharacterInIdentity();

    Case which() const { return case_; }
    std::int64_t limit() const { return first_; }
    std::int64_t found() const { return first_; }
    std::int64_t supported() const { return second_; }
    std::int64_t version() const { return first_; }
    std::int32_t code() const { return static_cast<std::int32_t>(first_); }
    const QString& message() const { return message_; }

    // Another connection holds the write lock (SQLITE_BUSY, SQLITE_LOCKED, in any extended
    // form): the same save can succeed once it lets go.
    bool isLockRefusal() const {
        const int primary = code() & 0xff;
        return case_ == Case::openLockTimedOut || (case_ == Case::database && (primary == 5 || primary == 6));
    }

    const char* what() const noexcept override { return what_.c_str(); }
    bool operator==(const NoteStoreError& other) const {
        return case_ == other.case_ && first_ == other.first_ && second_ == other.second_ &&
               message_ == other.message_;
    }

private:
    explicit NoteStoreError(Case which, std::int64_t first = 0, std::int64_t second = 0,
                            QString message = {});

    Case case_;
    std::int64_t first_;
    std::int64_t second_;
    QString message_;
    std::string what_;
};

}  // namespace vantel
