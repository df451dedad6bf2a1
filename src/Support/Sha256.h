// SHA-256 over bytes, through OpenSSL's EVP interface.
#pragma once

#include <QByteArray>
#include <QString>

namespace vantel {

class Sha256 {
public:
    static QByteArray digest(const QByteArray& bytes);  // 32 raw bytes
    static QString hexDigest(const QByteArray& bytes);  // 64 lower-case hex digits
    static QString hexDigest(const QString& utf16Text) { return hexDigest(utf16Text.toUtf8()); }
};

}  // namespace vantel
