// Every failure of a backup operation, with the sentence the user sees.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantel {

class BackupError : public std::exception {
public:
    enum class Case {
        unsupportedFutureVersion,
        invalid,
        unsupportedDatabase,
        database,
        cannotRead,
        tooLarge,
        notABackup,
        malformed,
        noDatabase,
        unhealthyDatabase,
        cannotWrite,
        verificationFailed,
        safetyCopyFailed,
        restoreFailed,
        liveDataChangedDuringRestore,
        integrityCheckFailed,
        destinationIsTheDatabase,
        passphraseRequired,
        wrongPassphrase,
        encryptedFileDamaged,
        unsupportedEncryption,
        encryptionFailed,
        // The chosen file is no longer the one that was inspected when it is opened.
        changedSinceChosen,
        // A value stored in the database that no backup could carry; the text names it and
        // says what to change.
        storedValueRefused,
    };

    explicit BackupError(Case c) : case_(c) {}
    static BackupError unsupportedFutureVersion(std::int64_t found) {
        return {Case::unsupportedFutureVersion, found};
    }
    static BackupError invalid(QString text) { return {Case::invalid, 0, std::move(text)}; }
    // The same for one record: its family's kind word and its 0-based place in its section.
    static BackupError invalidRecord(QString text, std::string kind, std::size_t index) {
        BackupError error(Case::invalid, 0, std::move(text));
        error.record_ = Record{std::move(kind), index};
        return error;
    }
    static BackupError storedValueRefused(QString sentence) {
        return {Case::storedValueRefused, 0, std::move(sentence)};
    }
    // The sentence for a backup of `bytes` past the `limit` one backup file can hold.
    static QString tooLargeSentence(std::int64_t bytes, std::int64_t limit);
    static BackupError unsupportedDatabase(std::int64_t found) { return {Case::unsupportedDatabase, found}; }
    static BackupError database(std::int32_t code) { return {Case::database, code}; }

    Case kind() const { return case_; }
    std::int64_t number() const { return number_; }
    const QString& text() const { return text_; }
    // The record an invalid(_:) error names, when it names one.
    struct Record {
        std::string kind;
        std::size_t index = 0;
        bool operator==(const Record&) const = default;
    };
    const std::optional<Record>& record() const { return record_; }
    QString message() const;
    const char* what() const noexcept override { return "backup error"; }

    // A BackupError unchanged; a database error as database(code:); anything else cannotWrite.
    static BackupError from(const std::exception& error);
    static BackupError from(std::exception_ptr error);

    bool operator==(const BackupError& other) const {
        return case_ == other.case_ && number_ == other.number_ && text_ == other.text_;
    }

private:
    BackupError(Case c, std::int64_t number, QString text = {})
        : case_(c), number_(number), text_(std::move(text)) {}
    Case case_;
    std::int64_t number_ = 0;
    QString text_;
    std::optional<Record> record_;
};

}  // namespace vantel
