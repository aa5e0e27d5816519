#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Small secrets of the application's own (the metrics token), one text per service and account,
// in the desktop's Secret Service (gnome-keyring, KWallet) through libsecret. The calls block on
// the session bus; they are made seldom and on the main thread.
namespace corvella::app {

class Keychain {
public:
    virtual ~Keychain() = default;
    // None when there is no such item or the keychain cannot be reached.
    virtual std::optional<QString> read(const QString& service, const QString& account) = 0;
    virtual bool write(const QString& service, const QString& account, const QString& secret) = 0;
    // True also when there was nothing to remove.
    virtual bool remove(const QString& service, const QString& account) = 0;
    // Like read, but an item of a locked collection reads as none: nothing asks the user to unlock.
    virtual std::optional<QString> readWithoutUnlocking(const QString& service, const QString& account) {
        return read(service, account);
    }
    // The accounts of the service's items, in no set order; empty when the keychain cannot be read.
    virtual QStringList accounts(const QString& service) {
        (void)service;
        return {};
    }
};

class SecretServiceKeychain : public Keychain {
public:
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;
    std::optional<QString> readWithoutUnlocking(const QString& service, const QString& account) override;
    QStringList accounts(const QString& service) override;
};

} // namespace corvella::app
