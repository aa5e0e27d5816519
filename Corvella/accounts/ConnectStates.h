#pragma once

#include "accounts/ConnectRules.h"
#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The objects behind the connect sheet's views: each holds a page's state, asks ConnectRules for every
// choice and the model's connect operations for the work, and tells QML when anything it shows
// changed. They read the application model's snapshot and busy flag, observing both.
namespace corvella::app {

// Shared by the states below: the model they read and one change signal for everything shown.
class ConnectStateBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    using QObject::QObject;
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    bool busy() const;

signals:
    void changed();

protected:
    const std::optional<Snapshot>& snapshot() const;
    std::vector<MailAccount> accounts() const;
    std::optional<MailAccount> account(const QString& id) const;

private:
    QPointer<AppModel> model_;
};

// The sheet: which page shows for its target, its height, the back action and the metrics choice.
class ConnectSheetState : public ConnectStateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    Q_PROPERTY(QString chosen READ chosen NOTIFY changed)
    Q_PROPERTY(bool usesBrowser READ usesBrowser NOTIFY changed)
    Q_PROPERTY(int sheetHeight READ sheetHeightValue NOTIFY changed)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY changed)
    Q_PROPERTY(QString existingId READ existingId NOTIFY changed)
    Q_PROPERTY(bool showsMetricsChoice READ showsMetrics NOTIFY changed)
public:
    using ConnectStateBase::ConnectStateBase;
    QString target() const { return target_.id(); }
    void setTarget(const QString& id);
    QString chosen() const { return chosen_ ? chosen_->rawValue() : QString(); }
    bool usesBrowser() const { return chosen_ && chosen_->usesBrowser(); }
    // 0 for the chooser, which takes its content's height.
    int sheetHeightValue() const { return sheetHeight(chosen_).value_or(0); }
    bool hasBack() const { return target_.kind == ConnectTarget::Kind::choose; }
    QString existingId() const;
    bool showsMetrics() const;

    Q_INVOKABLE void chooseFromTarget();
    Q_INVOKABLE void choose(const QString& provider);
    Q_INVOKABLE void back();

private:
    ConnectTarget target_;
    std::optional<Provider> chosen_;
    // The account a reconnect was opened for, fixed when the sheet appears: removed meanwhile, it
    // stays the one the form reconnects, so the engine refuses the sign-in instead of the form
    // quietly adding the account anew.
    std::optional<QString> reconnecting_;
};

// The connect bar's leading control: "cancelSignIn", "back" or "close", and whether it is enabled.
class ConnectBarState : public ConnectStateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasBack READ hasBack WRITE setHasBack NOTIFY changed)
    Q_PROPERTY(QString control READ control NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
public:
    using ConnectStateBase::ConnectStateBase;
    bool hasBack() const { return hasBack_; }
    void setHasBack(bool value);
    QString control() const;
    bool enabled() const { return rule().enabled; }
    // Stops a waiting browser sign-in; nothing without an engine.
    Q_INVOKABLE void cancelSignIn();

private:
    BarControl rule() const;
    bool hasBack_ = false;
};

// The password form: the fields as typed, what they propose, when it may connect, and the connect.
class PasswordFormState : public ConnectStateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(QString existingId READ existingId WRITE setExistingId NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(QString existingName READ existingName NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY changed)
    Q_PROPERTY(int imapPort READ imapPort WRITE setImapPort NOTIFY changed)
    Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost NOTIFY changed)
    Q_PROPERTY(int smtpPort READ smtpPort WRITE setSmtpPort NOTIFY changed)
    Q_PROPERTY(QString smtpSecurity READ smtpSecurity NOTIFY changed)
    Q_PROPERTY(bool zohoPro READ zohoPro WRITE setZohoPro NOTIFY changed)
    Q_PROPERTY(QString zohoRegion READ zohoRegion WRITE setZohoRegion NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(QString suggestedLabel READ suggestedLabel NOTIFY changed)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
public:
    using ConnectStateBase::ConnectStateBase;
    QString provider() const { return form_.provider.rawValue(); }
    void setProvider(const QString& raw);
    QString existingId() const { return existingId_; }
    void setExistingId(const QString& id);
    bool reconnecting() const { return form_.existing.has_value(); }
    QString existingName() const { return form_.existing ? form_.existing->name : QString(); }
    QString label() const { return form_.label; }
    // Past the first value, a name is kept to its first 80 user-perceived characters.
    void setLabel(const QString& value);
    QString color() const { return form_.color; }
    void setColor(const QString& value);
    QString address() const { return form_.address; }
    // Editing the address or the password clears the last failure.
    void setAddress(const QString& value);
    QString password() const { return form_.password; }
    void setPassword(const QString& value);
    QString username() const { return form_.username; }
    void setUsername(const QString& value);
    QString imapHost() const { return form_.effectiveServer().imapHost; }
    void setImapHost(const QString& value);
    int imapPort() const { return int(form_.effectiveServer().imapPort); }
    void setImapPort(int value);
    QString smtpHost() const { return form_.effectiveServer().smtpHost; }
    void setSmtpHost(const QString& value);
    int smtpPort() const { return int(form_.effectiveServer().smtpPort); }
    void setSmtpPort(int value);
    QString smtpSecurity() const { return form_.effectiveServer().smtpSecurity; }
    bool zohoPro() const { return form_.effectiveZoho().pro; }
    void setZohoPro(bool value);
    QString zohoRegion() const { return form_.effectiveZoho().region; }
    void setZohoRegion(const QString& value);
    QString error() const { return error_.value_or(QString()); }
    bool canSubmit() const { return form_.canSubmit(busy()); }
    QString suggestedLabel() const { return form_.suggestedLabel(accounts()); }
    QString waitingText() const;
    const PasswordForm& form() const { return form_; }

    // The protection first, then its usual port.
    Q_INVOKABLE void chooseSecurity(const QString& security);
    Q_INVOKABLE void prefill();
    Q_INVOKABLE void submit();

signals:
    void done();

private:
    void editServer(const std::function<void(MailServer&)>& edit);
    PasswordForm form_;
    QString existingId_;
    std::optional<QString> error_;
    bool appeared_ = false;
};

// The browser form: the name and colour, whether the build may sign in with the provider, and the
// sign-in.
class BrowserFormState : public ConnectStateBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(QString existingId READ existingId WRITE setExistingId NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY changed)
    Q_PROPERTY(QString existingName READ existingName NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    Q_PROPERTY(QString suggestedLabel READ suggestedLabel NOTIFY changed)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
public:
    using ConnectStateBase::ConnectStateBase;
    QString provider() const { return provider_.rawValue(); }
    void setProvider(const QString& raw);
    QString existingId() const { return existingId_; }
    void setExistingId(const QString& id);
    bool reconnecting() const { return existing_.has_value(); }
    QString existingName() const { return existing_ ? existing_->name : QString(); }
    QString label() const { return label_; }
    void setLabel(const QString& value);
    QString color() const { return color_; }
    void setColor(const QString& value);
    QString error() const { return error_.value_or(QString()); }
    bool configured() const { return browserConfigured(provider_, snapshot()); }
    QString suggestedLabel() const;
    QString waitingText() const;

    Q_INVOKABLE void prefill();
    Q_INVOKABLE void signIn();

signals:
    void done();

private:
    Provider provider_ = Provider::gmail;
    QString existingId_;
    std::optional<MailAccount> existing_;
    QString label_;
    QString color_ = QStringLiteral("mata");
    std::optional<QString> error_;
    bool appeared_ = false;
};

// Small rules and tables the connection views bind to.
class ConnectParts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList gridRows READ gridRows CONSTANT)
    Q_PROPERTY(QStringList colorNames READ colorNames CONSTANT)
    Q_PROPERTY(QStringList zohoRegions READ regions CONSTANT)
    Q_PROPERTY(int sheetWidth READ width CONSTANT)
public:
    using QObject::QObject;
    static QVariantList gridRows();
    static QStringList colorNames() { return accountColorNames(); }
    static QStringList regions() { return zohoRegions(); }
    static int width() { return sheetWidth; }
    Q_INVOKABLE static QString title(const QString& provider);
    Q_INVOKABLE static QString connectTitle(const QString& provider);
    Q_INVOKABLE static QString tileSubtitle(const QString& provider);
    Q_INVOKABLE static QString helpText(const QString& provider);
    // Empty when the provider's form offers no link.
    Q_INVOKABLE static QString helpLink(const QString& provider);
    // The Google pages of the app-password steps: "appPasswords", "twoStepHelp", "appPasswordHelp".
    Q_INVOKABLE static QString googleLink(const QString& which);
    Q_INVOKABLE static QString colorTitle(const QString& name);
    Q_INVOKABLE static QString swatchColor(const QString& name, bool dark);
    Q_INVOKABLE static QString portText(int port);
    // -1 for text that is no port.
    Q_INVOKABLE static int readPort(const QString& text);
    Q_INVOKABLE static QString gmailHint(const QString& address);
    // "error", "waiting" or "nothing".
    Q_INVOKABLE static QString progressItem(const QString& error, bool busy);
    // Opens a help page in the default browser through the model's workspace layer (http and https
    // only); false when it could not.
    Q_INVOKABLE static bool openLink(corvella::app::AppModel* model, const QString& address);
};

} // namespace corvella::app
