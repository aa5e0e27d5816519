/*
 * Turns one conversation, picked by id from the app model, into the maps and lists that QML draws,
 * and passes the reader's actions on to a ReadingOperations. rebuild() copies the conversation and
 * looks up its account, and the getters work from those. Model changes end in notifyChanged(),
 * which drops the cached card list and emits `changed`; the next read builds the cards again.
 * Actions on a message look it up by id in the current copy and do nothing when it is gone. Links
 * found in messages go through `gate_`, together with the message they came from.
 */
#include "conversation/ConversationDetailModel.h"

#include "conversation/DeadlineRules.h"
#include "conversation/DetailRules.h"
#include "conversation/MessageRules.h"
#include "conversation/ReadingTexts.h"
#include "conversation/ReadingWarmup.h"
#include "conversation/TaskCardRules.h"
#include "conversation/ToolbarRules.h"
#include "model/AppModel.h"
#include "model/mail/AlertCard.h"
#include "model/mail/FolderSuggestions.h"
#include "model/mail/LaterChoices.h"
#include "model/mail/MessageTextRuns.h"
#include "model/session/EngineDates.h"
#include "model/tasks/Deadlines.h"
#include "model/text/FileSize.h"
#include "platform/Clock.h"
#include "platform/DeliverableSettings.h"
#include "platform/Workspace.h"

#include <QLocale>

namespace corvella::app {

using namespace reading;

namespace {

// Opens with the workspace of whichever model the detail is given; nothing without one.
class ModelWorkspace : public Workspace {
public:
    // Keeps a reference to the binding, not to the model in it, so a model set or replaced later
    // is used without building this again. The binding must outlive this object.
    explicit ModelWorkspace(const ModelBinding<AppModel>& model) : model_(model) {}
    bool openUrl(const QUrl& url) override {
        // False when there is no model or its platform has no workspace, so the caller sees a link
        // that was not opened.
        return model_ && model_->platform().workspace && model_->platform().workspace->openUrl(url);
    }
    bool openFile(const QString&) override { return false; }
    bool reveal(const QString&) override { return false; }

private:
    const ModelBinding<AppModel>& model_;
};

// Without a model nothing happens.
class PendingOperations : public ReadingOperations {
public:
    // The bodies are all empty so that operations() can return a reference in every case and its
    // callers need no null test. A new operation in the interface needs an empty override here
    // too.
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
    void acceptFolderSuggestion(const Conversation&) override {}
    void setBillPaid(const Conversation&, bool) override {}
    void readBillFromPDF(const Conversation&, const QString&) override {}
    void editBill(const Conversation&) override {}
    void editTask(const TaskEditorTarget&) override {}
};

// The alert card of a message: the actions it offers follow whether the message holds the
// conversation's latest alert; the amount shows only where the window shows bills.
QVariantMap alertContent(const ConversationMessage& m, const Conversation& c, const CardRows& rows,
                         bool readingPDF, bool offersTask, bool showsAmounts, const QDateTime& now) {
    // `m.alert` is dereferenced below without a test, so call this only for a message that has an
    // alert; buildMessages() does so when `rows.alert` is set.
    AlertCard card;
    card.showsAmounts = showsAmounts;
    card.alert = *m.alert;
    // The earlier alerts and the paid date belong to the conversation, not to the message. They
    // are copied in only for the cards whose rows ask for them, otherwise several alert cards of
    // one conversation would repeat them.
    if (rows.alertEarlier)
        card.earlier = c.earlierAlerts;
    card.hasTask = offersTask;
    if (rows.alertActions)
        card.paidAt = c.billPaidAt;
    card.hasPaid = rows.alertActions;
    card.hasEdit = rows.alertActions;
    card.hasReadPDF = rows.alertReadPDF;
    card.readingPDF = readingPDF;
    QVariantMap content = card.content(now);
    // buildMessages() gives a message without an alert a map holding only `shown` = false, so QML
    // can test this one key in both cases.
    content.insert(QStringLiteral("shown"), true);
    return content;
}

// The button's action crosses into QML as a plain int and comes back through sendAction(), which
// casts it to SendAction again; both sides must keep using the same enum.
QVariantMap stateMap(const SendStateContent& c) {
    QVariantList buttons;
    for (const SendButton& b : c.buttons)
        buttons << QVariantMap{{"title", b.title}, {"action", int(b.action)}, {"enabled", b.enabled}};
    return {{"shown", c.shown},   {"progress", c.progress}, {"title", c.title},
            {"symbol", c.symbol}, {"tone", c.tone},         {"buttons", buttons}};
}

} // namespace

ConversationDetailModel::ConversationDetailModel(QObject* parent)
    : QObject(parent), ownWorkspace_(std::make_unique<ModelWorkspace>(model_)),
      gate_(new LinkGate(*ownWorkspace_, configuredRedirectDomains(), this)) {
    // The toolbar and the opening key are derived from the conversation, so they are announced
    // with each `changed`. They also have signals of their own because the text model, the summary
    // kind or the window's activity can change them while the cards stay as they are.
    connect(this, &ConversationDetailModel::changed, this, &ConversationDetailModel::toolbarChanged);
    connect(this, &ConversationDetailModel::changed, this, &ConversationDetailModel::openingKeyChanged);
}

ConversationDetailModel::~ConversationDetailModel() = default;

// The common end of what can alter a card: rebuild(), the setters that feed the cards, and the
// task store's signals. It builds nothing itself; messages() does that on the next read, so
// several changes without a read between them cost one build.
void ConversationDetailModel::notifyChanged() {
    // Dropped before the signal: QML's bindings hear a signal before any connection made in C++,
    // and must read the new cards, not the last change's.
    messages_.reset();
    Q_EMIT changed();
}

QObject* ConversationDetailModel::appModelObject() const {
    return model_.data();
}

void ConversationDetailModel::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void ConversationDetailModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            // These signals can change the conversation, its account or the pending state of its
            // cards, so they go through rebuild(), which copies the conversation again. The task
            // store's signals further down leave that copy valid and only need the cards dropped.
            for (auto signal :
                 {&AppModel::conversationsChanged, &AppModel::snapshotChanged, &AppModel::pendingFileChanged,
                  &AppModel::busySendChanged, &AppModel::clientChanged, &AppModel::billReadingChanged})
                model_.connect(&model, signal, this, &ConversationDetailModel::rebuild);
            // The notice is read straight from the model and is no part of the cards, so it is
            // passed on without touching them.
            model_.connect(&model, &AppModel::noticeChanged, this, &ConversationDetailModel::noticeChanged);
            model_.connect(&model, &AppModel::textModelChanged, this,
                           &ConversationDetailModel::toolbarChanged);
            // The tasks card and the deadline cards' linked tasks follow the store and its clock.
            model_.connect(&model.tasks(), &TaskStore::tasksChanged, this,
                           &ConversationDetailModel::notifyChanged);
            // Card texts such as day labels depend on the current time, so a step of the store's
            // clock drops the cards as well. If the new texts equal the old ones, messages()
            // leaves the revision alone.
            model_.connect(&model.tasks(), &TaskStore::nowChanged, this,
                           &ConversationDetailModel::notifyChanged);
        }))
        return;
    // The operations object is built around one model, so a new model needs a new one, and without
    // a model the pointer is null and operations() falls back to the empty implementation.
    modelOperations_ = model_ ? std::make_unique<ModelReadingOperations>(
                                    *model_,
                                    [this](const TaskEditorTarget& target) {
                                        // Tested when the request arrives, not when the callback
                                        // is made, so a later setOffersTaskEditor() takes effect
                                        // without building the operations again.
                                        if (offersTaskEditor_)
                                            Q_EMIT editTaskRequested(QVariant::fromValue(target));
                                    })
                              : nullptr;
    // The inbox may have been set before the model. The new operations object has not been told of
    // it, so it is handed over here; setInboxObject() covers the opposite order.
    if (modelOperations_)
        modelOperations_->setInbox(inbox_);
    rebuild();
    Q_EMIT noticeChanged();
}

void ConversationDetailModel::setInboxObject(QObject* object) {
    // The cast gives null for a null object and for one of another type, so either of them clears
    // the inbox.
    auto* inbox = qobject_cast<InboxState*>(object);
    if (inbox == inbox_)
        return;
    inbox_ = inbox;
    if (modelOperations_)
        modelOperations_->setInbox(inbox_);
    Q_EMIT inboxChanged();
}

// The order of signals matters to listeners: `conversationLeaving` comes while the old id and
// conversation are still in place, then `changed` with the new one, then `conversationReplaced`.
// Going from no id to "a" emits only `changed`; going from "a" to "b", or from "a" to an empty id,
// emits all three.
void ConversationDetailModel::setConversationId(const QString& id) {
    if (id == conversationId_)
        return;
    // The window keeps one detail while the selection moves: what belonged to the conversation shown
    // until now (a link waiting for an answer, the finished tasks unfolded) does not follow.
    const bool another = !conversationId_.isEmpty();
    // Must stay above the assignment: a listener that still has something to finish for the old
    // conversation reads it through this object.
    if (another)
        Q_EMIT conversationLeaving();
    conversationId_ = id;
    if (another) {
        gate_->dismiss();
        // Written directly and not through setShowClosedTasks(), which would notify while
        // `conversation_` still held the old conversation; rebuild() below announces both changes
        // together.
        showClosedTasks_ = false;
    }
    rebuild();
    if (another)
        Q_EMIT conversationReplaced();
}

void ConversationDetailModel::setWindowActive(bool active) {
    if (active == windowActive_)
        return;
    // Both signals are needed because openingKey() depends on this flag. The cards do not, so they
    // are kept.
    windowActive_ = active;
    Q_EMIT windowActiveChanged();
    Q_EMIT openingKeyChanged();
}

// Prefers the platform's clock so that labels, suggestions and task targets made here agree on the
// time; the system clock serves only when there is no model or it has no clock.
QDateTime ConversationDetailModel::now() const {
    if (model_ && model_->platform().clock)
        return model_->platform().clock->now();
    return QDateTime::currentDateTime();
}

void ConversationDetailModel::setWarmup(bool warmup) {
    if (warmup == warmup_)
        return;
    warmup_ = warmup;
    rebuild();
}

// Replaces the copy of the conversation, so pointers that message() returned earlier must not be
// used after it. Both values are cleared first: an id that is not in the model leaves no
// conversation and no account, instead of those shown before.
void ConversationDetailModel::rebuild() {
    conversation_.reset();
    account_.reset();
    if (warmup_) {
        // The warm-up wins over a model that is also set. No account is looked up for it, so the
        // account's name stays empty and accountColor() passes an empty colour.
        conversation_ = warmup::conversation(now());
    } else if (model_) {
        for (const Conversation& c : model_->conversationValues())
            if (c.id == conversationId_) {
                conversation_ = c;
                break;
            }
        if (conversation_)
            account_ = model_->mailAccount(conversation_->accountId);
    }
    // Also reached when no conversation was found, so that the views clear instead of keeping the
    // old cards.
    notifyChanged();
}

// The pointer leads into `conversation_` and holds until the next rebuild(). A non-null result
// also proves that there is a conversation, which is why callers dereference `*conversation_`
// after testing only the message.
const ConversationMessage* ConversationDetailModel::message(const QString& id) const {
    if (!conversation_)
        return nullptr;
    for (const ConversationMessage& m : conversation_->messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

ReadingOperations& ConversationDetailModel::operations() const {
    static PendingOperations none;
    // The warm-up's conversation is no one's: nothing done to it goes anywhere.
    if (warmup_)
        return none;
    // Asked before the model's own operations, so a default one, when set, receives the actions
    // even with a model present.
    if (ReadingOperations* recording = defaultReadingOperations())
        return *recording;
    // The cast gives both branches one common type: the two classes are unrelated except through
    // ReadingOperations, and the conditional would not compile without it. `none` is static, so
    // the reference stays valid beyond this object.
    return modelOperations_ ? *modelOperations_ : static_cast<ReadingOperations&>(none);
}

QString ConversationDetailModel::accountColor() const {
    return bubbleFill(account_ ? account_->color : QString());
}

QVariantMap ConversationDetailModel::header() const {
    if (!conversation_)
        return {};
    const Conversation& c = *conversation_;
    // The warm-up's conversation names no one whose picture would be looked for.
    QVariantMap h{{"title", c.title},
                  {"counterpart", warmup_ ? QString() : c.counterpartAddress().value_or(QString())},
                  {"subject", c.subject},
                  {"account", account_ ? account_->name : QString()},
                  {"breadcrumb", breadcrumb(c.location())},
                  {"phishing", bool(c.lookalike)},
                  {"phishingHelp", c.lookalike ? c.lookalike->domain : QString()}};
    return h;
}

// The map always has `kind`, and an empty one means no banner; QML picks the layout by it and the
// other keys exist only for the kinds that use them.
QVariantMap ConversationDetailModel::banner() const {
    if (!conversation_)
        return {{"kind", QString()}};
    const Conversation& c = *conversation_;
    switch (warningBanner(c)) {
    case WarningBanner::phishing:
        // The lookalike is dereferenced untested, so warningBanner() may choose phishing only for
        // a conversation that has one. `text` is plain, while `html` is read as markup and
        // therefore has its parts escaped: a domain "a<b" goes in as "a&lt;b". `canTrust` asks for
        // a client, as trustSender() does.
        return {{"kind", QStringLiteral("phishing")},
                {"domain", c.lookalike->domain},
                {"text", phishingExplanation(*c.lookalike)},
                {"html", QStringLiteral("<b>") + c.lookalike->domain.toHtmlEscaped() +
                             QStringLiteral("</b> ") + phishingExplanation(*c.lookalike).toHtmlEscaped()},
                {"canTrust", model_ && model_->hasClient()}};
    case WarningBanner::senderAuth:
        return {
            {"kind", QStringLiteral("senderAuth")},
            {"domain", bannerDomain(c)},
            {"html", QStringLiteral("O provedor não conseguiu confirmar que esta mensagem veio de <b>") +
                         bannerDomain(c).toHtmlEscaped() +
                         QStringLiteral("</b>. Cuidado com links, anexos e pedidos de senha ou pagamento.")}};
    case WarningBanner::none:
        break;
    }
    return {{"kind", QString()}};
}

QVariantMap ConversationDetailModel::footer() const {
    if (!conversation_)
        return {{"kind", QString()}};
    const Conversation& c = *conversation_;
    // Counts the thread's messages in the model's snapshot, which is a different source from the
    // conversation's own list. Both the account and the thread must match. Without a snapshot the
    // count is 0, and footerChoice() decides with that.
    qsizetype count = 0;
    if (model_ && model_->snapshotValue())
        for (const MailMessage& m : model_->snapshotValue()->messages)
            if (m.accountId == c.accountId && m.threadId == c.threadId)
                ++count;
    switch (footerChoice(c, model_ && model_->hasClient(), count)) {
    case FooterChoice::folderBar: {
        const FolderBarContent bar = folderBar(c.location());
        return {{"kind", QStringLiteral("folderBar")},
                {"symbol", bar.symbol},
                {"text", bar.text},
                {"restore", bar.restore}};
    }
    case FooterChoice::composer:
        return {{"kind", QStringLiteral("composer")}};
    case FooterChoice::none:
        break;
    }
    return {{"kind", QString()}};
}

QVariantMap ConversationDetailModel::toolbar() const {
    if (!conversation_)
        return {};
    const Conversation& c = *conversation_;
    // Only whether an address can be built matters here. openGmail() builds it with the same
    // arguments, so the entry is offered under the same condition under which it opens something;
    // keep the two calls alike.
    const bool gmail =
        account_ && gmailURL(*account_, c.threadId, deliverable::setting(deliverable::gmailWebAddress));
    const ToolbarItems t = toolbarItems(c, true, gmail);
    // Depends on the text model and the summary kind, not on the conversation. Without a model the
    // state passed is an empty string.
    const SummarizeButton summary = summarizeButton(model_ ? model_->textModel() : QString(), summaryKind_);
    return {{"summarize", summary.shown},
            {"summarizeEnabled", summary.enabled},
            {"summarizeText", summary.label.text},
            {"summarizeSymbol", summary.label.symbol},
            {"summarizeHelp", summary.label.help},
            {"star", t.star},
            {"starText", t.starLabel.text},
            {"starSymbol", t.starLabel.symbol},
            {"starHelp", t.starLabel.help},
            {"starTinted", t.starTinted},
            {"archive", t.archive},
            {"archiveText", t.archiveLabel.text},
            {"archiveSymbol", t.archiveLabel.symbol},
            {"archiveHelp", t.archiveLabel.help},
            {"trash", t.trash},
            {"move", t.move},
            {"more", t.more},
            {"forwardEnabled", t.forwardEnabled},
            {"newTask", t.newTask},
            {"gmail", t.gmail},
            {"muteEntry", t.muteEntry},
            {"blockEntry", t.blockEntry}};
}

// Independent of the conversation: a notice is shown even when none is open.
QVariantMap ConversationDetailModel::notice() const {
    if (!model_ || !model_->notice())
        return {{"shown", false}};
    return {{"shown", true}, {"text", model_->notice()->text}, {"isError", model_->notice()->isError}};
}

// Built on the first read after notifyChanged() and kept until the next one, as QML reads the list
// several times per change through cards() and card().
QVariantList ConversationDetailModel::messages() const {
    if (!messages_) {
        messages_ = buildMessages();
        // The revision grows only when the content really differs. At revision 4, a change that
        // gives an equal list leaves it at 4, and a new time label on one card makes it 5. The
        // last list is kept apart from the cache because notifyChanged() empties the cache.
        if (*messages_ != lastMessages_) {
            lastMessages_ = *messages_;
            ++revision_;
        }
    }
    return *messages_;
}

QVariantList ConversationDetailModel::cards() const {
    // Must come before `revision_` is read below, since messages() may raise it; in the other
    // order the cards would carry the previous number.
    const QVariantList list = messages();
    QVariantList cards;
    cards.reserve(list.size());
    // Carries just the id and the revision, and QML fetches the content by position through
    // card(). The revision is shared by the whole list, so a change in one message gives all cards
    // a new number.
    for (const QVariant& m : list)
        cards.push_back(QVariantMap{{QStringLiteral("id"), m.toMap().value(QStringLiteral("id"))},
                                    {QStringLiteral("revision"), revision_}});
    return cards;
}

QVariantMap ConversationDetailModel::card(int index) const {
    const QVariantList list = messages();
    // An index outside the list gives an empty map: with three cards, -1 and 3 both do. A view can
    // still ask for a row that the new list no longer has.
    return index >= 0 && index < list.size() ? list.at(index).toMap() : QVariantMap();
}

QVariantList ConversationDetailModel::buildMessages() const {
    QVariantList list;
    if (!conversation_)
        return list;
    const Conversation& c = *conversation_;
    // In local time once, as each message's date below: every label reads the local value as it
    // stands instead of converting it again.
    const QDateTime at = now().toLocalTime();
    // Runs parallel to `c.messages` and is indexed with the same `i` below, so it must hold one
    // date per message, in the same order.
    const std::vector<QDateTime> dates = localDates(c.messages);
    // A null value in the model means no file is pending and becomes nullopt, which keeps it apart
    // from a key that is an empty string. The busy send below is treated the same way.
    const std::optional<QString> pending =
        model_ ? model_->pendingFileValue().isNull()
                     ? std::optional<QString>()
                     : std::optional<QString>(model_->pendingFileValue().toString())
               : std::nullopt;
    const std::optional<QString> busy = model_ && !model_->busySendValue().isNull()
                                            ? std::optional<QString>(model_->busySendValue().toString())
                                            : std::nullopt;
    const QString fill = accountColor();
    const QStringList reading = model_ ? model_->billReading() : QStringList();
    // What the deadline cards need of the store's tasks: the message each was made from.
    std::vector<TaskLink> links;
    // Tasks without a source message are skipped, as no card could link to them. A state other
    // than done or canceled counts as open.
    if (model_)
        for (const MailTask& t : model_->tasks().tasks())
            if (t.source && t.source->messageId)
                links.push_back({t.source->messageId, t.state == TaskState::done ? TaskLink::State::done
                                                      : t.state == TaskState::canceled
                                                          ? TaskLink::State::canceled
                                                          : TaskLink::State::open});
    for (size_t i = 0; i < c.messages.size(); ++i) {
        const ConversationMessage& m = c.messages[i];
        const QDateTime& date = dates[i];
        const CardRows rows = cardRows(m, c);
        const RecipientsLine recipients = recipientsLine(m, c);
        QVariantList attachments;
        // `rows.attachments` holds positions in `m.attachments`, not the attachments themselves,
        // so it is valid only for the message it was computed from. The `section` put in the map
        // is what openAttachment() and previewAttachment() later search by.
        for (int index : rows.attachments) {
            const MailAttachment& a = m.attachments[index];
            const AttachmentActions actions = attachmentActions(a, m, pending);
            attachments << QVariantMap{
                {"section", a.section},
                {"name", attachmentName(a)},
                {"type", attachmentTypeLabel(a)},
                {"detail", attachmentDetail(a, m, pending, [](qint64 bytes) { return fileSizeText(bytes); })},
                {"preview", actions.preview},
                {"save", actions.save},
                {"enabled", actions.enabled}};
        }
        const auto seal = verifiedSealHelp(m);
        // The label uses the same `at` as the rest of the list, so one build cannot mix two
        // moments, for example around midnight.
        const auto state =
            sendStateContent(m, at, busy, [&](const QDateTime& d) { return LaterChoices::label(d, at); });
        // Picks the one card whose title turns to downloading. The `saveEnabled` key at the end
        // looks at any pending file, so while one is fetched no card can start another save.
        const bool savingOriginal = pending == originalKey(m);
        const bool composed = usesComposedText(m);
        const std::optional<QString> plainBody = messageTextPlain(m);
        QVariantMap deadline{{"shown", false}};
        if (m.deadline) {
            const DeadlineCardContent d =
                deadlineCard(*m.deadline, at, linkedTask(links, m.id), offersTaskEditor_);
            deadline = {{"shown", true},        {"urgent", d.urgent},     {"headline", d.headline},
                        {"excerpt", d.excerpt}, {"taskLine", d.taskLine}, {"offersTask", d.offersTask}};
        }
        // The keys are the names QML reads, so renaming one here breaks the view without a compile
        // error. messages() compares these maps by value to decide on a new revision; a value that
        // differs on each build, such as the raw current time, would renew all the cards at each
        // change.
        list << QVariantMap{
            {"id", m.id},
            {"accountId", m.accountId},
            {"own", m.authorSelf},
            {"author", m.authorName.isEmpty() ? m.authorAddress : m.authorName},
            {"divider", startsDay(dates, i)},
            {"dayLabel", dayHeaderLabel(date, at)},
            {"fill", m.authorSelf ? fill : QString()},
            {"designed", m.designed},
            {"signIn", rows.signIn},
            {"invite", rows.invite},
            {"composed", composed},
            {"bodyText", composed ? m.body.text() : QString()},
            // A body without links goes to the text view as it stands; the others as rich text.
            {"plainBody", plainBody.has_value()},
            {"plainText", plainBody.value_or(QString())},
            {"sendAttachments", !rows.attachments.empty() && !m.sendState},
            {"truncated", m.truncated},
            {"contentElsewhere", contentElsewhereNote(m, rows)},
            {"recipients", recipients.shown},
            {"recipientsTo", recipients.to},
            {"recipientsCc", recipients.cc},
            {"recipientsHelp", recipients.tooltip},
            {"signature", m.signature.value_or(QString())},
            {"quoted", m.quoted ? unquote(*m.quoted) : QString()},
            {"trimmed", m.signature.has_value() || m.quoted.has_value()},
            {"attachments", attachments},
            {"pdfBill", rows.pdfBill},
            {"billReading", reading.contains(m.id)},
            {"alert", rows.alert ? alertContent(m, c, rows, reading.contains(m.id), offersTaskEditor_,
                                                showsBillAmounts_, at)
                                 : QVariantMap{{"shown", false}}},
            {"deadline", deadline},
            {"time", formatShortTime(date)},
            {"timeHelp", QLocale().toString(date, QLocale::LongFormat)},
            {"sealHelp", seal.value_or(QString())},
            {"sendState", stateMap(state)},
            {"saveTitle", QString::fromUtf8(savingOriginal ? texts::downloading : texts::saveOriginal)},
            {"saveEnabled", !pending.has_value()}};
    }
    return list;
}

QString ConversationDetailModel::latestMessageId() const {
    // The `reading::` prefix is needed: inside this class the plain name finds the member
    // function, which hides the free one in spite of the using directive.
    return conversation_ ? reading::latestMessageId(*conversation_).value_or(QString()) : QString();
}

QString ConversationDetailModel::outgoingMessageId() const {
    return conversation_ ? reading::outgoingMessageId(*conversation_).value_or(QString()) : QString();
}

QString ConversationDetailModel::openingKey() const {
    return conversation_ ? reading::openingKey(*conversation_, !windowActive_) : QString();
}

// Can be called on any change: it acts once for as long as the key stays the same, and not while
// the window is inactive or during the warm-up.
void ConversationDetailModel::runOpeningWork() {
    if (!conversation_ || !windowActive_ || warmup_)
        return;
    const QString key = openingKey();
    if (key == lastOpeningKey_)
        return;
    // Recorded before the call, so that if the work changes the model and leads back here, the
    // second call finds the same key and stops. Only the last key is kept: opening A, then B, then
    // A again does the work three times when their keys differ.
    lastOpeningKey_ = key;
    operations().conversationOpened(*conversation_);
}

QString ConversationDetailModel::messageHtml(const QString& messageId, const QString& tint) const {
    const ConversationMessage* m = message(messageId);
    return m ? messageTextHtml(*m, tint) : QString();
}

void ConversationDetailModel::openLink(const QString& messageId, const QString& href) {
    const ConversationMessage* m = message(messageId);
    if (!m)
        return;
    // The text shown for the link is found again in the message from the parsed address, as the
    // caller gives only the href. openRichLink() is given the text and passes it on unchanged.
    const QUrl url = parseLink(href);
    gate_->open(url, linkVisibleText(*m, url), *m);
}

void ConversationDetailModel::openRichLink(const QString& messageId, const QUrl& url, const QString& text) {
    if (const ConversationMessage* m = message(messageId))
        gate_->open(url, text, *m);
}

void ConversationDetailModel::closeNotice() {
    if (model_)
        model_->clearNotice();
}

void ConversationDetailModel::restore() {
    // The target and title stay empty, as the kind alone names the place; reportSpam() and trash()
    // do the same, and moveTo() fills all three from QML.
    if (conversation_)
        operations().move(*conversation_, {QStringLiteral("inbox"), {}, {}});
}

void ConversationDetailModel::reportSpam() {
    if (conversation_)
        operations().move(*conversation_, {QStringLiteral("spam"), {}, {}});
}

void ConversationDetailModel::blockSender() {
    if (conversation_)
        operations().blockSender(*conversation_);
}

void ConversationDetailModel::trustSender() {
    // The same conditions under which banner() sets `canTrust`, tested again because the
    // conversation or the client may have changed since the banner was drawn. The lookalike test
    // also guards the dereference below.
    if (!conversation_ || !conversation_->lookalike || !model_ || !model_->hasClient())
        return;
    operations().trustSender(*conversation_, account_ ? account_->id : conversation_->accountId,
                             conversation_->lookalike->domain);
}

void ConversationDetailModel::archive() {
    if (conversation_)
        operations().archive(*conversation_);
}

void ConversationDetailModel::trash() {
    if (conversation_)
        operations().move(*conversation_, {QStringLiteral("trash"), {}, {}});
}

void ConversationDetailModel::moveTo(const QVariantMap& place) {
    // A key missing from `place` reads as an empty string, so QML may pass only a kind.
    if (conversation_)
        operations().move(*conversation_, {place.value(QStringLiteral("kind")).toString(),
                                           place.value(QStringLiteral("target")).toString(),
                                           place.value(QStringLiteral("title")).toString()});
}

void ConversationDetailModel::toggleStar() {
    if (conversation_)
        operations().toggleStar(*conversation_);
}

void ConversationDetailModel::toggleMute() {
    // Sends the wanted state, the opposite of the one in the current copy, whereas toggleStar()
    // leaves that choice to the operation.
    if (conversation_)
        operations().mute(*conversation_, !conversation_->muted);
}

void ConversationDetailModel::print() {
    if (conversation_)
        operations().print(*conversation_);
}

void ConversationDetailModel::createRule() {
    // ruleDraft() is called only to learn whether a rule can be made from this conversation; its
    // result is not passed on.
    if (conversation_ && ruleDraft(*conversation_))
        operations().createRule(*conversation_);
}

void ConversationDetailModel::forward() {
    if (conversation_)
        operations().forward(*conversation_);
}

void ConversationDetailModel::forwardMessage(const QString& messageId) {
    if (const ConversationMessage* m = message(messageId))
        operations().forwardMessage(*conversation_, *m);
}

void ConversationDetailModel::newTask(const QString& messageId) {
    // An unknown or empty id gives a null message, which is passed on as it is: the task is then
    // made from the conversation without a particular message.
    if (conversation_)
        operations().newTask(*conversation_, message(messageId));
}

void ConversationDetailModel::deadlineTask(const QString& messageId) {
    const ConversationMessage* m = message(messageId);
    // Also requires the editor to be offered, as deadlineCard() was told when the card was built,
    // so a click from an older card does nothing once the editor is withdrawn.
    if (m && m->deadline && offersTaskEditor_)
        operations().editTask(taskTargetFromDeadline(*m->deadline, *conversation_, m, now()));
}

// Null unless the message holds the conversation's latest alert. Paying and editing act on the
// conversation's bill as a whole, so a request from a card with an older alert must not reach
// them.
const ConversationMessage* ConversationDetailModel::latestAlertMessage(const QString& id) const {
    const ConversationMessage* m = message(id);
    return m && holdsLatestAlert(*m, *conversation_) ? m : nullptr;
}

void ConversationDetailModel::alertPaid(const QString& messageId, bool paid) {
    if (latestAlertMessage(messageId))
        operations().setBillPaid(*conversation_, paid);
}

void ConversationDetailModel::readBillPDF(const QString& messageId) {
    const ConversationMessage* m = message(messageId);
    if (!m)
        return;
    // Works out the card's rows again instead of relying on what QML showed. Reading is offered in
    // two places, on the alert card and as a bill row of its own, and either one is enough.
    const CardRows rows = cardRows(*m, *conversation_);
    if (rows.alertReadPDF || rows.pdfBill)
        operations().readBillFromPDF(*conversation_, messageId);
}

void ConversationDetailModel::editBill(const QString& messageId) {
    if (latestAlertMessage(messageId))
        operations().editBill(*conversation_);
}

void ConversationDetailModel::alertTask(const QString& messageId) {
    const ConversationMessage* m = message(messageId);
    // Accepts a message with any alert, also one that is not the latest, unlike alertPaid() and
    // editBill().
    if (m && m->alert && offersTaskEditor_)
        operations().editTask(alertTaskTarget(*conversation_, *m, now()));
}

// Works from the id and the task store, so it needs a model but no loaded conversation: tasks can
// show for an id that the model's conversations do not contain.
QVariantMap ConversationDetailModel::tasks() const {
    if (!model_)
        return {{"shown", false}};
    std::vector<CardTask> tasks;
    for (const MailTask& t : model_->tasks().tasksForConversation(conversationId_))
        tasks.push_back({t.id, t.title,
                         t.state == TaskState::done       ? CardTask::State::done
                         : t.state == TaskState::canceled ? CardTask::State::canceled
                                                          : CardTask::State::open,
                         t.source});
    // `showClosedTasks_` decides here whether finished tasks are unfolded; setConversationId()
    // turns it off again when another conversation takes over.
    const TaskCardContent card = taskCard(tasksFor(tasks, conversationId_), showClosedTasks_);
    QVariantList rows;
    for (const CardTask& t : card.rows)
        rows << QVariantMap{{"id", t.id}, {"title", t.title}, {"struck", struckThrough(t)}};
    return {{"shown", card.shown}, {"toggle", card.toggle}, {"rows", rows}};
}

QVariantMap ConversationDetailModel::folderSuggestion() const {
    if (!conversation_)
        return {{"shown", false}};
    // Computed at each call because it depends on the current time as well as on the conversation.
    // The `app::` prefix reaches the free function, which the member of the same name hides.
    const auto suggestion = app::folderSuggestion(*conversation_, now());
    if (!suggestion)
        return {{"shown", false}};
    return {{"shown", true}, {"title", suggestion->hint.title}};
}

void ConversationDetailModel::acceptFolderSuggestion() {
    // Tested again with the time of the click, as the suggestion may no longer hold since it was
    // drawn; dismissing does the same.
    if (conversation_ && app::folderSuggestion(*conversation_, now()))
        operations().acceptFolderSuggestion(*conversation_);
}

void ConversationDetailModel::dismissFolderSuggestion() {
    if (conversation_ && app::folderSuggestion(*conversation_, now()))
        operations().dismissFolderSuggestion(*conversation_);
}

void ConversationDetailModel::openInviteLink(const QString& messageId, const QString& url) {
    const ConversationMessage* m = message(messageId);
    // An invite's link has no text found in the message body, so the gate is given an empty one.
    // Messages without an invite are refused, whatever address is passed.
    if (m && m->invite)
        gate_->open(parseLink(url), QString(), *m);
}

void ConversationDetailModel::setShowClosedTasks(bool show) {
    if (show == showClosedTasks_)
        return;
    showClosedTasks_ = show;
    // The conversation is unchanged, so notifying is enough. The card list is built again too, but
    // comes out equal, so its revision stays.
    notifyChanged();
}

void ConversationDetailModel::setSummaryKind(const QString& kind) {
    if (kind == summaryKind_)
        return;
    summaryKind_ = kind;
    // Affects only the summarize entry, so the cards are not dropped.
    Q_EMIT toolbarChanged();
}

void ConversationDetailModel::setShowsBillAmounts(bool shows) {
    if (shows == showsBillAmounts_)
        return;
    showsBillAmounts_ = shows;
    // The amounts are part of the alert cards' content, so the cached cards must go.
    notifyChanged();
}

void ConversationDetailModel::setOffersTaskEditor(bool offers) {
    if (offers == offersTaskEditor_)
        return;
    offersTaskEditor_ = offers;
    // The deadline and alert cards both hold this flag in their content, so they have to be built
    // again for the task entries to appear or go.
    notifyChanged();
}

void ConversationDetailModel::openAttachment(const QString& messageId, const QString& section, bool save) {
    if (const ConversationMessage* m = message(messageId))
        for (const MailAttachment& a : m->attachments)
            if (a.section == section)
                return operations().openAttachment(*m, a, save);
}

void ConversationDetailModel::previewAttachment(const QString& messageId, const QString& section) {
    if (const ConversationMessage* m = message(messageId))
        for (const MailAttachment& a : m->attachments)
            if (a.section == section)
                return operations().previewAttachment(*m, a);
}

void ConversationDetailModel::saveOriginal(const QString& messageId) {
    if (const ConversationMessage* m = message(messageId))
        operations().saveOriginal(*m);
}

void ConversationDetailModel::sendAction(const QString& messageId, int action) {
    if (!message(messageId))
        return;
    // `action` is the number stateMap() gave to the button; one that matches no case does nothing.
    // Retry, verify and discard share resolveSend() and are told apart by its first argument, 0, 1
    // and 2 in that order, while undo has an operation of its own.
    switch (SendAction(action)) {
    case SendAction::undo:
        operations().undoSend(messageId);
        break;
    case SendAction::retry:
        operations().resolveSend(0, messageId);
        break;
    case SendAction::verify:
        operations().resolveSend(1, messageId);
        break;
    case SendAction::discard:
        operations().resolveSend(2, messageId);
        break;
    }
}

void ConversationDetailModel::openGmail() {
    if (!conversation_ || !account_)
        return;
    // Goes straight to the workspace and not through the gate, as the address is built from the
    // account, the thread and a setting and not taken from a link in a message. Nothing opens when
    // no address can be built.
    if (const auto url =
            gmailURL(*account_, conversation_->threadId, deliverable::setting(deliverable::gmailWebAddress)))
        ownWorkspace_->openUrl(*url);
}

} // namespace corvella::app
