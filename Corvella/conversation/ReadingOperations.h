#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/InboxState.h"
#include "model/mail/OperationRecords.h"
#include "model/tasks/TaskDates.h"

#include <QPointer>
#include <QString>
#include <functional>

// What the reading view asks of the rest of the application. Every operation belongs to the model
// (or to the feature that builds it); the view only decides whether and on what to call it. Tests
// put a recording double in its place.
namespace corvella::app {

class AppModel;

namespace reading {

// Where a conversation goes: "inbox", "archive", "trash", "spam", or a folder with its target and title.
struct MoveDestination {
    QString kind;
    QString target;
    QString title;
};

class ReadingOperations {
public:
    virtual ~ReadingOperations() = default;
    virtual void conversationOpened(const Conversation& c) = 0;
    virtual void trustSender(const Conversation& c, const QString& accountId, const QString& domain) = 0;
    virtual void move(const Conversation& c, const MoveDestination& to) = 0;
    virtual void archive(const Conversation& c) = 0;
    virtual void toggleStar(const Conversation& c) = 0;
    virtual void blockSender(const Conversation& c) = 0;
    virtual void mute(const Conversation& c, bool on) = 0;
    virtual void print(const Conversation& c) = 0;
    virtual void createRule(const Conversation& c) = 0;
    virtual void forward(const Conversation& c) = 0;
    virtual void forwardMessage(const Conversation& c, const ConversationMessage& m) = 0;
    virtual void newTask(const Conversation& c, const ConversationMessage* m) = 0;
    virtual void openAttachment(const ConversationMessage& m, const MailAttachment& a, bool save) = 0;
    virtual void previewAttachment(const ConversationMessage& m, const MailAttachment& a) = 0;
    virtual void saveOriginal(const ConversationMessage& m) = 0;
    virtual void resolveSend(int action, const QString& operationId) = 0;
    virtual void undoSend(const QString& operationId) = 0;
    virtual void dismissFolderSuggestion(const Conversation& c) = 0;
    // Dismisses the suggestion, then moves the conversation to the suggested folder.
    virtual void acceptFolderSuggestion(const Conversation& c) = 0;
    // The bill of the conversation's latest alert: marked paid or not, read from its PDFs (a reading
    // the user asked for, from this message), or opened in the bill editor.
    virtual void setBillPaid(const Conversation& c, bool paid) = 0;
    virtual void readBillFromPDF(const Conversation& c, const QString& messageId) = 0;
    virtual void editBill(const Conversation& c) = 0;
    // Opens the window's task editor on a prepared target.
    virtual void editTask(const TaskEditorTarget& target) = 0;
};

// The operations as the model offers them. Printing does nothing yet; the task editor is the
// window's, reached through `openEditor` (none: no editor is offered).
class ModelReadingOperations : public ReadingOperations {
public:
    explicit ModelReadingOperations(AppModel& model,
                                    std::function<void(const TaskEditorTarget&)> openEditor = {})
        : model_(model), openEditor_(std::move(openEditor)) {}
    void conversationOpened(const Conversation& c) override;
    void trustSender(const Conversation& c, const QString& accountId, const QString& domain) override;
    void move(const Conversation& c, const MoveDestination& to) override;
    void archive(const Conversation& c) override;
    void toggleStar(const Conversation& c) override;
    void blockSender(const Conversation& c) override;
    void mute(const Conversation& c, bool on) override;
    void print(const Conversation&) override {}
    void createRule(const Conversation& c) override;
    void forward(const Conversation& c) override;
    void forwardMessage(const Conversation& c, const ConversationMessage& m) override;
    void newTask(const Conversation& c, const ConversationMessage* m) override;
    void openAttachment(const ConversationMessage& m, const MailAttachment& a, bool save) override;
    void previewAttachment(const ConversationMessage& m, const MailAttachment& a) override;
    void saveOriginal(const ConversationMessage& m) override;
    void resolveSend(int action, const QString& operationId) override;
    void undoSend(const QString& operationId) override;
    void dismissFolderSuggestion(const Conversation& c) override;
    void acceptFolderSuggestion(const Conversation& c) override;
    void setBillPaid(const Conversation& c, bool paid) override;
    void readBillFromPDF(const Conversation& c, const QString& messageId) override;
    void editBill(const Conversation& c) override;
    void editTask(const TaskEditorTarget& target) override;
    // The window's inbox state: with one, a move of its open conversation opens the row that takes
    // its place, as the list's own keys do, so what leaves the list does not stay on as the kept one.
    void setInbox(InboxState* inbox) { inbox_ = inbox; }

private:
    void moveAway(const Conversation& c, const MoveTarget& target);

    AppModel& model_;
    std::function<void(const TaskEditorTarget&)> openEditor_;
    QPointer<InboxState> inbox_;
};

// Tests put a recording double in place of every detail's operations; none: the model's.
ReadingOperations* defaultReadingOperations();
void setDefaultReadingOperations(ReadingOperations* operations);

} // namespace reading
} // namespace corvella::app
