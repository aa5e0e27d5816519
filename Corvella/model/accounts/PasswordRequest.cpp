/*
 * Writes a password connection as JSON with five keys that are present even when their text is
 * empty, plus up to three optional ones.
 */
#include "model/accounts/PasswordRequest.h"

namespace corvella::app {

QJsonObject PasswordRequest::toJson() const {
    QJsonObject o{{QStringLiteral("provider"), provider},
                  {QStringLiteral("label"), label},
                  {QStringLiteral("color"), color},
                  {QStringLiteral("address"), address},
                  {QStringLiteral("password"), password}};
    // Tests presence, not content: a username set to "" is still written.
    if (username)
        o.insert(QStringLiteral("username"), *username);
    if (server)
        o.insert(QStringLiteral("server"), server->toJson());
    if (expectedAccountId)
        o.insert(QStringLiteral("expectedAccountId"), *expectedAccountId);
    return o;
}

} // namespace corvella::app
