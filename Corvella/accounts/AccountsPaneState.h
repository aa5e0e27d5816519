#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The settings' accounts pane: the account list with its selection, and the detail of one account
// with its texts and its commands (rename, try again, remove). The views bind these; every rule of
// what they show is here or in model/AccountLabels.
namespace corvella::app {

class AccountsListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    // Each account of the snapshot in its order: {id, name, address, provider, color, providerLabel}.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // Whether the selection names an account of the snapshot.
    Q_PROPERTY(bool selectionFound READ selectionFound NOTIFY accountsChanged)
public:
    explicit AccountsListState(QObject* parent = nullptr) : QObject(parent) {}

    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QVariantList accounts() const;
    QString selection() const { return selection_; }
    void setSelection(const QString& id);
    bool selectionFound() const;

    // The pane was shown: an empty selection takes the first account; a set one stays, even when
    // it names no account any more.
    Q_INVOKABLE void shown();

signals:
    void modelChanged();
    void accountsChanged();
    void selectionChanged();

private:
    QPointer<AppModel> model_;
    QMetaObject::Connection snapshot_;
    QString selection_;
};

class AccountDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    // {id, name, address, provider, color, connectionState}
    Q_PROPERTY(QVariantMap account READ account NOTIFY changed)
    // The provider whose logo the header shows: a text that names no provider shows "imap".
    Q_PROPERTY(QString logoProvider READ logoProvider NOTIFY changed)
    // "none", "reconnect" or "failed".
    Q_PROPERTY(QString attention READ attention NOTIFY changed)
    Q_PROPERTY(QString syncText READ syncText NOTIFY changed)
    Q_PROPERTY(QString syncSymbol READ syncSymbol NOTIFY changed)
    // "plain", "green", "orange" or "red".
    Q_PROPERTY(QString syncTint READ syncTint NOTIFY changed)
    Q_PROPERTY(QString coverage READ coverage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString busyText READ busyText NOTIFY changed)
    Q_PROPERTY(bool hasServer READ hasServer NOTIFY changed)
    Q_PROPERTY(QString imapLine READ imapLine NOTIFY changed)
    Q_PROPERTY(QString smtpLine READ smtpLine NOTIFY changed)
    // Empty when the user name is the address.
    Q_PROPERTY(QString userLine READ userLine NOTIFY changed)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY changed)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY changed)
    // The sentence of the last failed command started here; empty after a success.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit AccountDetailState(QObject* parent = nullptr) : QObject(parent) {}

    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QString accountId() const { return accountId_; }
    void setAccountId(const QString& id);
    bool found() const { return account_.has_value(); }
    QVariantMap account() const;
    QString logoProvider() const;
    QString attention() const;
    QString syncText() const;
    QString syncSymbol() const;
    QString syncTint() const;
    QString coverage() const;
    bool busy() const { return model_ && model_->accountBusy(); }
    QString busyText() const;
    bool hasServer() const { return account_ && account_->server; }
    QString imapLine() const;
    QString smtpLine() const;
    QString userLine() const;
    QString removalTitle() const;
    QString removalMessage() const;
    QString error() const { return error_; }

    // Return in the name field: answers the text the field shows afterwards. A blank or unchanged
    // name sends nothing and shows the current name; another is sent trimmed of spaces and tabs,
    // and the field keeps what was typed.
    Q_INVOKABLE QString rename(const QString& typed);
    // "Tentar de novo": signs in again and reconnects.
    Q_INVOKABLE void refresh();
    // "Remover": disconnects the account and forgets its secret.
    Q_INVOKABLE void remove();

signals:
    void changed();
    void errorChanged();

private:
    void reload();
    // Every command's answer replaces the error: a success clears it.
    AppModel::AccountDone answer();

    QPointer<AppModel> model_;
    QString accountId_;
    std::optional<MailAccount> account_;
    std::optional<SyncStatus> status_;
    QString error_;
};

} // namespace corvella::app
