/*
 * Builds a short-lived key and self-signed certificate with OpenSSL and returns both as PEM text,
 * with the certificate also written to a file. make fills in the fields, adds the extensions
 * through addExtension, signs, and then exports through bioText. The failures it checks for are
 * thrown as std::runtime_error.
 */
#include "Peers/TestCertificate.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace vantel::test {

namespace {

// The BIO keeps the memory that data points into, so the bytes are copied out before it is freed.
QByteArray bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) throw std::runtime_error("certificate extension");
    // -1 appends. OpenSSL adds a copy, so the extension is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

}  // namespace

TestCertificate TestCertificate::make(const QString& folder) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    if (!key || !certificate) throw std::runtime_error("certificate key");
    X509* cert = certificate.get();
    // Version numbers start at 0, so 2 means X.509 v3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting an hour ago leaves room for a clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert, NID_ext_key_usage, "serverAuth");
    // Clients that connect by address look for it here, as an IP entry.
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    // The signature covers the fields and extensions set above, so signing comes after them.
    if (X509_sign(cert, key.get(), EVP_sha256()) == 0) throw std::runtime_error("certificate signature");

    TestCertificate made;
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(certBio.get(), cert);
    // No cipher is given, so the key is written unencrypted and loads without a passphrase.
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    made.certificatePem = bioText(certBio.get());
    made.keyPem = bioText(keyBio.get());
    made.certificateFile = folder + QStringLiteral("/test-ca.pem");
    QFile file(made.certificateFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(made.certificatePem) != made.certificatePem.size())
        throw std::runtime_error("certificate file");
    return made;
}

}  // namespace vantel::test
