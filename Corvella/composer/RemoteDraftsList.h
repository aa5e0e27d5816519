#pragma once

#include "components/ModelBinding.h"
#include "model/session/RemoteDrafts.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace corvella::app {

class AppModel;

// The drafts begun on another device that no open conversation offers, for the new-mail window's
// menu: one row per draft ({id, subject, detail}) in the model's order, and the title with the count.
class RemoteDraftsList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    explicit RemoteDraftsList(QObject* parent = nullptr) : QObject(parent) {}

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    QVariantList rows() const;
    int count() const;
    QString title() const;
    // The draft of a row as a map of its nine fields; empty when it is no longer offered.
    Q_INVOKABLE QVariantMap draft(const QString& id) const;
    static QVariantMap toMap(const RemoteDraft& draft);

signals:
    void changed();

private:
    ModelBinding<AppModel> model_;
};

} // namespace corvella::app
