// The model's copies of the signatures, sending identities and reply templates.

#include "model/AppModel.h"
#include "model/session/Commands.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace corvella::app {

// Asks for all signatures and swaps in the decoded list, keyed by account because `signature`
// looks them up that way. A failed or unreadable reply leaves the held copy as it was, with no
// notice to the user.
void AppModel::loadSignatures() {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    client_->call(command::mail_signatures(), {}, this, [self](CallResult reply) {
        if (!reply)
            return;
        auto list = decodeSignatures(*reply);
        if (!list)
            return;
        auto byAccount = signaturesByAccount(*list);
        // An equal list stops here, so `signaturesChanged` goes out only when something differs
        // and its listeners don't redo their work for a plain reload.
        if (byAccount == self->signatures_)
            return;
        self->signatures_ = std::move(byAccount);
        Q_EMIT self->signaturesChanged();
    });
}

// Loads aliases and templates one after the other, each compared with the held copy and signalled
// on its own. Either can fail without touching the other's copy.
void AppModel::loadIdentities() {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    // Aliases first; the templates whatever the aliases' outcome.
    client_->call(command::mail_aliases(), {}, this, [self](CallResult reply) {
        if (reply) {
            if (auto list = decodeAliases(*reply); list && *list != self->aliases_) {
                self->aliases_ = std::move(*list);
                Q_EMIT self->aliasesChanged();
            }
        }
        // Outside the test of the alias reply on purpose: moved inside it, a failed alias request
        // would leave the templates unloaded as well.
        self->client_->call(command::mail_templates(), {}, self, [self](CallResult reply) {
            if (!reply)
                return;
            if (auto list = decodeTemplates(*reply); list && *list != self->templates_) {
                self->templates_ = std::move(*list);
                Q_EMIT self->templatesChanged();
            }
        });
    });
}

// ---- saves and deletes: each reply is the whole current list ----

namespace {

// The full set of fields for saving an alias. Deleting sends just `accountId` and `address`, the
// pair by which `signature` also finds an alias.
QJsonObject aliasArguments(const MailAlias& alias) {
    return {{QStringLiteral("accountId"), alias.accountId},
            {QStringLiteral("address"), alias.address},
            {QStringLiteral("name"), alias.name},
            {QStringLiteral("replyTo"), alias.replyTo},
            {QStringLiteral("signature"), alias.signature}};
}

} // namespace

// Stores one account's signature and reports through `done`. True means the reply's list was read
// and is now the model's copy; false covers no client, a failed reply and a list that couldn't be
// decoded.
void AppModel::saveSignature(const QString& accountId, const QString& text, bool inReplies,
                             std::function<void(bool)> done) {
    // An empty `std::function` throws when called, so a caller that passes none gets one that does
    // nothing, and the paths below call `done` without testing it.
    if (!done)
        done = [](bool) {
        };
    // Here `done` runs before this method returns, while with a client it waits for the reply.
    // Callers must have their state ready before calling.
    if (!client_)
        return done(false);
    QPointer<AppModel> self(this);
    client_->call(command::mail_set_signature(),
                  {{QStringLiteral("accountId"), accountId},
                   {QStringLiteral("text"), text},
                   {QStringLiteral("inReplies"), inReplies}},
                  this, [self, done](CallResult reply) {
                      // A failed reply and an undecodable one both become an empty optional, which
                      // leaves one failure path to handle.
                      auto list = reply ? decodeSignatures(*reply) : std::nullopt;
                      if (!list)
                          return done(false);
                      auto byAccount = signaturesByAccount(*list);
                      // Saving a text that was already stored brings back an equal map: no signal
                      // goes out, yet `done(true)` still runs, since the save itself succeeded.
                      if (byAccount != self->signatures_) {
                          self->signatures_ = std::move(byAccount);
                          Q_EMIT self->signaturesChanged();
                      }
                      // Last, so that a caller reading the model from `done` already finds the new
                      // signature.
                      done(true);
                  });
}

// Same course as `saveSignature`, for aliases: the held list is replaced by the one in the reply
// rather than edited here, so the model never has to merge a single alias into it.
void AppModel::saveAlias(const MailAlias& alias, std::function<void(bool)> done) {
    if (!done)
        done = [](bool) {
        };
    if (!client_)
        return done(false);
    QPointer<AppModel> self(this);
    client_->call(command::mail_alias_save(), aliasArguments(alias), this, [self, done](CallResult reply) {
        auto list = reply ? decodeAliases(*reply) : std::nullopt;
        if (!list)
            return done(false);
        if (*list != self->aliases_) {
            self->aliases_ = std::move(*list);
            Q_EMIT self->aliasesChanged();
        }
        done(true);
    });
}

// `then` carries no result: it runs after the reply whether the alias was deleted or not. A caller
// that needs to know looks at `aliases_`, which changes only when a readable, different list came
// back.
void AppModel::deleteAlias(const MailAlias& alias, std::function<void()> then) {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    client_->call(
        command::mail_alias_delete(),
        {{QStringLiteral("accountId"), alias.accountId}, {QStringLiteral("address"), alias.address}}, this,
        [self, then](CallResult reply) {
            // The optional is empty for a failed or unreadable reply, and the `list &&` test must
            // stay first: it guards the dereference in the comparison.
            if (auto list = reply ? decodeAliases(*reply) : std::nullopt; list && *list != self->aliases_) {
                self->aliases_ = std::move(*list);
                Q_EMIT self->aliasesChanged();
            }
            if (then)
                then();
        });
}

// Saves a template under `id`, or without one when `id` is empty. In that case the key is still
// sent, holding a JSON null, so the engine can tell it from any real id, an empty text included.
void AppModel::saveTemplate(const std::optional<QString>& id, const QString& name, const QString& body,
                            std::function<void(bool)> done) {
    if (!done)
        done = [](bool) {
        };
    if (!client_)
        return done(false);
    QPointer<AppModel> self(this);
    client_->call(command::mail_template_save(),
                  {{QStringLiteral("id"), id ? QJsonValue(*id) : QJsonValue()},
                   {QStringLiteral("name"), name},
                   {QStringLiteral("body"), body}},
                  this, [self, done](CallResult reply) {
                      auto list = reply ? decodeTemplates(*reply) : std::nullopt;
                      if (!list)
                          return done(false);
                      if (*list != self->templates_) {
                          self->templates_ = std::move(*list);
                          Q_EMIT self->templatesChanged();
                      }
                      done(true);
                  });
}

// As in `deleteAlias`, `then` says that the reply has come, not that the template is gone.
void AppModel::deleteTemplate(const QString& id, std::function<void()> then) {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    client_->call(command::mail_template_delete(), {{QStringLiteral("id"), id}}, this,
                  [self, then](CallResult reply) {
                      if (auto list = reply ? decodeTemplates(*reply) : std::nullopt;
                          list && *list != self->templates_) {
                          self->templates_ = std::move(*list);
                          Q_EMIT self->templatesChanged();
                      }
                      if (then)
                          then();
                  });
}

// ---- choices the composers read ----

std::vector<MailAlias> AppModel::aliases(const QString& accountId) const {
    // Returns copies in the order of `aliases_`, so a composer may keep them while a later reply
    // replaces the whole list.
    std::vector<MailAlias> out;
    for (const MailAlias& alias : aliases_)
        if (alias.accountId == accountId)
            out.push_back(alias);
    return out;
}

// Picks the signature for a sender: the alias's own text if it has one, else the account's, else
// none. An address that matches no alias of the account also ends at the account's signature.
std::optional<Signature> AppModel::signature(const QString& accountId,
                                             const std::optional<QString>& address) const {
    if (address)
        for (const MailAlias& alias : aliases_)
            if (alias.accountId == accountId && alias.address == *address) {
                // Alias signatures always carry `true` as the third value, since an alias is saved
                // with a text alone. With an empty text the loop is left and the account's
                // signature is used, so clearing an alias's signature means falling back, not
                // signing with nothing.
                if (!alias.signature.isEmpty())
                    return Signature{accountId, alias.signature, true};
                break;
            }
    if (auto found = signatures_.find(accountId); found != signatures_.end())
        return found->second;
    return std::nullopt;
}

// Finds the alias to answer from: the one the latest received message was sent to. The address is
// returned as the alias stores it, which matters because `signature` compares addresses exactly,
// case included.
std::optional<QString> AppModel::replyAlias(const Conversation& conversation) const {
    const auto own = aliases(conversation.accountId);
    if (own.empty())
        return std::nullopt;
    // Searched from the newest message back, skipping the user's own and those with a send state.
    // With messages received, received, sent, the second is used.
    const auto received =
        std::find_if(conversation.messages.rbegin(), conversation.messages.rend(),
                     [](const ConversationMessage& m) { return !m.authorSelf && !m.sendState; });
    if (received == conversation.messages.rend())
        return std::nullopt;
    // Both sides are lowercased, so a message sent to "Sales@" still matches an alias stored as
    // "sales@" on the same domain. To and Cc count alike.
    QSet<QString> recipients;
    for (const auto* list : {&received->to, &received->cc})
        for (const MailAddress& r : *list)
            recipients.insert(r.address.toLower());
    // When several aliases were addressed, the first in `aliases_` order wins, whatever their
    // order in the message.
    for (const MailAlias& alias : own)
        if (recipients.contains(alias.address.toLower()))
            return alias.address;
    return std::nullopt;
}

} // namespace corvella::app
