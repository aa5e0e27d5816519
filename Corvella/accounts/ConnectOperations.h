#pragma once

#include "accounts/ConnectRules.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

// What the sign-in forms ask of the application model: connect with a password request, run a
// browser sign-in command, cancel a waiting browser sign-in. Each answers on the main thread with
// nothing (connected) or the sentence to show under the form. The forms never talk to the engine.
namespace corvella::app {

class AppModel;

using ConnectDone = std::function<void(std::optional<QString>)>;

class ConnectOperations {
public:
    virtual ~ConnectOperations() = default;
    // "mail_connect_password" with {request}; a new connection when the request expects no account.
    virtual void connect(const PasswordRequest& request, ConnectDone done) = 0;
    virtual void runConnect(const QString& command, const QJsonObject& arguments,
                            std::optional<Provider> provider, bool newConnection, ConnectDone done) = 0;
    // "gmail_cancel"; whatever it answers is dropped.
    virtual void cancelConnect() = 0;

    // The operations the views use: the model's own unless a test set others.
    static ConnectOperations* forModel(AppModel* model);
    static void setOverride(ConnectOperations* operations);
};

} // namespace corvella::app
