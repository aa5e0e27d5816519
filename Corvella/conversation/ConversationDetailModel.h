#pragma once

#include "components/ModelBinding.h"
#include "conversation/ReadingOperations.h"
#include "model/mail/Conversation.h"
#include "model/mail/LinkGate.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// The reading view of one conversation as the QML view binds to it: the conversation is found in
// the model's list by its id and every text, row and flag of the detail, its header, banners, cards
// and footer is decided here from the rules beside it. The view's actions come back as invokables.
// The window keeps one instance while the selection moves from conversation to conversation; each
// new conversation starts with an empty link gate and its finished tasks folded. Main thread only.
namespace corvella::app {

class AppModel;

class ConversationDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    // The window's inbox state (an InboxState), whose selection a move of the shown conversation
    // hands on; none: the move leaves the selection alone.
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY inboxChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    Q_PROPERTY(bool windowActive READ windowActive WRITE setWindowActive NOTIFY windowActiveChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY changed)
    Q_PROPERTY(QVariantMap footer READ footer NOTIFY changed)
    Q_PROPERTY(QVariantMap toolbar READ toolbar NOTIFY toolbarChanged)
    Q_PROPERTY(QVariantMap notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)
    // What the column's repeater reads: one small {id, revision} per card, the card itself through
    // card(index). A card's message is made into a script object only once it is made, not for the
    // fifty of a long conversation at once, and twice over, by the repeater's model. The revision
    // moves whenever any card's content does, so the cards are made again exactly where a list of
    // the messages themselves would have changed.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QString latestMessageId READ latestMessageId NOTIFY changed)
    Q_PROPERTY(QString outgoingMessageId READ outgoingMessageId NOTIFY changed)
    Q_PROPERTY(QString openingKey READ openingKey NOTIFY openingKeyChanged)
    Q_PROPERTY(QString accountColor READ accountColor NOTIFY changed)
    Q_PROPERTY(corvella::app::LinkGate* gate READ gate CONSTANT)
    // Whether the window offers a task editor (the deadline card's task button).
    Q_PROPERTY(bool offersTaskEditor READ offersTaskEditor WRITE setOffersTaskEditor NOTIFY changed)
    // The tasks card: {shown, toggle, rows: [{id, title, struck}]}, from the model's task store.
    Q_PROPERTY(QVariantMap tasks READ tasks NOTIFY changed)
    // The folder the AI suggests for the conversation: {shown, title}.
    Q_PROPERTY(QVariantMap folderSuggestion READ folderSuggestion NOTIFY changed)
    // Whether the tasks card lists the finished tasks; false for every new detail.
    Q_PROPERTY(bool showClosedTasks READ showClosedTasks WRITE setShowClosedTasks NOTIFY changed)
    // The state of the summary card the window placed ("loading", "text", "failed" or empty): the
    // toolbar's summary button waits while one is being written.
    Q_PROPERTY(QString summaryKind READ summaryKind WRITE setSummaryKind NOTIFY toolbarChanged)
    // Whether bill cards show their amounts: the window sets it while it shows the bills area.
    Q_PROPERTY(bool showsBillAmounts READ showsBillAmounts WRITE setShowsBillAmounts NOTIFY changed)
    // Set on the view a window warms itself with (ReadingWarmup): the detail shows that conversation
    // of its own in place of one found by id, and nothing it is asked reaches an operation.
    Q_PROPERTY(bool warmup READ warmup WRITE setWarmup NOTIFY changed)

public:
    explicit ConversationDetailModel(QObject* parent = nullptr);
    ~ConversationDetailModel() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QObject* inboxObject() const { return inbox_.data(); }
    void setInboxObject(QObject* inbox);
    void setAppModel(AppModel* model);
    QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    bool windowActive() const { return windowActive_; }
    void setWindowActive(bool active);

    bool found() const { return conversation_.has_value(); }
    const std::optional<Conversation>& conversation() const { return conversation_; }
    QVariantMap header() const;
    QVariantMap banner() const;
    QVariantMap footer() const;
    QVariantMap toolbar() const;
    QVariantMap notice() const;
    QVariantList messages() const;
    QVariantList cards() const;
    // The message of the card at `index` as messages() holds it; an empty map past the end.
    Q_INVOKABLE QVariantMap card(int index) const;
    // The cards as the rules decide them now (messages() keeps them until the next change).
    QVariantList buildMessages() const;
    QString latestMessageId() const;
    QString outgoingMessageId() const;
    QString openingKey() const;
    QString accountColor() const;
    LinkGate* gate() const { return gate_; }
    bool offersTaskEditor() const { return offersTaskEditor_; }
    void setOffersTaskEditor(bool offers);
    QVariantMap tasks() const;
    QVariantMap folderSuggestion() const;
    bool showClosedTasks() const { return showClosedTasks_; }
    void setShowClosedTasks(bool show);
    bool showsBillAmounts() const { return showsBillAmounts_; }
    void setShowsBillAmounts(bool shows);
    QString summaryKind() const { return summaryKind_; }
    void setSummaryKind(const QString& kind);
    bool warmup() const { return warmup_; }
    void setWarmup(bool warmup);

    // Time as the rules read it (the send label's 60 seconds, day labels, alert due dates).
    QDateTime now() const;

    // The escaped rich text of a message's plain body, its links in `tint` ("#rrggbb").
    Q_INVOKABLE QString messageHtml(const QString& messageId, const QString& tint) const;

    // ---- actions ----
    Q_INVOKABLE void openLink(const QString& messageId, const QString& href);
    // A link of a designed message's page, with the text it shows (empty when none is known).
    Q_INVOKABLE void openRichLink(const QString& messageId, const QUrl& url, const QString& text);
    Q_INVOKABLE void confirmLink() { gate_->confirm(); }
    Q_INVOKABLE void dismissLink() { gate_->dismiss(); }
    Q_INVOKABLE void closeNotice();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void reportSpam();
    Q_INVOKABLE void blockSender();
    Q_INVOKABLE void trustSender();
    Q_INVOKABLE void archive();
    Q_INVOKABLE void trash();
    // A place the toolbar's move popover offers: a map of kind, target and title.
    Q_INVOKABLE void moveTo(const QVariantMap& place);
    Q_INVOKABLE void toggleStar();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void print();
    Q_INVOKABLE void createRule();
    Q_INVOKABLE void forward();
    Q_INVOKABLE void forwardMessage(const QString& messageId);
    Q_INVOKABLE void newTask(const QString& messageId = {});
    Q_INVOKABLE void deadlineTask(const QString& messageId);
    // The alert card's actions; each does nothing where the card offers no such button.
    Q_INVOKABLE void alertPaid(const QString& messageId, bool paid);
    Q_INVOKABLE void readBillPDF(const QString& messageId);
    Q_INVOKABLE void editBill(const QString& messageId);
    Q_INVOKABLE void alertTask(const QString& messageId);
    // The folder suggestion card's "Mover" and "Agora não".
    Q_INVOKABLE void acceptFolderSuggestion();
    Q_INVOKABLE void dismissFolderSuggestion();
    // The invitation card's call link, through the gate like every other link of the message.
    Q_INVOKABLE void openInviteLink(const QString& messageId, const QString& url);
    Q_INVOKABLE void openAttachment(const QString& messageId, const QString& section, bool save);
    Q_INVOKABLE void previewAttachment(const QString& messageId, const QString& section);
    Q_INVOKABLE void saveOriginal(const QString& messageId);
    Q_INVOKABLE void sendAction(const QString& messageId, int action);
    Q_INVOKABLE void openGmail();
    // The opening work: tells the model that the conversation was seen, unless the window is inactive.
    Q_INVOKABLE void runOpeningWork();

signals:
    // The view is about to show another conversation than the one it showed (not on the first id):
    // sent while every property above is still the old conversation's.
    void conversationLeaving();
    // The view now shows another conversation than the one it showed (not on the first id); sent
    // once every property above is the new conversation's.
    void conversationReplaced();
    // The conversation, the account or the model's file job or send changed: the cards are redrawn.
    void changed();
    // Only the notice: the cards (and their folded quotes) stay as they are.
    void noticeChanged();
    // The window gained or lost the focus: only the opening work follows it, the cards stay.
    void windowActiveChanged();
    // With every `changed` and every change of the window's focus.
    void openingKeyChanged();
    // The toolbar, alone on a change of the text model or the summary (and with every `changed`).
    void toolbarChanged();
    void inboxChanged();
    // The window's task editor, asked to open on a prepared target (a TaskEditorTarget); only
    // while `offersTaskEditor` is set.
    void editTaskRequested(const QVariant& target);

private:
    void rebuild();
    // Every change of the cards goes through here.
    void notifyChanged();
    const ConversationMessage* message(const QString& id) const;
    // The message holding the conversation's latest alert, when it is this one.
    const ConversationMessage* latestAlertMessage(const QString& id) const;
    reading::ReadingOperations& operations() const;

    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    QString conversationId_;
    bool windowActive_ = true;
    bool offersTaskEditor_ = false;
    bool showClosedTasks_ = false;
    bool showsBillAmounts_ = false;
    bool warmup_ = false;
    QString summaryKind_;
    std::optional<Conversation> conversation_;
    std::optional<MailAccount> account_;
    std::unique_ptr<Workspace> ownWorkspace_;
    LinkGate* gate_ = nullptr;
    QString lastOpeningKey_;
    std::unique_ptr<reading::ModelReadingOperations> modelOperations_;
    // The cards of the last change: every binding and card reads the same list, built once.
    mutable std::optional<QVariantList> messages_;
    // The cards last built and their revision: a build equal to the last keeps it.
    mutable QVariantList lastMessages_;
    mutable int revision_ = 0;
};

} // namespace corvella::app
