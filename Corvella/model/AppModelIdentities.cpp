// The model's copies of the signatures, sending identities and reply templates.

#include "model/AppModel.h"

#include <QPointer>

namespace corvella::app {

void AppModel::loadSignatures() {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    client_->call(QStringLiteral("mail_signatures"), {}, this, [self](CallResult reply) {
        if (!reply)
            return;
        auto list = decodeSignatures(*reply);
        if (!list)
            return;
        auto byAccount = signaturesByAccount(*list);
        if (byAccount == self->signatures_)
            return;
        self->signatures_ = std::move(byAccount);
        Q_EMIT self->signaturesChanged();
    });
}

void AppModel::loadIdentities() {
    if (!client_)
        return;
    QPointer<AppModel> self(this);
    // Aliases first; the templates whatever the aliases' outcome.
    client_->call(QStringLiteral("mail_aliases"), {}, this, [self](CallResult reply) {
        if (reply) {
            if (auto list = decodeAliases(*reply); list && *list != self->aliases_) {
                self->aliases_ = std::move(*list);
                Q_EMIT self->aliasesChanged();
            }
        }
        self->client_->call(QStringLiteral("mail_templates"), {}, self, [self](CallResult reply) {
            if (!reply)
                return;
            if (auto list = decodeTemplates(*reply); list && *list != self->templates_) {
                self->templates_ = std::move(*list);
                Q_EMIT self->templatesChanged();
            }
        });
    });
}

} // namespace corvella::app
