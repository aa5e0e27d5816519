#pragma once

#include "components/ModelBinding.h"
#include "model/mail/Conversation.h"
#include "model/mail/OperationRecords.h"
#include "model/session/MailRecords.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

// What the move, snooze and tag popovers and the sidebar's drop rows offer for a conversation of the
// model, as QML binds it. The rules are the model's; these hold the view state and call the model.
namespace corvella::app {

class AppModel;
class InboxState;

// A conversation of the model by its id; the popovers follow it as the model rebuilds.
class ConversationChoices : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
public:
    using QObject::QObject;
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);
    QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    const Conversation* conversation() const;
    QDateTime now() const;

signals:
    void changed();

protected:
    ModelBinding<AppModel> model_;
    QString conversationId_;
};

// The move popover: the visible targets for the filter, the search field, the loading row.
class MoveChoices : public ConversationChoices {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
public:
    explicit MoveChoices(QObject* parent = nullptr);
    QString filter() const { return filter_; }
    void setFilter(const QString& filter);
    // Maps of kind, target, title and symbol.
    QVariantList rows() const;
    bool showsSearch() const;
    bool loading() const;
    // Starts afresh and reads the account's folders again.
    Q_INVOKABLE void opened();
    // The first visible row (Return), or an empty map when none shows.
    Q_INVOKABLE QVariantMap first() const;

private:
    QString filter_;
};

// The snooze popover: the snoozed line, the presets with their labels and the note.
class SnoozeChoices : public ConversationChoices {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool snoozed READ snoozed NOTIFY changed)
    Q_PROPERTY(QString snoozedLine READ snoozedLine NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
public:
    explicit SnoozeChoices(QObject* parent = nullptr);
    bool snoozed() const;
    QString snoozedLine() const;
    QString note() const;
    // Computed at each drawing: maps of title, detail and date.
    Q_INVOKABLE QVariantList presets() const;
    Q_INVOKABLE void snooze(const QDateTime& until);
    Q_INVOKABLE void wake();
};

// The tag popover and the sidebar's tag dialogs.
class TagChoices : public ConversationChoices {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList tags READ tags NOTIFY changed)
    Q_PROPERTY(bool tagged READ tagged NOTIFY changed)
public:
    explicit TagChoices(QObject* parent = nullptr);
    // Maps of id, name and checked (the conversation has a tag of that name).
    QVariantList tags() const;
    bool tagged() const;
    Q_INVOKABLE void setTag(const QString& tagId, bool on);
    // Return in the field: answers through `submitted` whether the field empties (false: the name is
    // taken or the creation failed, and the refusal shows).
    Q_INVOKABLE void submit(const QString& name);
    Q_INVOKABLE void rename(const QString& tagId, const QString& name);
    Q_INVOKABLE void remove(const QString& tagId);

signals:
    void submitted(bool cleared);
};

// The first tag whose name is the same as the typed one (case and accents aside), or none.
std::optional<TagInfo> sameTag(const std::vector<TagInfo>& tags, const QString& typed);
// The typed name trimmed of spaces and tabs.
QString trimmedTagName(const QString& typed);

// One sidebar row that takes dropped conversations: a view ("inbox", "starred", ...), a tag or an
// account's folder.
class ConversationDropTarget : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY changed)
    Q_PROPERTY(QString view MEMBER view_ NOTIFY changed)
    Q_PROPERTY(QString tagId MEMBER tagId_ NOTIFY changed)
    Q_PROPERTY(QString tagName MEMBER tagName_ NOTIFY changed)
    Q_PROPERTY(QString account MEMBER account_ NOTIFY changed)
    Q_PROPERTY(QString folderTarget MEMBER folderTarget_ NOTIFY changed)
    Q_PROPERTY(QString folderTitle MEMBER folderTitle_ NOTIFY changed)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)
public:
    explicit ConversationDropTarget(QObject* parent = nullptr);
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);
    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);
    void setInbox(InboxState* inbox);

    // The private drag type the list's rows offer.
    static QString dragType() { return QStringLiteral("application/x-corvella-conversations"); }
    QString mimeType() const { return dragType(); }
    // Whether a drag may hover: one begun in this process.
    Q_INVOKABLE bool accepts(bool fromThisProcess) const { return fromThisProcess; }
    // Takes the dropped texts; true when at least one conversation matched.
    Q_INVOKABLE bool receive(const QStringList& texts);
    // What the row stands for carried out on the matched conversations.
    void perform(const std::vector<Conversation>& list);

signals:
    void changed();

private:
    void move(const std::vector<Conversation>& list, const MoveTarget& target);
    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    QString view_;
    QString tagId_;
    QString tagName_;
    QString account_;
    QString folderTarget_;
    QString folderTitle_;
};

} // namespace corvella::app
