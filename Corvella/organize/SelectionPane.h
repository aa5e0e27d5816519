#pragma once

#include "components/ModelBinding.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The pane shown while two or more conversations are selected: how many, whether they all sit in
// the inbox (which names the first button), the snooze presets, and the actions, which run the
// window's selection actions on the model.
namespace corvella::app {

class AppModel;
class InboxState;

class SelectionPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(bool allInInbox READ allInInbox NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
public:
    explicit SelectionPane(QObject* parent = nullptr);
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);

    int count() const;
    QString heading() const { return QString::number(count()) + QStringLiteral(" conversas selecionadas"); }
    bool allInInbox() const;
    bool shown() const { return count() >= 2; }

    // "Adiar": one entry per preset, the title, " · " and the label of its moment.
    Q_INVOKABLE QVariantList snoozeEntries() const;
    Q_INVOKABLE void archive();
    Q_INVOKABLE void trash();
    Q_INVOKABLE void spam();
    Q_INVOKABLE void markRead();
    Q_INVOKABLE void star();
    Q_INVOKABLE void snooze(int index);
    Q_INVOKABLE void clear();

signals:
    void changed();

private:
    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
};

} // namespace corvella::app
