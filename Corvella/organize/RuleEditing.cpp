/*
 * Turns rules into maps for QML and back, and runs the settings' list and the rule sheet on top of
 * AppModel. The list keeps no rules of its own: it reads them from the model each time, sends
 * changes back through it and passes on its signals. The sheet works on a private copy of one
 * rule, which reaches the model only on save. Answers that may arrive late are guarded by a
 * QPointer to the object that asked.
 */
#include "organize/RuleEditing.h"

#include "model/AppModel.h"

namespace corvella::app {

QVariantMap ruleToMap(const MailRule& r) {
    // A rule for all accounts carries an invalid QVariant here, which ruleFromMap reads back as no
    // account.
    return {{"id", r.id},
            {"name", r.name},
            {"accountId", r.accountId ? QVariant(*r.accountId) : QVariant()},
            {"fromContains", r.fromContains},
            {"subjectContains", r.subjectContains},
            {"bodyContains", r.bodyContains},
            {"hasAttachment", r.hasAttachment},
            {"onlyLists", r.onlyLists},
            {"action", r.action},
            {"target", r.target},
            {"enabled", r.enabled}};
}

// Missing keys are allowed: texts become empty, the two flags false, and "enabled" true, so an
// empty map gives an enabled rule with no conditions.
MailRule ruleFromMap(const QVariantMap& m) {
    MailRule r;
    r.id = m.value("id").toString();
    r.name = m.value("name").toString();
    const QVariant account = m.value("accountId");
    // An empty text also means all accounts, the value the sheet's "Todas" choice carries.
    if (account.isValid() && !account.isNull() && !account.toString().isEmpty())
        r.accountId = account.toString();
    r.fromContains = m.value("fromContains").toString();
    r.subjectContains = m.value("subjectContains").toString();
    r.bodyContains = m.value("bodyContains").toString();
    r.hasAttachment = m.value("hasAttachment").toBool();
    r.onlyLists = m.value("onlyLists").toBool();
    // Read only when present, so that MailRule's own default action survives a map without one.
    if (m.contains("action"))
        r.action = m.value("action").toString();
    r.target = m.value("target").toString();
    r.enabled = m.value("enabled", true).toBool();
    return r;
}

// ---- the settings' list ----

RulesSettingsModel::RulesSettingsModel(QObject* parent) : QObject(parent) {}

QObject* RulesSettingsModel::appModelObject() const {
    return model_;
}

void RulesSettingsModel::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void RulesSettingsModel::setAppModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            model_.connect(&m, &AppModel::rulesChanged, this, &RulesSettingsModel::changed);
            // The rows show account names, which come from the model too, so they are read again
            // on a new snapshot.
            model_.connect(&m, &AppModel::snapshotChanged, this, &RulesSettingsModel::changed);
        }))
        return;
    Q_EMIT changed();
}

QVariantList RulesSettingsModel::rows() const {
    QVariantList out;
    if (!model_)
        return out;
    for (const auto& r : model_->rules()) {
        QString accountLine;
        // An account the model does not know leaves the line empty, just as for a rule that covers
        // all accounts.
        if (r.accountId)
            if (const auto account = model_->mailAccount(*r.accountId))
                accountLine = QStringLiteral("Só em ") + account->name;
        out << QVariantMap{{"id", r.id},
                           {"name", r.name},
                           {"summary", r.summary()},
                           {"accountLine", accountLine},
                           {"enabled", r.enabled}};
    }
    return out;
}

// A result other than null also proves that model_ is set, which is why callers use model_ without
// checking it again. They use the pointer at once or copy the rule, since it points into the
// model's list.
const MailRule* RulesSettingsModel::find(const QString& id) const {
    if (model_)
        for (const auto& r : model_->rules())
            if (r.id == id)
                return &r;
    return nullptr;
}

void RulesSettingsModel::load() {
    if (model_)
        model_->loadRules();
}

void RulesSettingsModel::setEnabled(const QString& id, bool on) {
    if (const auto* r = find(id)) {
        MailRule copy = *r;
        copy.enabled = on;
        // The switch shows the list's value, which a successful save replaces.
        model_->saveRule(copy);
        // Emitted without waiting for the save's answer, so that a switch already flipped by hand
        // reads its value again from the list.
        Q_EMIT changed();
    }
}

void RulesSettingsModel::edit(const QString& id) {
    if (const auto* r = find(id)) {
        // A copy, so the rule being edited does not move with the list; an unknown id leaves the
        // editor as it was.
        editing_ = *r;
        Q_EMIT editingChanged();
    }
}

void RulesSettingsModel::newRule() {
    editing_ = MailRule{};
    Q_EMIT editingChanged();
}

void RulesSettingsModel::closeEditor() {
    if (!editing_)
        return;
    editing_.reset();
    Q_EMIT editingChanged();
}

void RulesSettingsModel::applyNow(const QString& id) {
    const auto* r = find(id);
    if (!r)
        return;
    // Copied because the rule may be renamed or gone from the list by the time the answer comes.
    const QString name = r->name;
    QPointer<RulesSettingsModel> self(this);
    model_->applyRuleNow(*r, [self, name](AppModel::RuleRun run) {
        if (!self)
            return;
        // A failed run passes no count, which keeps it apart from a run that finished with a count
        // of 0.
        self->result_ = ruleResultText(name, run.failed ? std::nullopt : std::optional<qint64>(run.count));
        Q_EMIT self->changed();
    });
}

void RulesSettingsModel::remove(const QString& id) {
    // Passes a copy, so the argument does not refer to the very list entry being deleted.
    if (const auto* r = find(id))
        model_->deleteRule(MailRule(*r));
}

// ---- the sheet ----

RuleEditor::RuleEditor(QObject* parent) : QObject(parent) {}

QObject* RuleEditor::appModelObject() const {
    return model_;
}

void RuleEditor::setAppModel(AppModel* model) {
    setAppModelObject(model);
}

void RuleEditor::setAppModelObject(QObject* model) {
    if (!model_.take(model, [this](AppModel& m) {
            model_.connect(&m, &AppModel::snapshotChanged, this, &RuleEditor::changed);
            model_.connect(&m, &AppModel::moveTargetsChanged, this, &RuleEditor::changed);
            model_.connect(&m, &AppModel::ruleDraftChanged, this, &RuleEditor::draftChanged);
        }))
        return;
    // A draft may already be waiting in the newly set model, and no signal would announce it
    // again.
    draftChanged();
    Q_EMIT changed();
}

void RuleEditor::start(const MailRule& rule) {
    rule_ = rule;
    failed_ = false;
    Q_EMIT changed();
    // A rule can arrive with its action and account already set, bringing the picker into view
    // without either setter being called.
    loadFolders();
}

void RuleEditor::setAccountId(const QString& v) {
    // An empty text and no account are the same thing here: setting "" on a rule for all accounts
    // changes nothing.
    const std::optional<QString> account = v.isEmpty() ? std::nullopt : std::optional(v);
    if (account == rule_.accountId)
        return;
    // The folder key stays: it may name no folder of the new account until one is chosen.
    const bool pickerWasShown = showsFolderPicker();
    // The picker's earlier state has to be read before this line, since showsFolderPicker()
    // depends on accountId. With the action "folder", going from "" to an account turns it from
    // false to true, and the folders are loaded.
    rule_.accountId = account;
    Q_EMIT changed();
    if (!pickerWasShown)
        loadFolders();
}

void RuleEditor::setAction(const QString& v) {
    if (v == rule_.action)
        return;
    rule_.action = v;
    Q_EMIT changed();
    // Does nothing unless the new action is "folder" and an account is chosen.
    loadFolders();
}

void RuleEditor::loadFolders() {
    // Once each time the folder picker comes into view.
    if (model_ && showsFolderPicker())
        model_->loadMoveTargets(rule_.accountId);
}

QVariantList RuleEditor::accounts() const {
    QVariantList out{QVariantMap{{"name", QStringLiteral("Todas")}, {"value", QString()}}};
    if (model_ && model_->snapshotValue())
        for (const auto& a : model_->snapshotValue()->accounts)
            out << QVariantMap{{"name", a.name}, {"value", a.id}};
    return out;
}

QVariantList RuleEditor::actions() const {
    QVariantList out;
    for (const auto& a : MailRule::actions())
        out << QVariantMap{{"name", a.label}, {"value", a.value}};
    return out;
}

QVariantList RuleEditor::folders() const {
    QVariantList out{QVariantMap{{"name", QStringLiteral("Escolha…")}, {"value", QString()}}};
    if (model_ && rule_.accountId) {
        const auto& all = model_->moveTargets();
        // Until the account's folders are in the model only "Escolha…" is offered;
        // moveTargetsChanged makes QML read the list again.
        if (const auto found = all.find(*rule_.accountId); found != all.end())
            for (const auto& option : found->second)
                out << QVariantMap{{"name", option.title}, {"value", ruleFolderKey(option.target)}};
    }
    return out;
}

void RuleEditor::setFollowsDraft(bool on) {
    if (on == followsDraft_)
        return;
    followsDraft_ = on;
    // Turning it on takes up a draft that is already there; turning it off keeps the rule's fields
    // and only signals.
    draftChanged();
}

bool RuleEditor::draftShown() const {
    return followsDraft_ && model_ && model_->ruleDraft();
}

void RuleEditor::draftChanged() {
    // start() emits changed itself, so the other branch does it only when no draft is taken up.
    // When a draft goes away the sheet's rule keeps its last values, and just draftShown turns
    // false.
    if (followsDraft_ && model_ && model_->ruleDraft())
        start(*model_->ruleDraft());
    else
        Q_EMIT changed();
    Q_EMIT draftShownChanged();
}

void RuleEditor::save() {
    if (!model_ || !canSave())
        return;
    QPointer<RuleEditor> self(this);
    model_->saveRule(rule_, [self](bool ok) {
        if (!self)
            return;
        if (ok) {
            Q_EMIT self->saved();
            return;
        }
        // A second failure in a row emits nothing, as the line is already shown; start() resets
        // the flag.
        if (!self->failed_) {
            self->failed_ = true;
            Q_EMIT self->changed();
        }
    });
}

void RuleEditor::closed() {
    // A sheet that does not follow the draft must leave the model's draft alone, since another one
    // may be showing it.
    if (followsDraft_ && model_)
        model_->setRuleDraft(std::nullopt);
}

} // namespace corvella::app
