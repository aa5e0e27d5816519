#include "conversation/ReadingOperations.h"

namespace corvella::app::reading {

namespace {

// The model's reading operations land with the mail operations; until then the view's actions are
// recorded by tests and do nothing in the program.
class PendingOperations : public ReadingOperations {
public:
    void conversationOpened(const Conversation&) override {}
    void trustSender(const Conversation&, const QString&, const QString&) override {}
    void move(const Conversation&, const MoveDestination&) override {}
    void archive(const Conversation&) override {}
    void toggleStar(const Conversation&) override {}
    void blockSender(const Conversation&) override {}
    void mute(const Conversation&, bool) override {}
    void print(const Conversation&) override {}
    void createRule(const Conversation&) override {}
    void forward(const Conversation&) override {}
    void forwardMessage(const Conversation&, const ConversationMessage&) override {}
    void newTask(const Conversation&, const ConversationMessage*) override {}
    void openAttachment(const ConversationMessage&, const MailAttachment&, bool) override {}
    void previewAttachment(const ConversationMessage&, const MailAttachment&) override {}
    void saveOriginal(const ConversationMessage&) override {}
    void resolveSend(int, const QString&) override {}
    void undoSend(const QString&) override {}
    void dismissFolderSuggestion(const Conversation&) override {}
};

PendingOperations pending;
ReadingOperations* current = &pending;

} // namespace

ReadingOperations* defaultReadingOperations() {
    return current;
}

void setDefaultReadingOperations(ReadingOperations* operations) {
    current = operations ? operations : &pending;
}

} // namespace corvella::app::reading
