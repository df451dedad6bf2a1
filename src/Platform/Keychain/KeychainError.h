// A failure of the secret store other than a missing item, with the store's own code
// and message unchanged. `isAccessDenied` tells a refused or dismissed unlock, or a
// collection still locked, from every other failure.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace vantel {

class KeychainError : public std::runtime_error {
public:
    enum class Kind { unavailable, accessDenied };

    KeychainError(std::int32_t status, const QString& message, Kind kind = Kind::unavailable)
        : std::runtime_error(message.toStdString()), status_(status), message_(message), kind_(kind) {}

    std::int32_t status() const { return status_; }
    const QString& message() const { return message_; }
    Kind kind() const { return kind_; }
    bool isAccessDenied() const { return kind_ == Kind::accessDenied; }

    bool operator==(const KeychainError& other) const {
        return status_ == other.status_ && kind_ == other.kind_;
    }

private:
    std::int32_t status_;
    QString message_;
    Kind kind_;
};

}  // namespace vantel
