#pragma once

#include "model/session/MailRecords.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace corvella::app {

// The argument record of "mail_connect_password": a new account, or the reconnection of the account
// `expectedAccountId` names.
struct PasswordRequest {
    QString provider; // a Provider's raw value
    QString label;
    QString color;
    QString address;
    QString password;
    std::optional<QString> username;
    std::optional<MailServer> server;
    std::optional<QString> expectedAccountId;
    bool operator==(const PasswordRequest&) const = default;
    // Absent keys are left out, never written as null.
    QJsonObject toJson() const;
};

} // namespace corvella::app
