/*
 * Keeps the mail rules, the rule draft, the quick look path and the mark of the file being
 * fetched, and signals a change only when a value differs from the one held. Calls that load, save
 * or delete rules expect the engine to answer with the whole list, which ruleList unwraps and
 * which then replaces rules_; nothing is edited locally. Reply handlers hold the model through a
 * QPointer and stop if it is gone, so the caller's callback does not run then. Applying a rule
 * refreshes the lists before reporting its count, and accepting a folder suggestion dismisses it
 * before moving the conversation.
 */
#include "model/AppModel.h"
#include "model/mail/FolderSuggestions.h"
#include "model/mail/OperationRecords.h"
#include "model/session/Commands.h"
#include "model/text/SendTexts.h"
#include "platform/Clock.h"

#include <QPointer>

namespace corvella::app {

namespace {

// A failed call, an unreadable reply and a null one all give nullopt; an empty list does not, so
// deleting the last rule still empties the rules held.
std::optional<std::vector<MailRule>> ruleList(const CallResult& reply) {
    if (!reply)
        return std::nullopt;
    auto decoded = decodeRules(*reply);
    if (!decoded || !*decoded)
        return std::nullopt;
    return std::move(**decoded);
}

} // namespace

void AppModel::setRuleDraft(std::optional<MailRule> draft) {
    if (draft == ruleDraft_)
        return;
    ruleDraft_ = std::move(draft);
    Q_EMIT ruleDraftChanged();
}

MailRule AppModel::ruleFrom(const Conversation& conversation) {
    const QString address = conversation.counterpartAddress().value_or(QString());
    MailRule rule;
    rule.name = QStringLiteral("Mensagens de ") + address;
    rule.fromContains = address;
    return rule;
}

void AppModel::loadRules(std::function<void()> then) {
    auto finish = [then] {
        if (then)
            then();
    };
    if (!client_)
        return finish();
    QPointer<AppModel> self(this);
    client_->call(command::mail_rules(), {}, this, [self, finish](CallResult reply) {
        if (!self)
            return;
        // Without a readable list the rules held stay as they are, and an equal list sends no
        // signal; finish() runs in both cases.
        if (auto list = ruleList(reply); list && *list != self->rules_) {
            self->rules_ = std::move(*list);
            Q_EMIT self->rulesChanged();
        }
        finish();
    });
}

void AppModel::saveRule(const MailRule& rule, std::function<void(bool)> done) {
    if (!done)
        done = [](bool) {
        };
    if (!client_)
        return done(false);
    QPointer<AppModel> self(this);
    client_->call(command::mail_rule_save(), {{QStringLiteral("rule"), rule.encoded()}}, this,
                  [self, done](CallResult reply) {
                      if (!self)
                          return;
                      // Success means that the reply carried a readable list, even one equal to
                      // the rules already held.
                      auto list = ruleList(reply);
                      if (!list)
                          return done(false);
                      if (*list != self->rules_) {
                          self->rules_ = std::move(*list);
                          Q_EMIT self->rulesChanged();
                      }
                      done(true);
                  });
}

void AppModel::deleteRule(const MailRule& rule, std::function<void()> then) {
    auto finish = [then] {
        if (then)
            then();
    };
    if (!client_)
        return finish();
    QPointer<AppModel> self(this);
    // Only the id goes out, and the rule leaves rules_ when the answered list no longer has it.
    client_->call(command::mail_rule_delete(), {{QStringLiteral("id"), rule.id}}, this,
                  [self, finish](CallResult reply) {
                      if (!self)
                          return;
                      if (auto list = ruleList(reply); list && *list != self->rules_) {
                          self->rules_ = std::move(*list);
                          Q_EMIT self->rulesChanged();
                      }
                      finish();
                  });
}

void AppModel::applyRuleNow(const MailRule& rule, std::function<void(RuleRun)> done) {
    if (!done)
        done = [](RuleRun) {
        };
    if (!client_) {
        // Nothing ran; the lists are refreshed all the same (which does nothing without an engine).
        refresh();
        return done({0, true});
    }
    QPointer<AppModel> self(this);
    client_->call(command::mail_rule_apply_now(), {{QStringLiteral("id"), rule.id}}, this,
                  [self, done](CallResult reply) {
                      if (!self)
                          return;
                      // The flag stays true unless a count was read: an answer of 12 gives {12,
                      // false}, a failed, unreadable or null one {0, true}.
                      RuleRun run{0, true};
                      if (reply)
                          if (auto decoded = decodeOptionalInteger(*reply); decoded && *decoded)
                              run = {**decoded, false};
                      // The lists pick up what the rule did before the count is shown.
                      self->refreshThen([done, run] { done(run); });
                  });
}

void AppModel::setQuickLook(std::optional<QString> path) {
    if (path == quickLook_)
        return;
    quickLook_ = std::move(path);
    Q_EMIT quickLookChanged();
}

void AppModel::acceptFolderSuggestion(const Conversation& c, std::function<void()> then) {
    const auto suggestion =
        folderSuggestion(c, platform_.clock ? platform_.clock->now() : QDateTime::currentDateTime());
    if (!suggestion) {
        if (then)
            then();
        return;
    }
    // Copied because the move starts in a later callback, when the object behind the reference `c`
    // may be gone.
    const Conversation conversation = c;
    const MoveTarget target = MoveTarget::folder(suggestion->hint.target, suggestion->hint.title);
    QPointer<AppModel> self(this);
    // `then` is handed on to the move, so it does not run when the dismissal completes.
    dismissFolderSuggestion(conversation, [self, conversation, target, then] {
        if (self)
            self->move(conversation, target, then);
    });
}

void AppModel::previewAttachment(const MailAttachment& attachment, const ConversationMessage& of,
                                 std::function<void()> then) {
    auto finish = [then] {
        if (then)
            then();
    };
    // One fetch at a time: a second press while one runs is dropped, not queued.
    if (!client_ || pendingFile_)
        return finish();
    // The arguments are taken before the mark is announced: the callers' message and attachment live
    // in views that rebuild what they hold when it is.
    const QJsonObject arguments{{QStringLiteral("accountId"), of.accountId},
                                {QStringLiteral("messageId"), of.id},
                                {QStringLiteral("section"), attachment.section},
                                {QStringLiteral("action"), QStringLiteral("preview")}};
    // Section 2 of message m1 gives "m1:2". Set before the call, the mark also makes the guard
    // above turn away a second request until the reply clears it.
    pendingFile_ = of.id + QLatin1Char(':') + attachment.section;
    Q_EMIT pendingFileChanged();
    QPointer<AppModel> self(this);
    client_->call(command::gmail_attachment(), arguments, this, [self, finish](CallResult reply) {
        if (!self)
            return;
        std::optional<QString> path;
        // Stands for an unreadable reply and for a failure without a command code; a code sent by
        // the engine replaces it.
        QString code = QStringLiteral("download_failed");
        if (reply) {
            if (auto decoded = decodeText(*reply))
                path = *decoded;
        } else if (auto command = OperationFailure::fromCall(reply.error()).commandCode()) {
            code = *command;
        }
        if (path)
            self->setQuickLook(*path);
        else
            self->setNotice(Notice{downloadErrorMessage(code), true});
        // The path or notice is set before the mark goes, on success and failure alike; a mark
        // left standing would block further previews.
        if (self->pendingFile_) {
            self->pendingFile_.reset();
            Q_EMIT self->pendingFileChanged();
        }
        finish();
    });
}

} // namespace corvella::app
