#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The account states outside the settings: the sidebar row of one account and the banner of the
// accounts whose sync stopped. They follow every snapshot; only the banner's "Tentar de novo" sends.
namespace corvella::app {

class AccountRowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    // "secondary" or "red".
    Q_PROPERTY(QString stateTint READ stateTint NOTIFY changed)
    // The spinner turns while the account connects or syncs.
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    // name · provider, a line break, the address.
    Q_PROPERTY(QString help READ help NOTIFY changed)
public:
    explicit AccountRowState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QString accountId() const { return accountId_; }
    void setAccountId(const QString& id);
    QString stateText() const;
    QString stateTint() const;
    bool syncing() const;
    QString help() const;

signals:
    void changed();

private:
    void reload();
    QPointer<AppModel> model_;
    QString accountId_;
    std::optional<MailAccount> account_;
    std::optional<SyncStatus> status_;
    bool inHand_ = false;
};

class AccountAttentionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    // {account: {id, name, color, ...}, state: "reconnect"|"failed", stateText, buttonText}
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Nothing to show: no account needs the user and no message is left.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
public:
    explicit AccountAttentionState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QVariantList entries() const;
    QString error() const { return error_; }
    bool busy() const { return model_ && model_->accountBusy(); }
    bool empty() const;

    // "Tentar de novo" of a stopped account: its answer replaces the message (a success clears it).
    Q_INVOKABLE void retry(const QString& accountId);

signals:
    void changed();

private:
    QPointer<AppModel> model_;
    QString error_;
};

} // namespace corvella::app
