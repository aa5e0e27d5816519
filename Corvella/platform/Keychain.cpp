/*
 * Stores, finds and deletes short text secrets in the desktop's Secret Service through libsecret's
 * synchronous calls. Items are addressed by a service and an account attribute, both declared in
 * one shared schema that the calls pass along. No state is kept between calls, so every result
 * reflects the keyring at that moment. Errors from the service go through one helper that frees
 * them, and callers learn only that there is no value, false or an empty list.
 */
#include "platform/Keychain.h"

#include <libsecret/secret.h>

namespace corvella::app {

namespace {

// Found by the two attributes alone (the schema name is not matched), so secret-tool sees the
// same items.
const SecretSchema* schema() {
    // Static, so the returned pointer stays valid for the whole run. The entry with a null name
    // ends the attribute list.
    static const SecretSchema theSchema = {"com.corvella.app.Secret",
                                           SECRET_SCHEMA_DONT_MATCH_NAME,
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
                                           nullptr};
    return &theSchema;
}

// The keychain's own error text is dropped: it may name the item.
bool failed(GError* error) {
    // Takes ownership: a set error is freed here, so the caller must not touch it afterwards.
    if (!error)
        return false;
    g_error_free(error);
    return true;
}

} // namespace

std::optional<QString> SecretServiceKeychain::read(const QString& service, const QString& account) {
    GError* error = nullptr;
    // Named buffers keep the UTF-8 bytes alive while libsecret reads the raw pointers. The
    // attributes are passed as name and value pairs, ended by a nullptr.
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                               a.constData(), nullptr);
    // A null value without an error means no item matched. An item holding empty text is not null
    // and comes back as an empty string, distinct from nullopt.
    if (failed(error) || !value) {
        if (value)
            secret_password_free(value);
        return std::nullopt;
    }
    QString secret = QString::fromUtf8(value);
    // libsecret's own free function wipes the password's memory before releasing it.
    secret_password_free(value);
    return secret;
}

bool SecretServiceKeychain::write(const QString& service, const QString& account, const QString& secret) {
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), v = secret.toUtf8();
    const QByteArray label = QStringLiteral("Corvella: %1").arg(service).toUtf8();
    // Storing under a service and account already present in the collection updates that item
    // instead of adding a second.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       v.constData(), nullptr, &error, "service",
                                                       s.constData(), "account", a.constData(), nullptr);
    // The error is tested first so that it is freed even when nothing was stored.
    return !failed(error) && stored;
}

bool SecretServiceKeychain::remove(const QString& service, const QString& account) {
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    // FALSE without an error means there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(),
                               nullptr);
    return !failed(error);
}

std::optional<QString> SecretServiceKeychain::readWithoutUnlocking(const QString& service,
                                                                   const QString& account) {
    // A search without SECRET_SEARCH_UNLOCK never raises the keyring's prompt; a locked item is
    // found but its secret cannot be retrieved, so it reads as none.
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    // Without SECRET_SEARCH_ALL libsecret returns at most one match, so the loop below normally
    // runs once or not at all.
    GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_NONE, nullptr, &error, "service",
                                               s.constData(), "account", a.constData(), nullptr);
    if (failed(error))
        return std::nullopt;
    std::optional<QString> secret;
    for (GList* item = found; item && !secret; item = item->next) {
        auto* retrievable = static_cast<SecretRetrievable*>(item->data);
        GError* retrieveError = nullptr;
        SecretValue* value = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, &retrieveError);
        // An item whose secret can't be fetched is skipped, not treated as a failure of the whole
        // read.
        if (failed(retrieveError) || !value)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        const QByteArray raw(bytes, qsizetype(length));
        // Text that is not UTF-8 reads as none.
        QString text = QString::fromUtf8(raw);
        // Decoding replaces invalid bytes, so encoding again gives different ones: a lone FF comes
        // back as EF BF BD and is rejected.
        if (text.toUtf8() == raw)
            secret = text;
        secret_value_unref(value);
    }
    g_list_free_full(found, g_object_unref);
    return secret;
}

QStringList SecretServiceKeychain::accounts(const QString& service) {
    // Attributes only: the secrets are not loaded, so a locked keyring still lists its items.
    GError* error = nullptr;
    const QByteArray s = service.toUtf8();
    // With the account left out, the search matches every item of the service.
    GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               s.constData(), nullptr);
    if (failed(error))
        return {};
    QStringList out;
    for (GList* item = found; item; item = item->next) {
        GHashTable* attributes = secret_retrievable_get_attributes(static_cast<SecretRetrievable*>(item->data));
        if (!attributes)
            continue;
        // The string belongs to the table, so it is copied before the unref. Items without an
        // account attribute are left out, and repeated accounts are not merged.
        if (const auto* account = static_cast<const gchar*>(g_hash_table_lookup(attributes, "account")))
            out.append(QString::fromUtf8(account));
        g_hash_table_unref(attributes);
    }
    g_list_free_full(found, g_object_unref);
    return out;
}

} // namespace corvella::app
