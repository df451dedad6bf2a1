// Failures of listing, planning and deleting safety copies, and of verifying a fresh
// one. `sentence()` is the text the safety-copies window shows for a case.
#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace vantel {

class SafetyCopyError : public std::exception {
public:
    enum class Case { notAFolder, cannotRead, nothingSelected, notASafetyCopy, verificationFailed };

    explicit SafetyCopyError(Case which) : case_(which) {}
    Case which() const { return case_; }
    const char* what() const noexcept override;
    bool operator==(const SafetyCopyError& other) const { return case_ == other.case_; }

    // Absent for verificationFailed, which the makers turn into errors of their own.
    std::optional<QString> sentence() const;

private:
    Case case_;
};

}  // namespace vantel
