#pragma once

#include "model/AppModel.h"
#include "model/accounts/Identities.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The behaviour behind the settings window's general, window, mail, notification and support tabs:
// one stored preference as a bindable value, the photo caches and turn alerts following the stored
// values, the engine-side preferences, opening at login, and the version and diagnostics.
namespace corvella::app {

// One preference of the user's settings file: reads its stored value (the fallback while absent)
// and writes a new one at once. A change made elsewhere shows here too.
class SettingValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
    Q_PROPERTY(QVariant fallback READ fallback WRITE setFallback NOTIFY changed)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY changed)
public:
    explicit SettingValue(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QString key() const { return key_; }
    void setKey(const QString& key);
    QVariant fallback() const { return fallback_; }
    void setFallback(const QVariant& fallback);
    // Flags read as flags, texts as texts, whatever the settings file kept.
    QVariant value() const;
    void setValue(const QVariant& value);

signals:
    void changed();

private:
    QPointer<AppModel> model_;
    QString key_;
    QVariant fallback_;
};

// The mail tab: the photo caches follow the photo preferences, and the send delay and snooze
// sharing go through the engine.
class MailSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(int sendDelay READ sendDelay NOTIFY changed)
    Q_PROPERTY(bool snoozeSync READ snoozeSync NOTIFY changed)
    // {label, seconds}: "Desligado", then 5, 10, 20 and 30 seconds.
    Q_PROPERTY(QVariantList delayOptions READ delayOptions CONSTANT)
public:
    explicit MailSettingsState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    int sendDelay() const { return model_ ? model_->sendDelay() : 10; }
    bool snoozeSync() const { return model_ && model_->snoozeSync(); }
    static QVariantList delayOptions();

    Q_INVOKABLE void chooseSendDelay(int seconds);
    Q_INVOKABLE void chooseSnoozeSync(bool on);

    // What a changed stored preference resets, in order: "senders" (the sender photos), "accounts"
    // (the automatic account photos).
    static QStringList resetsFor(const QString& key);

signals:
    void changed();
    // After each reset: "senders" or "accounts".
    void cacheReset(const QString& which);

private:
    void react(const QString& key);
    QPointer<AppModel> model_;
};

// The notification tab: the turn alerts and the count follow the stored preferences, and the
// sign-in code preferences live in the engine.
class NotifySettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    // The engine answered its sign-in code preferences; the section shows only then.
    Q_PROPERTY(bool hasSignIn READ hasSignIn NOTIFY changed)
    Q_PROPERTY(bool copyCode READ copyCode NOTIFY changed)
    Q_PROPERTY(bool archiveCode READ archiveCode NOTIFY changed)
    // The desktop's notification settings can be opened.
    Q_PROPERTY(bool canOpenSystemSettings READ canOpenSystemSettings CONSTANT)
public:
    explicit NotifySettingsState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    bool hasSignIn() const { return signIn_.has_value(); }
    bool copyCode() const { return signIn_ && signIn_->copy; }
    bool archiveCode() const { return signIn_ && signIn_->archive; }
    bool canOpenSystemSettings() const { return !systemSettingsCommand().isEmpty(); }

    // The pane came into view: asks the engine for the sign-in code preferences.
    Q_INVOKABLE void loadSignIn();
    // A switch asks for "copy" or "archive"; it shows the engine's answer, never itself.
    Q_INVOKABLE void setSignIn(const QString& key, bool on);
    // Shows the sample card.
    Q_INVOKABLE void preview();
    Q_INVOKABLE void openSystemSettings();

    // The program and arguments that open the desktop's notification settings; empty when neither
    // desktop's settings are installed.
    static QStringList systemSettingsCommand();
    // What a changed stored preference asks for, in order: "prune" (the pending turn reminders),
    // "removeStale" (cards no longer backed), "restartExpiry", "dockBadge".
    static QStringList reactionsTo(const QString& key);
    static TurnAlert previewCard();

signals:
    void changed();

private:
    void react(const QString& key);
    QPointer<AppModel> model_;
    std::optional<SignInPrefs> signIn_;
};

// The window tab's "open at login": asks the login item and shows the real state afterwards; a
// refusal snaps the switch back and shows the red footer.
class WindowSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // An object with `bool setOpenAtLogin(bool)` and `bool openAtLogin()` (the shell's).
    Q_PROPERTY(QObject* loginItem READ loginItem WRITE setLoginItem NOTIFY changed)
    Q_PROPERTY(bool autostart READ autostart NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
public:
    explicit WindowSettingsState(QObject* parent = nullptr) : QObject(parent) {}
    QObject* loginItem() const { return loginItem_; }
    void setLoginItem(QObject* item);
    bool autostart() const { return autostart_; }
    bool failed() const { return failed_; }

    // The pane is shown: reads the registration again, as the desktop may have changed it.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void request(bool open);

signals:
    void changed();

private:
    QPointer<QObject> loginItem_;
    bool autostart_ = false;
    bool failed_ = false;
};

// The support tab: the version, the contact and help links, and the diagnostics copied for a
// support request.
class SupportSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
    Q_PROPERTY(QString contactAddress READ contactAddress CONSTANT)
    Q_PROPERTY(QString helpAddress READ helpAddress CONSTANT)
    Q_PROPERTY(bool contactAvailable READ contactAvailable CONSTANT)
    Q_PROPERTY(bool helpAvailable READ helpAvailable CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
public:
    explicit SupportSettingsState(QObject* parent = nullptr) : QObject(parent) {}
    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    static QString versionText();
    static QString supportAddress();
    static QString contactAddress();
    static QString helpAddress();
    // The help menu's rule (helpLinkAvailable), so both places agree on each link.
    static bool contactAvailable();
    static bool helpAvailable();
    bool copied() const { return copied_; }

    // Replaces the clipboard with the diagnostics; the button then reads "Diagnóstico copiado".
    Q_INVOKABLE void copyDiagnostics();

signals:
    void changed();

private:
    QPointer<AppModel> model_;
    bool copied_ = false;
};

} // namespace corvella::app
