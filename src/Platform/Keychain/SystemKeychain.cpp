/*
 * Stores secrets in the desktop's Secret Service through blocking libsecret calls, with the
 * service and account attributes as the key. Reading, writing and removing use libsecret's
 * password calls; labels, and the question whether an item is merely locked, go through itemsOf,
 * which searches for the items themselves. Errors arrive as a GError and pass through check, which
 * turns them into a KeychainError. Because check throws, each method releases its libsecret
 * objects before calling it.
 */
#include "Platform/Keychain/SystemKeychain.h"

#include "Platform/Keychain/KeychainError.h"

#include <libsecret/secret.h>

#include <gio/gio.h>

namespace vantel {

namespace {

// The static value gives libsecret one schema at a fixed address for the whole run. The attribute
// names must match the names passed in the calls below, and the entry with a null name ends the
// list.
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

// A refused or dismissed unlock, or a collection that stays locked.
bool isAccessDenied(const GError* error) {
    // Three sources can report a refusal: libsecret itself, GIO, and the Secret Service's own
    // D-Bus error name. The last is compared as text.
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return true;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return true;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) return true;
    if (g_dbus_error_is_remote_error(error)) {
        gchar* name = g_dbus_error_get_remote_error(error);
        const bool denied = name && (g_str_equal(name, "org.freedesktop.Secret.Error.IsLocked") ||
                                     g_str_equal(name, "org.freedesktop.DBus.Error.AccessDenied"));
        // The name is an allocated copy, so the comparison has to be finished before it is freed;
        // g_free accepts null.
        g_free(name);
        return denied;
    }
    return false;
}

// Throws the error, if any, and frees it.
void check(GError* error) {
    if (!error) return;
    // Built before the error is freed, because the code, the message and the kind are all read
    // from it.
    KeychainError failure(
        error->code, QString::fromUtf8(error->message),
        isAccessDenied(error) ? KeychainError::Kind::accessDenied : KeychainError::Kind::unavailable);
    g_error_free(error);
    throw failure;
}

// The items of one account, locked ones included, unlocking nothing. The caller frees
// the list with g_list_free_full(list, g_object_unref).
GList* itemsOf(const QString& service, const QString& account) {
    GError* error = nullptr;
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    check(error);
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GHashTable* attributes =
        secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr);
    // SECRET_SEARCH_ALL asks for all matches instead of just one. Without the unlock flag no
    // prompt appears, and without the load flag the secrets themselves are not fetched.
    GList* items =
        secret_service_search_sync(secrets, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(secrets);
    // Checked only after the attributes and the service reference are released, since a throw
    // would leak them. With no match the list is null, which is how callers recognise a missing
    // item.
    check(error);
    return items;
}

}  // namespace

std::optional<QByteArray> SystemKeychain::read(const QString& account) const {
    const QByteArray service = service_.toUtf8();
    const QByteArray name = account.toUtf8();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service.constData(), "account", name.constData(), nullptr);
    check(error);
    if (!value) {
        // Nothing unlocked came back: absent, or present but still locked.
        GList* items = itemsOf(service_, account);
        // The answer is taken before the list is freed, so that the throw below leaks nothing.
        const bool locked = items != nullptr;
        g_list_free_full(items, g_object_unref);
        if (locked)
            throw KeychainError(SECRET_ERROR_IS_LOCKED, QStringLiteral("The keyring item is locked."),
                                KeychainError::Kind::accessDenied);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Copies the bytes, which belong to the value and go away with its last reference. The
    // explicit length keeps zero bytes inside a secret, and an empty secret still returns a value,
    // not nullopt.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return result;
}

// Without a label of its own an item is shown as service and account: service "mail" with account
// "token" gives "mail token".
void SystemKeychain::write(const QByteArray& bytes, const QString& account) {
    write(bytes, account, service_ + QLatin1Char(' ') + account);
}

void SystemKeychain::write(const QByteArray& bytes, const QString& account, const QString& label) {
    const QByteArray service = service_.toUtf8();
    const QByteArray name = account.toUtf8();
    const QByteArray title = label.toUtf8();
    // The length is passed explicitly, so a secret containing zero bytes is stored whole.
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream");
    GError* error = nullptr;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, title.constData(), value, nullptr,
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

std::optional<QString> SystemKeychain::label(const QString& account) const {
    GList* items = itemsOf(service_, account);
    if (!items) return std::nullopt;
    // Only the first match is asked, while setLabel renames all matches. A missing label text
    // becomes an empty string, so nullopt still means that there is no item.
    gchar* text = secret_item_get_label(SECRET_ITEM(items->data));
    const QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    g_list_free_full(items, g_object_unref);
    return result;
}

void SystemKeychain::setLabel(const QString& account, const QString& label) {
    GList* items = itemsOf(service_, account);
    const QByteArray title = label.toUtf8();
    GError* error = nullptr;
    // Stops at the first error, because a GError that is already set must not be passed to another
    // call; items renamed before it keep the new label. With no items the loop does not run and
    // the call quietly does nothing.
    for (GList* item = items; item && !error; item = item->next)
        secret_item_set_label_sync(SECRET_ITEM(item->data), title.constData(), nullptr, &error);
    g_list_free_full(items, g_object_unref);
    check(error);
}

}  // namespace vantel
