/*
 * Keeps the last list of subscriptions the engine answered and turns it into maps for the views.
 * The views' entries look an id up with find and pass a copy of the subscription to mark or
 * unsubscribe. A mark always ends in a new load, while an unsubscribe takes the list from its own
 * reply and loads only when that reply is of no use. Callbacks hold a QPointer to the store and do
 * nothing once it is gone, so a caller's continuation does not run then either.
 */
#include "organize/SubscriptionStore.h"

#include "model/AppModel.h"
#include "model/mail/InboxOperations.h"
#include "model/mail/InboxState.h"
#include "model/session/Commands.h"
#include "model/session/EngineDates.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"

#include <QUrl>

namespace corvella::app {

SubscriptionStore::SubscriptionStore(QObject* parent) : QObject(parent) {}

QObject* SubscriptionStore::appModelObject() const {
    return model_;
}

void SubscriptionStore::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void SubscriptionStore::setAppModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            // The rows take names from the model's accounts and leave out accounts it does not
            // know, so a new snapshot can change them while items_ stays the same.
            model_.connect(&m, &AppModel::snapshotChanged, this, &SubscriptionStore::itemsChanged);
        }))
        return;
    Q_EMIT appModelChanged();
    // Another model means other accounts, so the rows are announced as changed although items_ is
    // untouched.
    Q_EMIT itemsChanged();
}

QObject* SubscriptionStore::inboxObject() const {
    return inbox_;
}

void SubscriptionStore::setInboxObject(QObject* inbox) {
    auto* state = qobject_cast<InboxState*>(inbox);
    if (state == inbox_)
        return;
    // Without this the old inbox state would go on raising selectionChanged for a selection the
    // store no longer reads.
    if (inbox_)
        disconnect(inbox_, nullptr, this, nullptr);
    inbox_ = state;
    if (inbox_)
        connect(inbox_, &InboxState::subscriptionIdChanged, this, &SubscriptionStore::selectionChanged);
    Q_EMIT selectionChanged();
}

QString SubscriptionStore::selectedId() const {
    return inbox_ ? inbox_->subscriptionId().value_or(QString()) : QString();
}

// The empty string stands for no selection in both directions: selectedId answers it for none, and
// here it is turned back into none.
void SubscriptionStore::setSelectedId(const QString& id) {
    if (inbox_)
        inbox_->setSubscriptionId(id.isEmpty() ? std::nullopt : std::optional(id));
}

void SubscriptionStore::openThread(const QString& accountId, const QString& threadId) {
    if (!model_ || !inbox_)
        return;
    AppModelInboxOperations ops(*model_);
    inbox_->reveal(accountId, threadId, std::nullopt, false, ops);
}

void SubscriptionStore::setItems(std::optional<std::vector<Subscription>> items) {
    // A reload that brings an equal list raises no signal, so the views keep their rows.
    if (items == items_)
        return;
    items_ = std::move(items);
    Q_EMIT itemsChanged();
}

void SubscriptionStore::setFailed(bool failed) {
    if (failed == failed_)
        return;
    failed_ = failed;
    Q_EMIT failedChanged();
}

void SubscriptionStore::setWorking(std::optional<QString> id) {
    if (id == working_)
        return;
    working_ = std::move(id);
    Q_EMIT workingChanged();
}

// The pointer leads into items_ and is good only until setItems replaces the list. That is why the
// callers that start a request pass on a copy.
const Subscription* SubscriptionStore::find(const QString& id) const {
    if (items_)
        for (const auto& s : *items_)
            if (s.id() == id)
                return &s;
    return nullptr;
}

// The continuation runs once on each way out: without a client, after a good reply and after a
// failed one. By then items_ and failed_ are already up to date.
void SubscriptionStore::load(std::function<void()> then) {
    auto finish = [then] {
        if (then)
            then();
    };
    // Here the continuation runs before load returns, and both the list and the failed flag keep
    // their values.
    if (!model_ || !model_->client())
        return finish();
    QPointer<SubscriptionStore> self(this);
    model_->client()->call(command::mail_subscriptions(), {}, this, [self, finish](CallResult reply) {
        if (!self)
            return;
        // Three layers: the outer optional stays empty when the call failed, Decoded is false when
        // the reply could not be read, and the inner optional is the list itself. A reply that
        // decodes to no list still counts as a success and makes loaded false.
        std::optional<Decoded<std::optional<std::vector<Subscription>>>> decoded;
        if (reply)
            decoded = decodeSubscriptions(*reply);
        if (decoded && *decoded) {
            self->setItems(std::move(**decoded));
            self->setFailed(false);
        } else {
            // The older list stays in place, so a failed reload does not empty the view.
            self->setFailed(true);
        }
        finish();
    });
}

void SubscriptionStore::mark(const Subscription& s, std::optional<bool> organized,
                             std::optional<bool> notNewsletter, std::function<void()> then) {
    if (!model_ || !model_->client()) {
        if (then)
            then();
        return;
    }
    QPointer<SubscriptionStore> self(this);
    // The model is held apart from the store's binding: the snapshot in the reply goes to the
    // model the request was made for, even if the store has been bound to another one since.
    QPointer<AppModel> model = model_.data();
    model_->client()->call(
        command::mail_subscription_mark(),
        {{QStringLiteral("accountId"), s.accountId},
         {QStringLiteral("key"), s.key},
         {QStringLiteral("organized"), organized ? QJsonValue(*organized) : QJsonValue()},
         {QStringLiteral("notNewsletter"), notNewsletter ? QJsonValue(*notNewsletter) : QJsonValue()}},
        this, [self, model, then](CallResult reply) {
            if (!self)
                return;
            // The list's conversations move in or out of the inbox at once.
            if (reply && model)
                if (auto snapshot = decodeOptionalSnapshot(*reply); snapshot && *snapshot)
                    model->apply(std::move(**snapshot));
            // The list is loaded again whether or not the mark succeeded, so the rows end up
            // showing what the engine holds. The continuation is handed on and waits for that
            // load.
            self->load(then);
        });
}

void SubscriptionStore::unsubscribe(const Subscription& s, const QString& method,
                                    std::function<void()> then) {
    if (!model_ || !model_->client()) {
        if (then)
            then();
        return;
    }
    // Set before the request leaves, so detail shows the running label at once. Both ways through
    // the reply clear it again.
    setWorking(s.id());
    QPointer<SubscriptionStore> self(this);
    model_->client()->call(command::mail_unsubscribe(),
                           {{QStringLiteral("accountId"), s.accountId},
                            {QStringLiteral("key"), s.key},
                            {QStringLiteral("method"), method}},
                           this, [self, then](CallResult reply) {
                               if (!self)
                                   return;
                               std::optional<Decoded<std::optional<std::vector<Subscription>>>> decoded;
                               if (reply)
                                   decoded = decodeSubscriptions(*reply);
                               if (decoded && *decoded) {
                                   self->setItems(std::move(**decoded));
                                   self->setFailed(false);
                                   // Cleared after the new list is in: the other way round, the
                                   // view would briefly show the old state with its button ready
                                   // again.
                                   self->setWorking(std::nullopt);
                                   if (then)
                                       then();
                                   return;
                               }
                               // Without a readable reply nothing here tells which state the
                               // engine recorded, so the list is asked for. The subscription
                               // counts as working until that load ends.
                               self->setFailed(true);
                               self->load([self, then] {
                                   if (self)
                                       self->setWorking(std::nullopt);
                                   if (then)
                                       then();
                               });
                           });
}

// setOrganized(id, true) sends organized as true and notNewsletter as null, so the two switches do
// not overwrite each other. An id no longer in the list does nothing.
void SubscriptionStore::setOrganized(const QString& id, bool on) {
    if (const auto* s = find(id))
        mark(Subscription(*s), on, std::nullopt);
}

void SubscriptionStore::setNotNewsletter(const QString& id, bool on) {
    if (const auto* s = find(id))
        mark(Subscription(*s), std::nullopt, on);
}

void SubscriptionStore::confirmUnsubscribe(const QString& id) {
    // The list as it is now: a reload may have taken the offer away since the dialog opened.
    const auto* s = find(id);
    if (!s)
        return;
    if (const auto method = s->confirmMethod())
        unsubscribe(Subscription(*s), *method);
}

void SubscriptionStore::openPage(const QString& id) {
    const auto* s = find(id);
    if (!s || !s->page || !isUnsubscribePage(*s->page))
        return;
    // The address is read from s before unsubscribe starts, since s points into a list that can be
    // replaced. A strict parse that fails gives an empty scheme, which the test below turns away.
    const QUrl page(*s->page, QUrl::StrictMode);
    unsubscribe(Subscription(*s), QStringLiteral("page"));
    // Only http and https reach the workspace; a page with another scheme is not handed to the
    // system to open.
    const QString scheme = page.scheme().toLower();
    if (model_ && model_->platform().workspace && (scheme == u"https" || scheme == u"http"))
        model_->platform().workspace->openUrl(page);
}

// Serves both the list and detail, which adds its own keys to this map, so a key renamed here
// changes both views.
QVariantMap SubscriptionStore::row(const Subscription& s) const {
    const QDateTime now =
        model_ && model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    const auto account = model_ ? model_->mailAccount(s.accountId) : std::nullopt;
    QVariantList chips;
    // The volume chip is always there and comes first; the flags and the unsubscribe status follow
    // only when they apply.
    chips << QVariantMap{{"text", QString::number(s.last30Days) + QStringLiteral(" nos últimos 30 dias")},
                         {"tone", "plain"}};
    if (s.organized)
        chips << QVariantMap{{"text", QStringLiteral("Fora da Caixa")}, {"tone", "plain"}};
    if (s.notNewsletter)
        chips << QVariantMap{{"text", QStringLiteral("Pede resposta")}, {"tone", "plain"}};
    // Without a status text there is no chip, whatever the state. The tone is danger for failed,
    // warning for uncertain and plain for every other state.
    if (const auto status = s.statusText())
        chips << QVariantMap{{"text", *status},
                             {"tone", s.unsubscribeState == QStringLiteral("failed")      ? "danger"
                                      : s.unsubscribeState == QStringLiteral("uncertain") ? "warning"
                                                                                          : "plain"}};
    return {{"id", s.id()},
            {"name", s.displayName()},
            {"address", s.senderAddress},
            {"when", shortDateLabel(parseEngineDate(s.lastAt), now)},
            {"accountName", account ? account->name : QString()},
            {"accountId", s.accountId},
            {"chips", chips}};
}

QVariantList SubscriptionStore::itemsValue() const {
    QVariantList out;
    // A list not yet answered and a list without rows look the same here; loaded tells them apart.
    if (!items_ || !model_)
        return out;
    for (const auto& s : *items_)
        if (model_->mailAccount(s.accountId))
            out << row(s);
    return out;
}

QVariantMap SubscriptionStore::detail(const QString& id) const {
    const auto* s = find(id);
    if (!s || !model_)
        return {};
    // The confirmation text below reads the account's address and name, so an unknown account ends
    // in an empty map before that.
    const auto account = model_->mailAccount(s->accountId);
    if (!account)
        return {};
    const QDateTime now =
        model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    QVariantMap out = row(*s);
    out["last30Days"] = QString::number(s->last30Days);
    // A total of 1 reads "1 mensagem"; 0 and 2 read "0 mensagens" and "2 mensagens".
    out["stored"] = QString::number(s->total) + u' ' +
                    (s->total == 1 ? QStringLiteral("mensagem") : QStringLiteral("mensagens"));
    // Stays none without a snapshot or without an entry for this account; volumeNote is given that
    // none as it is.
    std::optional<Coverage> coverage;
    if (const auto& snapshot = model_->snapshotValue())
        for (const auto& c : snapshot->coverage)
            if (c.accountId == s->accountId)
                coverage = c;
    out["volumeNote"] = volumeNote(coverage, now);
    out["listLine"] = s->listId ? QStringLiteral("Lista: ") + *s->listId : QString();
    QVariantList threads;
    for (const auto& t : s->threads)
        threads << QVariantMap{{"threadId", t.threadId},
                               {"subject", t.subject.isEmpty() ? QStringLiteral("(sem assunto)") : t.subject},
                               {"when", shortDateLabel(parseEngineDate(t.at), now)}};
    out["threads"] = threads;
    out["organized"] = s->organized;
    out["notNewsletter"] = s->notNewsletter;
    QString status = s->statusText().value_or(QString());
    // The moment is added only to an existing text: a status "X" becomes "X · " and the date
    // label, while an empty status stays empty even when a moment is recorded.
    if (!status.isEmpty() && s->unsubscribeAt)
        status += QStringLiteral(" · ") + shortDateLabel(parseEngineDate(*s->unsubscribeAt), now);
    out["status"] = status;
    out["statusFailed"] = s->unsubscribeState == QStringLiteral("failed");
    out["requested"] = s->unsubscribeState == QStringLiteral("requested");
    // The view gets the offer as a plain string, empty for none. An offer other than the three
    // named below gets the last hint, the same as no offer.
    const auto offer = s->offer();
    out["offer"] = offer.value_or(QString());
    out["offerHint"] =
        offer == QStringLiteral("oneClick")
            ? QStringLiteral(
                  "O remetente oferece descadastro em um clique, validado pela assinatura da mensagem.")
        : offer == QStringLiteral("mailto")
            ? QStringLiteral("O remetente pede um e-mail de descadastro; ele sai por esta conta.")
        : offer == QStringLiteral("page")
            ? QStringLiteral("O remetente só oferece uma página de descadastro. Ela abre no navegador e você "
                             "termina lá.")
            : QStringLiteral(
                  "Esta lista não informa como descadastrar. Use Tirar da Caixa ou o filtro do seu "
                  "provedor.");
    // While no request runs working_ is none, and none equals no id, so the comparison is false
    // for every subscription.
    const bool working = working_ == s->id();
    out["working"] = working;
    // A running request wins over an earlier one: asking again shows "Pedindo…" first and returns
    // to "Pedir de novo" if the state is still requested.
    out["unsubscribeLabel"] = working ? QStringLiteral("Pedindo…")
                              : s->unsubscribeState == QStringLiteral("requested")
                                  ? QStringLiteral("Pedir de novo")
                                  : QStringLiteral("Cancelar inscrição");
    out["confirmTitle"] = QStringLiteral("Cancelar inscrição em ") + s->displayName() + u'?';
    out["confirmMessage"] =
        (s->oneClick
             ? QStringLiteral("O Corvella avisa o remetente pelo endereço de descadastro que a própria "
                              "mensagem informa.")
             : QStringLiteral("O Corvella envia um e-mail curto de ") + account->address +
                   QStringLiteral(" para o endereço de descadastro da lista.")) +
        QStringLiteral(" Vale só para a conta ") + account->name +
        QStringLiteral(
            ". As mensagens antigas continuam guardadas, e isso não cancela compras nem serviços pagos.");
    return out;
}

} // namespace corvella::app
