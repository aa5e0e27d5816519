#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What the composers' templates menu and sender picker offer: the reply templates with their
// variables filled for the addressee, the composer's text saved as a template, and the account's
// own address followed by its aliases.
namespace corvella::app {

class TemplatesMenuState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    // The composer's current text.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    // The name or address written to; empty when there is none.
    Q_PROPERTY(QString addressee READ addressee WRITE setAddressee NOTIFY changed)
    // {id, name} in the model's order.
    Q_PROPERTY(QVariantList templates READ templates NOTIFY changed)
    Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
public:
    explicit TemplatesMenuState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QString text() const { return text_; }
    void setText(const QString& text);
    QString addressee() const { return addressee_; }
    void setAddressee(const QString& addressee);
    QVariantList templates() const;
    bool saveEnabled() const;

    // The template's body with "{nome}", "{data}" and "{mês atual}" filled now.
    Q_INVOKABLE QString filled(const QString& id) const;
    // Saves the whole text, untrimmed, as a new template of that name; a refusal shows nothing.
    Q_INVOKABLE void saveAs(const QString& name);

signals:
    void changed();

private:
    QPointer<AppModel> model_;
    QString text_;
    QString addressee_;
};

class AliasPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    // The account ({id, name, address}).
    Q_PROPERTY(QVariantMap account READ account WRITE setAccount NOTIFY changed)
    // {label, value}: the account itself (value empty), then each alias (value its address).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit AliasPickerState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QVariantMap account() const { return account_; }
    void setAccount(const QVariantMap& account);
    QVariantList rows() const;
    // The row of a value: an absent or empty alias is the account's own row; an address no row
    // holds shows no row.
    Q_INVOKABLE int indexOf(const QVariant& alias) const;

signals:
    void changed();

private:
    QPointer<AppModel> model_;
    QVariantMap account_;
};

} // namespace corvella::app
