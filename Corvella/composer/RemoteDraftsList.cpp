/*
 * Presents the model's offered remote drafts to QML. No list is kept here: the rows, the count and
 * a single draft are read from offeredRemoteDrafts on each call, and the model's signals are
 * passed on as changed so that QML reads again. The id in a row is the key that draft() takes to
 * find the full record.
 */
#include "composer/RemoteDraftsList.h"

#include "composer/RemoteDraftTexts.h"
#include "model/AppModel.h"
#include "platform/Clock.h"

namespace corvella::app {

QObject* RemoteDraftsList::appModelObject() const {
    return model_.data();
}

void RemoteDraftsList::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            for (auto signal : {&AppModel::remoteDraftsChanged, &AppModel::usedDraftsChanged,
                                &AppModel::conversationsChanged, &AppModel::snapshotChanged})
                model_.connect(&model, signal, this, &RemoteDraftsList::changed);
        }))
        return;
    Q_EMIT changed();
}

QVariantList RemoteDraftsList::rows() const {
    QVariantList out;
    if (!model_)
        return out;
    // Read once, so that all rows are dated against the same moment.
    const QDateTime now =
        model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    for (const RemoteDraft& d : model_->offeredRemoteDrafts()) {
        // A draft whose account is not found still gets a row, with an empty name, so rows and
        // count() agree.
        const auto account = model_->mailAccount(d.accountId);
        out.append(
            QVariantMap{{QStringLiteral("id"), d.id()},
                        {QStringLiteral("subject"), RemoteDraftTexts::menuSubject(d.subject)},
                        {QStringLiteral("detail"),
                         RemoteDraftTexts::menuDetail(account ? account->name : QString(), d.at, now)}});
    }
    return out;
}

int RemoteDraftsList::count() const {
    return model_ ? int(model_->offeredRemoteDrafts().size()) : 0;
}

// Without a model the count is 0 and the title reads "Rascunhos (0)".
QString RemoteDraftsList::title() const {
    return RemoteDraftTexts::menuTitle(count());
}

QVariantMap RemoteDraftsList::toMap(const RemoteDraft& d) {
    // Values go out as stored: an empty subject stays empty here, while its row says "(sem
    // assunto)".
    return {{QStringLiteral("accountId"), d.accountId},
            {QStringLiteral("messageId"), d.messageId},
            {QStringLiteral("threadId"), d.threadId},
            {QStringLiteral("reply"), d.reply},
            {QStringLiteral("subject"), d.subject},
            {QStringLiteral("to"), d.to},
            {QStringLiteral("cc"), d.cc},
            {QStringLiteral("body"), d.body},
            {QStringLiteral("at"), d.at}};
}

QVariantMap RemoteDraftsList::draft(const QString& id) const {
    if (!model_)
        return {};
    for (const RemoteDraft& d : model_->offeredRemoteDrafts())
        if (d.id() == id)
            return toMap(d);
    return {};
}

} // namespace corvella::app
