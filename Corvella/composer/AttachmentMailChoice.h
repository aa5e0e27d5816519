#pragma once

#include "components/ModelBinding.h"
#include "model/mail/Conversation.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <optional>

namespace corvella::app {

class AppModel;

// The choice behind "Enviar anexos em novo e-mail…" on a message card: which of the message's files
// are offered, which are ticked, and the compose request that "Criar e-mail" hands to the model.
// Nothing is downloaded here; the new-mail pane copies the chosen files when it opens.
class AttachmentMailChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY messageChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY messageChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY messageChanged)
    // {section, name, size}: the name reads "Anexo sem nome" when the file has none, the size as a
    // file size.
    Q_PROPERTY(QVariantList files READ files NOTIFY messageChanged)
    Q_PROPERTY(QStringList selected READ selectedList NOTIFY selectionChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY selectionChanged)

public:
    explicit AttachmentMailChoice(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    const QString& messageId() const { return messageId_; }
    void setMessageId(const QString& id);
    // The message itself, for tests and callers that hold it already (it wins over the ids).
    void setMessage(std::optional<ConversationMessage> message);

    std::optional<ConversationMessage> message() const;
    // Stored messages with at least one file that is not shown inside the body.
    bool shown() const;
    QVariantList files() const;
    const QSet<QString>& selected() const { return selected_; }
    QStringList selectedList() const;
    // At least one offered file is ticked (a ticked section no file has does not count).
    bool canCreate() const;

    // Opening the popover ticks every offered file, whatever was ticked before.
    Q_INVOKABLE void open();
    Q_INVOKABLE void setTicked(const QString& section, bool ticked);
    Q_INVOKABLE bool isTicked(const QString& section) const { return selected_.contains(section); }
    // Asks the model for a new-mail pane with the ticked files of the message; false (and nothing
    // asked) when no seed can be built.
    Q_INVOKABLE bool create();

signals:
    void messageChanged();
    void selectionChanged();

private:
    ModelBinding<AppModel> model_;
    QString conversationId_;
    QString messageId_;
    std::optional<ConversationMessage> given_;
    QSet<QString> selected_;
};

} // namespace corvella::app
