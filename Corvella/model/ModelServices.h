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

class AppModel;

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

// Scheduling of classification passes: it keeps the key of the model's mail and is told when to
// start over. The passes themselves come with the assistant.
class TurnAnalysis {
public:
    void request(const QString& key, bool enabled, std::function<void()> work) {
        if (!enabled) {
            reset();
            return;
        }
        key_ = key;
        work_ = std::move(work);
    }
    void reset() {
        key_.clear();
        work_ = nullptr;
    }
    const QString& key() const { return key_; }

private:
    QString key_;
    std::function<void()> work_;
};

// The floating turn-alert panel.
class TurnAlertController {
public:
    void removeStale(const AppModel&) {}
};

// No software-update framework here: the "no updater" path.
class Updater {};

} // namespace corvella::app
