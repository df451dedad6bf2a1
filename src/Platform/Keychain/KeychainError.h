// A failure of the secret store other than a missing item, with the store's own code
// and message unchanged.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace vantel {

class KeychainError : public std::runtime_error {
public:
    KeychainError(std::int32_t status, const QString& message)
        : std::runtime_error(message.toStdString()), status_(status), message_(message) {}

    std::int32_t status() const { return status_; }
    const QString& message() const { return message_; }

    bool operator==(const KeychainError& other) const { return status_ == other.status_; }

private:
    std::int32_t status_;
    QString message_;
};

}  // namespace vantel
