// The Secret Service (through libsecret) as a KeychainStoring. Every item of a store
// carries the attributes "service" (the store's service) and "account" (the item
// name) under this application's own schema, in the default collection. A session
// without a Secret Service fails with KeychainError; nothing is ever kept in a file
// instead. An item that stays locked (an unlock prompt dismissed, or none possible)
// fails with an access-denied KeychainError rather than reading as absent, so a caller
// never writes over it. Blocking; callable from any thread.
#pragma once

#include "Platform/Keychain/KeychainStoring.h"

namespace vantel {

class SystemKeychain final : public KeychainStoring {
public:
    explicit SystemKeychain(QString service) : service_(std::move(service)) {}

    const QString& service() const { return service_; }

    std::optional<QByteArray> read(const QString& account) const override;
    void write(const QByteArray& bytes, const QString& account) override;
    void write(const QByteArray& bytes, const QString& account, const QString& label) override;
    void remove(const QString& account) override;
    std::optional<QString> label(const QString& account) const override;
    void setLabel(const QString& account, const QString& label) override;

private:
    QString service_;
};

}  // namespace vantel
