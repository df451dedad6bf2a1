// Why a saved-view definition was refused. It carries no user text: the organiser
// store and the backup reader translate each case.
#pragma once

#include <QString>

#include <exception>

namespace vantel {

class SavedViewDefinitionError : public std::exception {
public:
    enum class Case {
        unknownField,  // payload: the key, at most 40 characters
        invalidValue,  // payload: the JSON key
        tooLarge,
        malformed,
        missingVersion,
        textTooLong,
        invalidText,
        tooManyTags,
        repeatedTag,
    };

    explicit SavedViewDefinitionError(Case c, QString payload = {}) : case_(c), payload_(std::move(payload)) {}
    static SavedViewDefinitionError unknownField(const QString& key) { return SavedViewDefinitionError(Case::unknownField, key.left(40)); }
    static SavedViewDefinitionError invalidValue(const QString& key) { return SavedViewDefinitionError(Case::invalidValue, key); }

    Case which() const { return case_; }
    const QString& payload() const { return payload_; }

    const char* what() const noexcept override;
    bool operator==(const SavedViewDefinitionError& other) const {
        return case_ == other.case_ && payload_ == other.payload_;
    }

private:
    Case case_;
    QString payload_;
};

}  // namespace vantel
