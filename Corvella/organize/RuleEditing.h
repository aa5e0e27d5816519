#pragma once

#include "components/ModelBinding.h"
#include "model/session/MailRule.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The rules settings and the rule sheet as QML binds them: the list's rows, the last apply-now
// result and the rule being edited; the sheet's fields, what it shows and whether it may save.
// Every change of a rule goes through the model's rule operations.
namespace corvella::app {

class AppModel;

QVariantMap ruleToMap(const MailRule& rule);
MailRule ruleFromMap(const QVariantMap& map);

class RulesSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString result READ result NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QVariantMap editingRule READ editingRule NOTIFY editingChanged)
public:
    explicit RulesSettingsModel(QObject* parent = nullptr);
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);

    // One map per rule: id, name, summary, accountLine ("Só em …" or empty), enabled.
    QVariantList rows() const;
    QString result() const { return result_.value_or(QString()); }
    bool editing() const { return editing_.has_value(); }
    QVariantMap editingRule() const { return editing_ ? ruleToMap(*editing_) : QVariantMap(); }

    Q_INVOKABLE void load();
    Q_INVOKABLE void setEnabled(const QString& id, bool on);
    Q_INVOKABLE void edit(const QString& id);
    Q_INVOKABLE void newRule();
    Q_INVOKABLE void closeEditor();
    Q_INVOKABLE void applyNow(const QString& id);
    Q_INVOKABLE void remove(const QString& id);

signals:
    void changed();
    void editingChanged();

private:
    const MailRule* find(const QString& id) const;
    ModelBinding<AppModel> model_;
    std::optional<QString> result_;
    std::optional<MailRule> editing_;
};

class RuleEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY changed)
    Q_PROPERTY(QString fromContains READ fromContains WRITE setFromContains NOTIFY changed)
    Q_PROPERTY(QString subjectContains READ subjectContains WRITE setSubjectContains NOTIFY changed)
    Q_PROPERTY(QString bodyContains READ bodyContains WRITE setBodyContains NOTIFY changed)
    Q_PROPERTY(bool hasAttachment READ hasAttachment WRITE setHasAttachment NOTIFY changed)
    Q_PROPERTY(bool onlyLists READ onlyLists WRITE setOnlyLists NOTIFY changed)
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY changed)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actions CONSTANT)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    Q_PROPERTY(bool showsFolderPicker READ showsFolderPicker NOTIFY changed)
    Q_PROPERTY(bool showsAccountHint READ showsAccountHint NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // Whether it shows the model's rule prepared from a conversation (the main window's sheet).
    Q_PROPERTY(bool followsDraft READ followsDraft WRITE setFollowsDraft NOTIFY changed)
    Q_PROPERTY(bool draftShown READ draftShown NOTIFY draftShownChanged)
public:
    explicit RuleEditor(QObject* parent = nullptr);
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);

    const MailRule& rule() const { return rule_; }
    // Starts over with a rule; the failure line goes away.
    void start(const MailRule& rule);
    Q_INVOKABLE void startFrom(const QVariantMap& rule) { start(ruleFromMap(rule)); }

    QString name() const { return rule_.name; }
    void setName(const QString& v) { change(rule_.name, v); }
    QString accountId() const { return rule_.accountId.value_or(QString()); }
    void setAccountId(const QString& v);
    QString fromContains() const { return rule_.fromContains; }
    void setFromContains(const QString& v) { change(rule_.fromContains, v); }
    QString subjectContains() const { return rule_.subjectContains; }
    void setSubjectContains(const QString& v) { change(rule_.subjectContains, v); }
    QString bodyContains() const { return rule_.bodyContains; }
    void setBodyContains(const QString& v) { change(rule_.bodyContains, v); }
    bool hasAttachment() const { return rule_.hasAttachment; }
    void setHasAttachment(bool v) { change(rule_.hasAttachment, v); }
    bool onlyLists() const { return rule_.onlyLists; }
    void setOnlyLists(bool v) { change(rule_.onlyLists, v); }
    QString action() const { return rule_.action; }
    void setAction(const QString& v);
    QString target() const { return rule_.target; }
    void setTarget(const QString& v) { change(rule_.target, v); }

    // "Todas" (value "") and the snapshot's accounts: maps of name and value.
    QVariantList accounts() const;
    QVariantList actions() const;
    // "Escolha…" (value "") and the account's folder options, valued by their key.
    QVariantList folders() const;
    bool showsFolderPicker() const { return rule_.action == QLatin1String("folder") && rule_.accountId; }
    bool showsAccountHint() const { return rule_.action == QLatin1String("folder") && !rule_.accountId; }
    bool canSave() const { return rule_.canSave(); }
    bool failed() const { return failed_; }
    bool followsDraft() const { return followsDraft_; }
    void setFollowsDraft(bool on);
    bool draftShown() const;

    // Sends the rule as typed; `saved` on success, else the failure line stays until the sheet closes.
    Q_INVOKABLE void save();
    // The sheet closed: the presenter's rule goes away (the model's draft when following it).
    Q_INVOKABLE void closed();

signals:
    void changed();
    void saved();
    void draftShownChanged();

private:
    template <class T> void change(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    void loadFolders();
    void draftChanged();
    ModelBinding<AppModel> model_;
    MailRule rule_;
    bool failed_ = false;
    bool followsDraft_ = false;
};

} // namespace corvella::app
