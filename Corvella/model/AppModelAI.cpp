// The on-device model's state and the hosted AI service's access, as the model hands them over.

#include "model/AppModel.h"
#include "model/session/Commands.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace corvella::app {

void AppModel::setTextModel(const QString& word) {
    if (word == textModel_)
        return;
    textModel_ = word;
    Q_EMIT textModelChanged();
}

void AppModel::refreshTextStatus() {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    client_->call(command::mail_ai_text_status(), {}, this, [self](CallResult reply) {
        static const QStringList known = {QStringLiteral("available"), QStringLiteral("notEnabled"),
                                          QStringLiteral("notEligible"), QStringLiteral("notReady")};
        QString word = QStringLiteral("unavailable");
        if (reply) {
            const QJsonDocument doc = QJsonDocument::fromJson("[" + *reply + "]");
            const QJsonValue value =
                doc.isArray() && doc.array().size() == 1 ? doc.array().at(0) : QJsonValue();
            if (value.isString() && known.contains(value.toString()))
                word = value.toString();
        }
        if (!self)
            return;
        self->setTextModel(word);
        Q_EMIT self->textStatusAnswered();
        // A model still loading says so once: asked again until it is ready, so that what needs it
        // (the summary, the writing help) turns on as soon as it loads, not when something else asks.
        if (word == QLatin1String("notReady"))
            QTimer::singleShot(1000, self, [self] {
                if (self)
                    self->refreshTextStatus();
            });
    });
}

void AppModel::setAIAccess(std::optional<QString> server, std::optional<QString> credential,
                           std::function<void()> then) {
    if (!server)
        assistant_.reset();
    if (!client_) {
        if (then)
            then();
        return;
    }
    turnAnalysis_.reset();
    // The credential goes under "token", the key the engine's command table reads; without an
    // address it is always sent empty.
    const QJsonObject arguments{
        {QStringLiteral("server"), server.value_or(QString())},
        {QStringLiteral("token"), server ? credential.value_or(QString()) : QString()}};
    QPointer<AppModel> self(this);
    client_->call(command::app_set_ai_access(), arguments, this, [self, then](CallResult) {
        self->scheduleTurnAnalysis();
        if (then)
            then();
    });
}

void AppModel::scheduleTurnAnalysis() {
    if (!snapshot_)
        return;
    // Made on the pool with the snapshot when it came that way.
    const QString key = preparedAnalysisKey_ ? *preparedAnalysisKey_ : turnAnalysisKey(*snapshot_);
    // The work holds the model weakly: a pass that outlives it answers nothing.
    QPointer<AppModel> self(this);
    turnAnalysis_.request(key, !snapshot_->accounts.empty(),
                          [self](CancelHandle token, std::function<void(TurnAnalysis::Result)> done) {
                              if (self)
                                  self->runClassificationPass(std::move(token), std::move(done));
                          });
}

void AppModel::runClassificationPass(CancelHandle token, std::function<void(TurnAnalysis::Result)> done) {
    using Outcome = std::expected<ClassificationPass, OperationFailure>;
    if (!client_) {
        done({0, false, QStringLiteral("ai_failed")});
        return;
    }
    QPointer<AppModel> self(this);
    client_->call<Outcome>(
        command::mail_ai_classify_pass(), {}, this,
        [](const CallResult& reply) -> Outcome {
            if (!reply)
                return std::unexpected(OperationFailure::fromCall(reply.error()));
            auto decoded = decodeClassificationPass(*reply);
            if (!decoded)
                return std::unexpected(OperationFailure::fromDecode(decoded.error()));
            return std::move(*decoded);
        },
        [self, token, done](Outcome reply) {
            if (!self)
                return;
            if (token && token->cancelled()) {
                done({0, false, std::nullopt});
                return;
            }
            if (!reply) {
                done({0, false, reply.error().commandCode().value_or(QStringLiteral("ai_failed"))});
                return;
            }
            const TurnAnalysis::Result result{reply->processed, reply->busy, reply->error};
            self->apply(std::move(reply->snapshot));
            done(result);
        });
}

void AppModel::textCommand(const QString& command, const QJsonObject& arguments,
                           std::function<void(TextResult)> done) {
    if (!client_) {
        done(std::unexpected(AITextError{QStringLiteral("text_unavailable")}));
        return;
    }
    client_->call(command, arguments, this, [done](CallResult reply) {
        if (!reply) {
            done(std::unexpected(
                AITextError{reply.error().commandCode().value_or(QStringLiteral("text_failed"))}));
            return;
        }
        auto text = decodeText(*reply);
        if (!text) {
            done(std::unexpected(AITextError{QStringLiteral("text_failed")}));
            return;
        }
        done(std::move(*text));
    });
}

void AppModel::summarize(const Conversation& conversation, std::function<void(TextResult)> done) {
    textCommand(command::mail_ai_summarize(),
                {{QStringLiteral("accountId"), conversation.accountId},
                 {QStringLiteral("threadId"), conversation.threadId},
                 {QStringLiteral("locale"), QStringLiteral("pt-BR")}},
                std::move(done));
}

void AppModel::draftReply(const Conversation& conversation, const QString& notes,
                          std::function<void(TextResult)> done) {
    // Read at the moment of the call and sent as stored; the engine takes an unknown tone as neutral.
    QString tone = QStringLiteral("neutral");
    if (platform_.defaults && platform_.defaults->contains(QStringLiteral("ai.tone")))
        tone = platform_.defaults->value(QStringLiteral("ai.tone")).toString();
    textCommand(command::mail_ai_draft(),
                {{QStringLiteral("accountId"), conversation.accountId},
                 {QStringLiteral("threadId"), conversation.threadId},
                 {QStringLiteral("notes"), notes},
                 {QStringLiteral("tone"), tone},
                 {QStringLiteral("locale"), QStringLiteral("pt-BR")}},
                std::move(done));
}

void AppModel::quickReplies(const Conversation& conversation, std::function<void(QStringList)> done) {
    if (conversation.messages.empty() || !client_) {
        done({});
        return;
    }
    const QString key = writingKey(conversation);
    const auto cached = quickReplyCache_.constFind(key);
    if (cached != quickReplyCache_.cend()) {
        done(*cached);
        return;
    }
    QPointer<AppModel> self(this);
    client_->call(command::mail_ai_quick_replies(),
                  {{QStringLiteral("accountId"), conversation.accountId},
                   {QStringLiteral("threadId"), conversation.threadId},
                   {QStringLiteral("locale"), QStringLiteral("pt-BR")}},
                  this, [self, key, done](CallResult reply) {
                      // Null is no suggestions; anything but a list of texts is a failure, kept as none.
                      QStringList replies;
                      if (reply) {
                          const QJsonDocument doc = QJsonDocument::fromJson("[" + *reply + "]");
                          const QJsonValue value =
                              doc.isArray() && doc.array().size() == 1 ? doc.array().at(0) : QJsonValue();
                          if (value.isArray()) {
                              for (const QJsonValue& item : value.toArray()) {
                                  if (!item.isString()) {
                                      replies.clear();
                                      break;
                                  }
                                  replies.append(item.toString());
                              }
                          }
                      }
                      if (self)
                          self->quickReplyCache_.insert(key, replies);
                      done(replies);
                  });
}

void AppModel::rewrite(const QString& text, RewriteStyle style, std::function<void(TextResult)> done) {
    textCommand(command::mail_ai_rewrite(),
                {{QStringLiteral("text"), text},
                 {QStringLiteral("style"), rewriteStyleValue(style)},
                 {QStringLiteral("locale"), QStringLiteral("pt-BR")}},
                std::move(done));
}

} // namespace corvella::app
