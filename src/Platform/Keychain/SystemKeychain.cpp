#include "Platform/Keychain/SystemKeychain.h"

#include "Platform/Keychain/KeychainError.h"

#include <libsecret/secret.h>

namespace vantel {

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "app.vantel.Keychain",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

// Throws the error, if any, and frees it.
void check(GError* error) {
    if (!error) return;
    KeychainError failure(error->code, QString::fromUtf8(error->message));
    g_error_free(error);
    throw failure;
}

}  // namespace

std::optional<QByteArray> SystemKeychain::read(const QString& account) const {
    const QByteArray service = service_.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service.constData(), "account", name.constData(), nullptr);
    check(error);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray result(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

void SystemKeychain::write(const QByteArray& bytes, const QString& account) {
    const QByteArray service = service_.toUtf8();
    const QByteArray name = account.toUtf8();
    const QByteArray label = (service_ + QLatin1Char(' ') + account).toUtf8();
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr,
                                      &error, "service", service.constData(), "account", name.constData(),
                                      nullptr);
    secret_value_unref(value);
    check(error);
}

void SystemKeychain::remove(const QString& account) {
    const QByteArray service = service_.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* error = nullptr;
    // Nothing removed (no such item) is not an error.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.constData(), "account",
                               name.constData(), nullptr);
    check(error);
}

}  // namespace vantel
