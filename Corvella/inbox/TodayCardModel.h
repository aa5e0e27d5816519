#pragma once

#include "components/ModelBinding.h"
#include "model/tasks/TodayItems.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqml.h>

// The card above the inbox that sums up the day: its items, header, badge, the fold (kept in the
// user defaults under "todayCollapsed") and the hide control ("todayHiddenOn", the day it was hidden).
namespace corvella::app {

class AppModel;
class InboxState;

class TodayCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    // The inbox state the card sits in; without one the card shows whenever it has items.
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY changed)
    Q_PROPERTY(int shortList READ shortList WRITE setShortList NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(int shownRows READ shownRows NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(bool badgeUrgent READ badgeUrgent NOTIFY changed)
    Q_PROPERTY(QString date READ date NOTIFY changed)
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed)
public:
    explicit TodayCardModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);
    int shortList() const { return shortList_; }
    void setShortList(int n);
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    bool collapsed() const;
    bool shown() const;
    QVariantList items() const;
    int shownRows() const;
    QString badge() const;
    bool badgeUrgent() const;
    QString date() const;
    QString moreText() const;

    Q_INVOKABLE void toggleCollapsed();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void toggleExpanded() { setExpanded(!expanded_); }
    // Opens an item: its conversation when it has one, else its task, else nothing.
    Q_INVOKABLE void open(const QString& itemId);

    const std::vector<TodayItem>& todayItems() const { return items_; }

signals:
    void changed();
    void openConversation(const QString& conversationId);
    void openTask(const QString& taskId);

private:
    void rebuild();
    QDateTime now() const;
    QString hiddenOn() const;

    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    int shortList_ = 5;
    bool expanded_ = false;
    bool localCollapsed_ = false; // without user defaults (tests)
    QString localHiddenOn_;
    std::vector<TodayItem> items_;
};

} // namespace corvella::app
