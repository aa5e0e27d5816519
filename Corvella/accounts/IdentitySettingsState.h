#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The settings' lists of sending addresses (one account's) and of reply templates: their rows, what
// a new one starts with, and the saves and deletes their sheets and rows start. The sheets edit
// copies; a list changes only when the engine's answer replaces the model's.
namespace corvella::app {

class AliasesEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY changed)
    // {accountId, address, name, replyTo, signature, detail}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit AliasesEditorState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QString accountId() const { return accountId_; }
    void setAccountId(const QString& id);
    QVariantList rows() const;

    // A new alias: the account's name already in "Nome", everything else empty.
    Q_INVOKABLE QVariantMap newAlias() const;
    Q_INVOKABLE bool canSave(const QString& address) const;
    // Sends the alias as typed; `saved` answers whether the engine stored it.
    Q_INVOKABLE void save(const QVariantMap& alias);
    Q_INVOKABLE void remove(const QVariantMap& alias);

signals:
    void changed();
    void saved(bool ok);

private:
    QPointer<AppModel> model_;
    QString accountId_;
};

class TemplatesSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    // {id, name, body, preview}
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit TemplatesSectionState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QVariantList rows() const;

    Q_INVOKABLE bool canSave(const QString& name, const QString& body) const;
    // An empty id makes a new template; `saved` answers whether the engine stored it.
    Q_INVOKABLE void save(const QString& id, const QString& name, const QString& body);
    Q_INVOKABLE void remove(const QString& id);

signals:
    void changed();
    void saved(bool ok);

private:
    QPointer<AppModel> model_;
};

MailAlias aliasFromMap(const QVariantMap& map);
QVariantMap aliasMap(const MailAlias& alias);

} // namespace corvella::app
