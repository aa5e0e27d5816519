/*
 * Turns the model's aliases and reply templates into the maps that QML lists show, and edited
 * values back into model calls. Both states follow one pattern: setModel() subscribes to the
 * model, its signals are passed on as changed, and rows() is rebuilt from the model on each read,
 * so no list is cached here. A save reports through saved, while a delete reports nothing itself.
 */
#include "accounts/IdentitySettingsState.h"

#include "model/accounts/IdentityTexts.h"

namespace corvella::app {

// Fills the fields by position, so the order here must match MailAlias's declaration. A key the
// map lacks becomes an empty string, and "detail", which aliasMap() adds for display, is not read
// back.
MailAlias aliasFromMap(const QVariantMap& map) {
    return {map.value(QStringLiteral("accountId")).toString(),
            map.value(QStringLiteral("address")).toString(), map.value(QStringLiteral("name")).toString(),
            map.value(QStringLiteral("replyTo")).toString(),
            map.value(QStringLiteral("signature")).toString()};
}

QVariantMap aliasMap(const MailAlias& alias) {
    return {
        {QStringLiteral("accountId"), alias.accountId}, {QStringLiteral("address"), alias.address},
        {QStringLiteral("name"), alias.name},           {QStringLiteral("replyTo"), alias.replyTo},
        {QStringLiteral("signature"), alias.signature}, {QStringLiteral("detail"), aliasDetailLine(alias)}};
}

// ---- aliases ----

void AliasesEditorState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    // Releases the old model's connections to this object before the pointer moves; otherwise both
    // models would drive changed.
    if (model_)
        model_->disconnect(this);
    model_ = model;
    if (model_) {
        connect(model_, &AppModel::aliasesChanged, this, &AliasesEditorState::changed);
        connect(model_, &AppModel::snapshotChanged, this, &AliasesEditorState::changed);
    }
    Q_EMIT changed();
}

void AliasesEditorState::setAccountId(const QString& id) {
    if (accountId_ == id)
        return;
    accountId_ = id;
    Q_EMIT changed();
}

QVariantList AliasesEditorState::rows() const {
    QVariantList out;
    if (!model_)
        return out;
    for (const auto& alias : model_->aliases(accountId_))
        out.append(aliasMap(alias));
    return out;
}

QVariantMap AliasesEditorState::newAlias() const {
    const auto account = model_ ? model_->mailAccount(accountId_) : std::nullopt;
    // Without a model, or with an account it cannot find, the name stays empty too. The account id
    // is filled in either way, so save() carries it back.
    return aliasMap(MailAlias{accountId_, {}, account ? account->name : QString(), {}, {}});
}

bool AliasesEditorState::canSave(const QString& address) const {
    return aliasSaveEnabled(address);
}

void AliasesEditorState::save(const QVariantMap& alias) {
    if (!model_) {
        // Answered at once, so a sheet waiting for saved is not left hanging.
        Q_EMIT saved(false);
        return;
    }
    // The answer may come after this object is destroyed; the guarded pointer then drops it
    // instead of emitting on a dead object.
    model_->saveAlias(aliasFromMap(alias), [self = QPointer<AliasesEditorState>(this)](bool ok) {
        if (self)
            Q_EMIT self->saved(ok);
    });
}

void AliasesEditorState::remove(const QVariantMap& alias) {
    if (model_)
        model_->deleteAlias(aliasFromMap(alias));
}

// ---- templates ----

void TemplatesSectionState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    if (model_)
        model_->disconnect(this);
    model_ = model;
    if (model_)
        connect(model_, &AppModel::templatesChanged, this, &TemplatesSectionState::changed);
    Q_EMIT changed();
}

QVariantList TemplatesSectionState::rows() const {
    QVariantList out;
    if (!model_)
        return out;
    for (const auto& t : model_->templates())
        out.append(QVariantMap{{QStringLiteral("id"), t.id},
                               {QStringLiteral("name"), t.name},
                               {QStringLiteral("body"), t.body},
                               {QStringLiteral("preview"), templatePreview(t.body)}});
    return out;
}

bool TemplatesSectionState::canSave(const QString& name, const QString& body) const {
    return templateSaveEnabled(name, body);
}

void TemplatesSectionState::save(const QString& id, const QString& name, const QString& body) {
    if (!model_) {
        Q_EMIT saved(false);
        return;
    }
    // The empty id becomes nullopt here, so the model is never handed an empty string as an id.
    model_->saveTemplate(id.isEmpty() ? std::nullopt : std::optional<QString>(id), name, body,
                         [self = QPointer<TemplatesSectionState>(this)](bool ok) {
                             if (self)
                                 Q_EMIT self->saved(ok);
                         });
}

void TemplatesSectionState::remove(const QString& id) {
    if (model_)
        model_->deleteTemplate(id);
}

} // namespace corvella::app
