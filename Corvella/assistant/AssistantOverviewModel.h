#pragma once

#include "components/ModelBinding.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

// The assistant's start page: the accounts it consults, the three quick queries with the one the
// session answers highlighted, and the words of the page in its language. It keeps nothing itself:
// the scope and the query live in the session.
namespace corvella::app {

class AppModel;

class AssistantOverviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    // "Todas as contas" first, then each account of the snapshot by name.
    Q_PROPERTY(QStringList scopeLabels READ scopeLabels NOTIFY changed)
    Q_PROPERTY(int scopeIndex READ scopeIndex WRITE setScopeIndex NOTIFY changed)
    // Each quick entry: title, subtitle, symbol and whether it is the session's query.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)

public:
    explicit AssistantOverviewModel(QObject* parent = nullptr) : QObject(parent) {}

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);

    QStringList scopeLabels() const;
    // The choice that shows the session's scope; a scope on an account not listed shows none (-1).
    int scopeIndex() const;
    // Writes the scope; the first choice is all accounts.
    void setScopeIndex(int index);
    QVariantList entries() const;

    Q_INVOKABLE QString text(const QString& key) const;
    // Runs a quick entry's query with its title as the question.
    Q_INVOKABLE void choose(int entry);

signals:
    void changed();

private:
    ModelBinding<AppModel> model_;
};

} // namespace corvella::app
