/*
 * Hashes a byte array in one call to OpenSSL and offers the result raw or as hexadecimal text.
 */
#include "Support/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vantel {

QByteArray Sha256::digest(const QByteArray& bytes) {
    // Room for the largest digest EVP knows; length then says how many bytes were filled.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), out, &length, EVP_sha256(),
                   nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QString Sha256::hexDigest(const QByteArray& bytes) {
    return QString::fromLatin1(digest(bytes).toHex());
}

}  // namespace vantel
