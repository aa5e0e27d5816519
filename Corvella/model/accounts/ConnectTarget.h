#pragma once

#include "model/accounts/Provider.h"

#include <QHash>
#include <QString>
#include <optional>

// What a caller asks the connect sheet for: connect a given provider, reconnect an existing account,
// or let the person choose. Its id tells one sheet from another and is how QML carries a target:
// the provider's raw value, "reconnect:" and the account's identifier, or "choose".
namespace corvella::app {

struct ConnectTarget {
    enum class Kind { provider, reconnect, choose };
    Kind kind = Kind::choose;
    Provider provider = Provider::imap; // provider only
    QString accountId;                  // reconnect only

    static ConnectTarget forProvider(Provider p) { return {Kind::provider, p, {}}; }
    static ConnectTarget forReconnect(const QString& id) { return {Kind::reconnect, Provider::imap, id}; }
    static ConnectTarget choosing() { return {}; }

    QString id() const {
        switch (kind) {
        case Kind::provider:
            return provider.rawValue();
        case Kind::reconnect:
            return QStringLiteral("reconnect:") + accountId;
        case Kind::choose:
            break;
        }
        return QStringLiteral("choose");
    }

    // The target of an id; nothing for a text that names none.
    static std::optional<ConnectTarget> fromId(const QString& id) {
        if (id == QLatin1String("choose"))
            return choosing();
        if (id.startsWith(QLatin1String("reconnect:")))
            return forReconnect(id.mid(10));
        if (auto p = Provider::fromRawValue(id))
            return forProvider(*p);
        return std::nullopt;
    }

    bool operator==(const ConnectTarget& other) const {
        if (kind != other.kind)
            return false;
        if (kind == Kind::provider)
            return provider == other.provider;
        return kind == Kind::choose || accountId == other.accountId;
    }
};

inline size_t qHash(const ConnectTarget& target, size_t seed = 0) {
    return qHash(target.id(), seed);
}

} // namespace corvella::app
