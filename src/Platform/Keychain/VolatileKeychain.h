// A KeychainStoring held in memory for this run only: demo mode's, which must not touch
// the user's keyring.
#pragma once

#include "Platform/Keychain/KeychainStoring.h"

#include <QMap>

#include <mutex>

namespace vantel {

class VolatileKeychain : public KeychainStoring {
public:
    std::optional<QByteArray> read(const QString& account) const override;
    void write(const QByteArray& bytes, const QString& account) override;
    void write(const QByteArray& bytes, const QString& account, const QString& label) override;
    void remove(const QString& account) override;
    std::optional<QString> label(const QString& account) const override;
    void setLabel(const QString& account, const QString& label) override;

    qsizetype count() const;

private:
    mutable std::mutex mutex_;
    QMap<QString, QByteArray> items_;
    QMap<QString, QString> labels_;
};

}  // namespace vantel
