#include "platform/Keychain.h"

#include <libsecret/secret.h>

namespace corvella::app {

namespace {

// Found by the two attributes alone (the schema name is not matched), so secret-tool sees the
// same items.
const SecretSchema* schema() {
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
    if (!error)
        return false;
    g_error_free(error);
    return true;
}

} // namespace

std::optional<QString> SecretServiceKeychain::read(const QString& service, const QString& account) {
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.constData(), "account",
                                               a.constData(), nullptr);
    if (failed(error) || !value) {
        if (value)
            secret_password_free(value);
        return std::nullopt;
    }
    QString secret = QString::fromUtf8(value);
    secret_password_free(value);
    return secret;
}

bool SecretServiceKeychain::write(const QString& service, const QString& account, const QString& secret) {
    GError* error = nullptr;
    const QByteArray s = service.toUtf8(), a = account.toUtf8(), v = secret.toUtf8();
    const QByteArray label = QStringLiteral("Corvella: %1").arg(service).toUtf8();
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       v.constData(), nullptr, &error, "service",
                                                       s.constData(), "account", a.constData(), nullptr);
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

} // namespace corvella::app
