// A safety copy that a maker could not produce: either it was never completely written
// (folder, name, data version, VACUUM INTO or permissions failed), or it was written
// but the hook or the verification failed. The partial copy is already discarded.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vantel {

class SafetyCopyFailure : public std::exception {
public:
    enum class Stage { notWritten, notVerified };

    SafetyCopyFailure(Stage stage, QString description)
        : stage_(stage), description_(std::move(description)), what_(description_.toStdString()) {}

    Stage stage() const { return stage_; }
    const QString& description() const { return description_; }  // the underlying error's description
    const char* what() const noexcept override { return what_.c_str(); }
    bool operator==(const SafetyCopyFailure& other) const {
        return stage_ == other.stage_ && description_ == other.description_;
    }

private:
    Stage stage_;
    QString description_;
    std::string what_;
};

}  // namespace vantel
