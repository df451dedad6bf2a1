// Every failure of an organiser operation. It carries no user text: the models word
// each case. Two errors are equal when case and payload are.
#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace vantel {

class OrganizerError : public std::exception {
public:
    enum class Case {
        unsupportedSchema,
        database,
        invalidName,
        invalidValue,
        nameTaken,
        invalidColor,
        notFound,
        requiresMessageID,
        ambiguousIdentity,
        alreadyInChain,
        noteRequired,
        invalidDueDate,
        followUpRequired,
        invalidReminderTime,
        invalidTemplate,
        invalidViewDefinition,
    };

    explicit OrganizerError(Case c) : case_(c) {}
    static OrganizerError unsupportedSchema(int found);
    static OrganizerError database(std::int32_t code, QString message);

    Case which() const { return case_; }
    int found() const { return found_; }                 // unsupportedSchema
    std::int32_t code() const { return code_; }          // database
    const QString& message() const { return message_; }  // database

    const char* what() const noexcept override;
    bool operator==(const OrganizerError& other) const {
        return case_ == other.case_ && found_ == other.found_ && code_ == other.code_ &&
               message_ == other.message_;
    }

private:
    Case case_;
    int found_ = 0;
    std::int32_t code_ = 0;
    QString message_;
};

}  // namespace vantel
