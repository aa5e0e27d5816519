#pragma once

#include "components/ModelBinding.h"
#include "model/session/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

// The mailing lists of every account as the subscriptions view shows them: the last list the
// engine answered, whether the last load or unsubscribe failed, and the one subscription whose
// unsubscribe request runs. One per main window. Every operation returns at once and changes
// nothing without an engine; replies land on the main thread, the last to arrive winning.
namespace corvella::app {

class AppModel;
class InboxState;

class SubscriptionStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList items READ itemsValue NOTIFY itemsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QString working READ workingValue NOTIFY workingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY itemsChanged)
    // The window's selection: the `subscriptionId` of its inbox state.
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY selectionChanged)
public:
    explicit SubscriptionStore(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);
    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);
    QString selectedId() const;
    void setSelectedId(const QString& id);
    // Opens the list's conversation in the window (the detail's recent messages).
    Q_INVOKABLE void openThread(const QString& accountId, const QString& threadId);

    const std::optional<std::vector<Subscription>>& items() const { return items_; }
    bool loaded() const { return items_.has_value(); }
    bool failed() const { return failed_; }
    const std::optional<QString>& working() const { return working_; }
    QString workingValue() const { return working_.value_or(QString()); }
    QString subtitle() const { return subscriptionsSubtitle(items_); }
    // One map per subscription whose account the model knows, for the list's rows.
    QVariantList itemsValue() const;
    const Subscription* find(const QString& id) const;

    void load(std::function<void()> then = {});
    // A flag left none is sent as null: the engine keeps what it has.
    void mark(const Subscription& s, std::optional<bool> organized, std::optional<bool> notNewsletter,
              std::function<void()> then = {});
    void unsubscribe(const Subscription& s, const QString& method, std::function<void()> then = {});

    // The views' entries, by subscription id.
    Q_INVOKABLE void reload() { load(); }
    Q_INVOKABLE void setOrganized(const QString& id, bool on);
    Q_INVOKABLE void setNotNewsletter(const QString& id, bool on);
    // The confirmation's button: one-click, else by e-mail; nothing when neither is offered now.
    Q_INVOKABLE void confirmUnsubscribe(const QString& id);
    // "Abrir página de descadastro": records the opening and opens the page in the browser.
    Q_INVOKABLE void openPage(const QString& id);
    // Everything the detail view shows of one subscription, or an empty map.
    Q_INVOKABLE QVariantMap detail(const QString& id) const;

signals:
    void appModelChanged();
    void itemsChanged();
    void failedChanged();
    void workingChanged();
    void selectionChanged();

private:
    void setItems(std::optional<std::vector<Subscription>> items);
    void setFailed(bool failed);
    void setWorking(std::optional<QString> id);
    QVariantMap row(const Subscription& s) const;
    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    std::optional<std::vector<Subscription>> items_;
    bool failed_ = false;
    std::optional<QString> working_;
};

} // namespace corvella::app
