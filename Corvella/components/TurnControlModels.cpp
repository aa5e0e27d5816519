/*
 * Supplies the analysis bar, the turn menu, the follow-up bar and the sign-in card of one
 * conversation. The shared base finds the conversation by id at each read and turns the model's
 * signals into `changed`; contents are worked out again on every read and returned to QML as maps.
 * The objects themselves keep only ids, settings and view state such as whether a sheet is open.
 * Actions that change a conversation look it up first and pass the model a copy, because a pointer
 * from conversation() is good only until the list changes.
 */
#include "components/TurnControlModels.h"

#include "model/AppModel.h"
#include "model/session/Commands.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"

namespace corvella::app {

// ---- shared ----

QObject* TurnControlBase::appModelObject() const {
    return model_;
}

void TurnControlBase::setAppModelObject(QObject* object) {
    // When take() answers false, nothing is announced. The connections go through model_, which
    // makes them for the model being bound.
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model, &AppModel::conversationsChanged, this, &TurnControlBase::changed);
            model_.connect(&model, &AppModel::clientChanged, this, &TurnControlBase::changed);
            model_.connect(&model.turnAnalysis(), &TurnAnalysis::stateChanged, this,
                           &TurnControlBase::changed);
        }))
        return;
    Q_EMIT changed();
}

void TurnControlBase::setConversationId(const QString& id) {
    if (id == conversationId_)
        return;
    conversationId_ = id;
    // The subclass resets its view state before `changed` goes out, so a listener never sees the
    // new conversation with the old one's open bar or sheet.
    conversationSwitched();
    Q_EMIT changed();
}

// A linear search by id that answers null without a model or a match. The result points into the
// model's list: use it at once, and look it up again after anything that may emit a signal.
const Conversation* TurnControlBase::conversation() const {
    if (!model_)
        return nullptr;
    for (const auto& c : model_->conversationValues())
        if (c.id == conversationId_)
            return &c;
    return nullptr;
}

QDateTime TurnControlBase::now() const {
    // A fixed time comes first, then the platform's clock, then the system's. Time-dependent code
    // here asks this method, so setting fixedNow pins it all.
    if (fixedNow)
        return *fixedNow;
    if (model_ && model_->platform().clock)
        return model_->platform().clock->now();
    return QDateTime::currentDateTime();
}

// ---- analysis bar ----

TurnAnalysisBarModel::TurnAnalysisBarModel(QObject* parent) : TurnControlBase(parent) {}

void TurnAnalysisBarModel::setLocale(const QString& name) {
    if (name == locale_)
        return;
    locale_ = name;
    Q_EMIT changed();
}

void TurnAnalysisBarModel::setExpanded(bool value) {
    if (value == expanded_)
        return;
    expanded_ = value;
    Q_EMIT changed();
}

void TurnAnalysisBarModel::conversationSwitched() {
    expanded_ = false; // the next conversation starts closed
}

TurnAnalysisBarContent TurnAnalysisBarModel::content() const {
    const Conversation* c = conversation();
    if (!c || !model())
        return {};
    // The locale is built from its name at each read, so setLocale() only has to store the name
    // and signal.
    return turnAnalysisBar(*c, model()->turnAnalysis().state(), now(), turnTextsEnglish(QLocale(locale_)));
}

QVariantMap TurnAnalysisBarModel::contentValue() const {
    const auto bar = content();
    return {{QStringLiteral("visible"), bar.visible},
            {QStringLiteral("status"), bar.status},
            {QStringLiteral("symbol"), bar.symbol},
            {QStringLiteral("explanation"), bar.explanation},
            {QStringLiteral("showsExcerpt"), bar.showsExcerpt},
            {QStringLiteral("excerptTitle"), bar.excerptTitle},
            {QStringLiteral("excerpt"), bar.excerpt},
            {QStringLiteral("sourceTitle"), bar.sourceTitle},
            {QStringLiteral("sourceMessageId"), bar.sourceMessageId},
            {QStringLiteral("showsRetry"), bar.showsRetry},
            {QStringLiteral("retryTitle"), bar.retryTitle}};
}

void TurnAnalysisBarModel::retry() {
    if (model())
        model()->turnAnalysis().retryNow();
}

// ---- turn menu ----

TurnMenuContent TurnMenuModel::content() const {
    const Conversation* c = conversation();
    return c ? turnMenu(*c, now()) : TurnMenuContent{};
}

QVariantMap TurnMenuModel::contentValue() const {
    const auto menu = content();
    return {{QStringLiteral("visible"), menu.visible},  {QStringLiteral("label"), menu.label},
            {QStringLiteral("symbol"), menu.symbol},    {QStringLiteral("help"), menu.help},
            {QStringLiteral("choices"), menu.choices},  {QStringLiteral("checked"), menu.checked},
            {QStringLiteral("footnote"), menu.footnote}};
}

void TurnMenuModel::choose(int index) {
    const Conversation* c = conversation();
    // A choice that would leave the turn as it is stops here, so picking the current entry sends
    // nothing to the model.
    if (!c || !model() || !turnChoiceChanges(*c, index))
        return;
    // The copy keeps the conversation intact during the call, even if setTurn() leads to the list
    // being rebuilt.
    model()->setTurn(Conversation(*c), turnForChoice(index));
}

// ---- follow-up bar ----

void FollowupBarModel::conversationSwitched() {
    choosing_ = false; // an open sheet never applies to the next conversation
}

FollowupBarContent FollowupBarModel::content() const {
    const Conversation* c = conversation();
    if (!c || !model())
        return {};
    // Two times go in: the task store's, and this object's own. fixedNow replaces both, so they
    // agree when the time is pinned.
    const QDateTime storeNow = fixedNow ? *fixedNow : model()->tasks().now();
    return followupBar(*c, storeNow, now());
}

QVariantMap FollowupBarModel::contentValue() const {
    const auto bar = content();
    return {{QStringLiteral("visible"), bar.visible},
            {QStringLiteral("status"), bar.status},
            {QStringLiteral("statusSymbol"), bar.statusSymbol},
            {QStringLiteral("menuTitle"), bar.menuTitle},
            {QStringLiteral("offersChoices"), bar.offersChoices},
            {QStringLiteral("offersClear"), bar.offersClear}};
}

void FollowupBarModel::setChoosing(bool value) {
    if (value == choosing_)
        return;
    choosing_ = value;
    Q_EMIT changed();
}

void FollowupBarModel::setOffersDateSheet(bool value) {
    if (value == offersDateSheet_)
        return;
    offersDateSheet_ = value;
    Q_EMIT changed();
}

QStringList FollowupBarModel::quickTitles() const {
    QStringList titles;
    // The position of a title is the index that chooseQuick() expects, as both walk the list of
    // followupQuickChoices().
    for (const auto& choice : followupQuickChoices(now()))
        titles.append(choice.title);
    return titles;
}

void FollowupBarModel::chooseQuick(int index) {
    // The dates are taken when chosen, from that moment.
    const auto choices = followupQuickChoices(now());
    // An index outside the list, such as -1 for no selection, does nothing and leaves the sheet as
    // it was.
    if (index < 0 || index >= int(choices.size()))
        return;
    chooseDate(choices[size_t(index)].date);
}

QDateTime FollowupBarModel::sheetStart() const {
    return followupSheetStart(now());
}

void FollowupBarModel::chooseDate(const QDateTime& date) {
    // Closing comes first because it can emit `changed`; the conversation is looked up only
    // afterwards, so its pointer does not have to survive that signal. The sheet closes even when
    // the date is invalid or the conversation is gone, and then no follow-up is set.
    setChoosing(false);
    const Conversation* c = conversation();
    if (c && model() && date.isValid())
        model()->setFollowup(Conversation(*c), date);
}

void FollowupBarModel::clearReminder() {
    const Conversation* c = conversation();
    if (c && model())
        model()->clearFollowup(Conversation(*c));
}

// ---- sign-in card ----

void SignInCardModel::setMessageId(const QString& id) {
    if (id == messageId_)
        return;
    messageId_ = id;
    // The local mark belongs to one message, so it is dropped with the old id; the next message
    // starts from its own record.
    copiedHere_ = false;
    Q_EMIT changed();
}

const ConversationMessage* SignInCardModel::message() const {
    const Conversation* c = conversation();
    if (!c)
        return nullptr;
    // Only the current conversation's messages are searched, so an id from another conversation
    // gives null and the card has no code.
    for (const auto& m : c->messages)
        if (m.id == messageId_)
            return &m;
    return nullptr;
}

QString SignInCardModel::code() const {
    const ConversationMessage* m = message();
    return m && m->signIn ? m->signIn->code : QString();
}

bool SignInCardModel::copied() const {
    const ConversationMessage* m = message();
    // Either mark is enough: the local one shows at once after a copy, the message's own holds for
    // a card opened later.
    return copiedHere_ || (m && m->signIn && m->signIn->copied);
}

bool SignInCardModel::copy() {
    const Conversation* c = conversation();
    const ConversationMessage* m = message();
    // True means that the clipboard took the code. Each failure returns before any state changes,
    // so the card does not show a copy that did not happen.
    if (!c || !m || !m->signIn || !model())
        return false;
    // The engine archives a copied code's mail later as used: only a copy that reached the
    // clipboard may say so.
    Clipboard* clipboard = model()->platform().clipboard;
    if (!clipboard || !clipboard->copyText(m->signIn->code))
        return false;
    // Taken before the change is announced: `c` and `m` point into the model's list, which what
    // hears it may rebuild.
    const QJsonObject arguments{{QStringLiteral("accountId"), m->accountId},
                                {QStringLiteral("messageId"), m->id},
                                {QStringLiteral("threadId"), c->threadId}};
    // Read before the local mark is set, so `changed` is emitted only when the answer of copied()
    // really flips. Copying a second time emits nothing but still reports to the engine below.
    const bool was = copied();
    copiedHere_ = true;
    if (!was)
        Q_EMIT changed();
    // The client is fetched after the signal, not held across it. Without one the report is
    // skipped, and the result of the call is ignored: the return value speaks only for the
    // clipboard.
    if (const auto& client = model()->client())
        client->call(command::mail_signin_copied(), arguments, this, [](CallResult) {});
    return true;
}

} // namespace corvella::app
