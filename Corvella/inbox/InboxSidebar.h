#pragma once

#include "components/ModelBinding.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The sidebars and the rail for QML: the mail sidebar's views, accounts, folder sections and tags,
// the bill and task sidebars' groups, and the rail's areas with their pending counts; choosing a row
// writes the inbox state. Account actions leave as `connectRequested`, the footer's link as
// `settingsRequested`, for the shell to connect.
namespace corvella::app {

class AppModel;
class InboxState;
class UserDefaults;

class InboxSidebar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY wiringChanged)
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY wiringChanged)
    Q_PROPERTY(QString area READ area NOTIFY areaChanged)
    Q_PROPERTY(QVariantList views READ views NOTIFY viewsChanged)
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(QVariantList folderSections READ folderSections NOTIFY folderSectionsChanged)
    Q_PROPERTY(QVariantList tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(QVariantList rail READ rail NOTIFY railChanged)
    Q_PROPERTY(QVariantList billRows READ billRows NOTIFY billRowsChanged)
    Q_PROPERTY(QVariantList taskRows READ taskRows NOTIFY taskRowsChanged)
    Q_PROPERTY(bool useProviderAvatars READ useProviderAvatars NOTIFY changed)
    // Folder lists ({target, title} by account id) shown in place of the model's move targets, for
    // previews and tests; empty: the model's.
    Q_PROPERTY(QVariantMap folderLists READ folderLists WRITE setFolderLists NOTIFY changed)

public:
    explicit InboxSidebar(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);

    QString area() const;
    QVariantList views() const { return views_; }
    QVariantList accounts() const { return accounts_; }
    QVariantList folderSections() const { return folderSections_; }
    QVariantList tags() const { return tags_; }
    QVariantList rail() const { return rail_; }
    QVariantList billRows() const { return billRows_; }
    QVariantList taskRows() const { return taskRows_; }
    bool useProviderAvatars() const;
    QVariantMap folderLists() const { return folderLists_; }
    void setFolderLists(const QVariantMap& lists);

    Q_INVOKABLE void rebuild();
    Q_INVOKABLE void chooseView(const QString& view);
    Q_INVOKABLE void chooseAccount(const QString& id);
    Q_INVOKABLE void chooseFolder(const QString& accountId, const QString& target, const QString& title);
    Q_INVOKABLE void chooseTag(const QString& name);
    Q_INVOKABLE void chooseArea(const QString& area);
    Q_INVOKABLE void chooseBillRow(int row);
    Q_INVOKABLE void chooseTaskRow(int row);
    Q_INVOKABLE void setFolderExpanded(const QString& accountId, bool expanded);
    Q_INVOKABLE void reconnect(const QString& accountId);
    Q_INVOKABLE void addAccount();
    Q_INVOKABLE void openSettings() { Q_EMIT settingsRequested(); }

signals:
    void wiringChanged();
    // One signal per list, sent only when the list is not what it was: a read mark that changes one
    // count must not make QML lay out every list of the sidebar again.
    void areaChanged();
    void viewsChanged();
    void accountsChanged();
    void folderSectionsChanged();
    void tagsChanged();
    void railChanged();
    void billRowsChanged();
    void taskRowsChanged();
    // The provider-avatar choice and the stand-in folder lists.
    void changed();
    // {kind: "reconnect", accountId} or {kind: "choose"}.
    void connectRequested(const QVariantMap& target);
    void settingsRequested();

private:
    void schedule();
    UserDefaults* defaults() const;
    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    QTimer pending_;
    QVariantList views_, accounts_, folderSections_, tags_, rail_, billRows_, taskRows_;
    QVariantMap folderLists_;
    QString lastArea_;
    std::optional<bool> lastProviderAvatars_;
    QVariantList lastTags_;
    bool tagsSeen_ = false;
};

} // namespace corvella::app
