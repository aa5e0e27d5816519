#pragma once

#include "model/Conversation.h"
#include "model/MailRecords.h"
#include "model/PhotoStores.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Objects the application model owns whose own features come later: each offers the operations the
// model's start-up, snapshot application and rebuild call, with the behaviour visible so far; the
// rest does nothing until its feature is built.
namespace corvella::app {

// The assistant's exchange; it follows the accounts the snapshot lists.
class AssistantSession {
public:
    void setConnectedAccounts(const QSet<QString>& accounts) {
        if (accounts == accounts_)
            return;
        accounts_ = accounts;
        if (chosenAccount_ && !accounts_.contains(*chosenAccount_))
            chosenAccount_.reset();
    }
    void reset() { chosenAccount_.reset(); }
    const QSet<QString>& connectedAccounts() const { return accounts_; }

private:
    QSet<QString> accounts_;
    std::optional<QString> chosenAccount_;
};

// No software-update framework here: the "no updater" path.
class Updater {};

} // namespace corvella::app
