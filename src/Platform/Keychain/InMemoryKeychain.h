// A KeychainStoring held in memory, for tests and the demo. A test can make every
// further call fail with a given status.
#pragma once

#include "Platform/Keychain/KeychainStoring.h"

#include <QMap>

#include <cstdint>
#include <mutex>

namespace vantel {

class InMemoryKeychain final : public KeychainStoring {
public:
    std::optional<QByteArray> read(const QString& account) const override;
    void write(const QByteArray& bytes, const QString& account) override;
    void remove(const QString& account) override;

    // From now on every read, write or delete throws KeychainError with this status;
    // nothing stops the failures.
    void failWith(std::optional<std::int32_t> status);
    qsizetype count() const;

private:
    void throwIfFailing() const;
    mutable std::mutex mutex_;
    QMap<QString, QByteArray> items_;
    std::optional<std::int32_t> failure_;
};

}  // namespace vantel
