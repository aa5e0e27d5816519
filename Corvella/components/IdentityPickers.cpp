#include "components/IdentityPickers.h"

#include "model/accounts/IdentityTexts.h"
#include "platform/Clock.h"

namespace corvella::app {

// ---- templates menu ----

void TemplatesMenuState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (model_)
        model_->disconnect(this);
    model_ = model;
    if (model_)
        connect(model_, &AppModel::templatesChanged, this, &TemplatesMenuState::changed);
    Q_EMIT changed();
}

void TemplatesMenuState::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    Q_EMIT changed();
}

void TemplatesMenuState::setAddressee(const QString& addressee) {
    if (addressee_ == addressee)
        return;
    addressee_ = addressee;
    Q_EMIT changed();
}

QVariantList TemplatesMenuState::templates() const {
    QVariantList out;
    if (!model_)
        return out;
    for (const auto& t : model_->templates())
        out.append(QVariantMap{{QStringLiteral("id"), t.id}, {QStringLiteral("name"), t.name}});
    return out;
}

bool TemplatesMenuState::saveEnabled() const {
    return textSavable(text_);
}

QString TemplatesMenuState::filled(const QString& id) const {
    if (!model_)
        return {};
    const QDateTime now =
        model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    for (const auto& t : model_->templates())
        if (t.id == id)
            return fillTemplate(
                t.body, addressee_.isEmpty() ? std::nullopt : std::optional<QString>(addressee_), now);
    return {};
}

void TemplatesMenuState::saveAs(const QString& name) {
    if (model_)
        model_->saveTemplate(std::nullopt, name, text_);
}

// ---- sender picker ----

void AliasPickerState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (model_)
        model_->disconnect(this);
    model_ = model;
    if (model_)
        connect(model_, &AppModel::aliasesChanged, this, &AliasPickerState::changed);
    Q_EMIT changed();
}

void AliasPickerState::setAccount(const QVariantMap& account) {
    if (account_ == account)
        return;
    account_ = account;
    Q_EMIT changed();
}

QVariantList AliasPickerState::rows() const {
    const QString name = account_.value(QStringLiteral("name")).toString();
    QVariantList out{
        QVariantMap{{QStringLiteral("label"),
                     senderChoiceLabel(name, name, account_.value(QStringLiteral("address")).toString())},
                    {QStringLiteral("value"), QString()}}};
    if (!model_)
        return out;
    for (const auto& alias : model_->aliases(account_.value(QStringLiteral("id")).toString()))
        out.append(QVariantMap{{QStringLiteral("label"), senderChoiceLabel(alias.name, name, alias.address)},
                               {QStringLiteral("value"), alias.address}});
    return out;
}

int AliasPickerState::indexOf(const QVariant& alias) const {
    const QString value = alias.isNull() || !alias.isValid() ? QString() : alias.toString();
    const QVariantList all = rows();
    for (int i = 0; i < all.size(); ++i)
        if (all[i].toMap().value(QStringLiteral("value")).toString() == value)
            return i;
    return -1;
}

} // namespace corvella::app
