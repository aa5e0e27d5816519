// The on-device model's state and the hosted AI service's access, as the model hands them over.

#include "model/AppModel.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QPointer>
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
    client_->call(QStringLiteral("mail_ai_text_status"), {}, this, [self](CallResult reply) {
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
        self->setTextModel(word);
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
    client_->call(QStringLiteral("app_set_ai_access"), arguments, this, [self, then](CallResult) {
        self->scheduleTurnAnalysis();
        if (then)
            then();
    });
}

void AppModel::scheduleTurnAnalysis() {
    if (!snapshot_)
        return;
    QStringList lines;
    lines.reserve(qsizetype(snapshot_->messages.size()));
    for (const auto& m : snapshot_->messages) {
        // Any hash that is equal for equal texts within one run serves.
        const qint64 bodyHash = qint64(qHash(m.body.utf8()));
        lines.append(QStringList{m.accountId, m.id, m.at,
                                 m.authorSelf ? QStringLiteral("true") : QStringLiteral("false"),
                                 QString::number(bodyHash), m.listKey.value_or(QString())}
                         .join(QLatin1Char('|')));
    }
    std::sort(lines.begin(), lines.end());
    QStringList accounts;
    for (const auto& a : snapshot_->accounts)
        accounts.append(a.id);
    std::sort(accounts.begin(), accounts.end());
    const QString key = accounts.join(QLatin1Char(',')) + lines.join(QLatin1Char('\n'));
    // The classification pass itself comes with the assistant; until then a pass classifies nothing.
    turnAnalysis_.request(
        key, !accounts.isEmpty(),
        [](CancelHandle, std::function<void(TurnAnalysis::Result)> done) { done(TurnAnalysis::Result{}); });
}

} // namespace corvella::app
