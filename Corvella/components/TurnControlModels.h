#pragma once

#include "components/ModelBinding.h"
#include "model/mail/Conversation.h"
#include "model/turns/TurnControls.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The reading view's turn controls as QML binds to them: each finds its conversation in the model
// by id, takes what it shows from the rules in model/TurnControls.h and acts through the model.
// Shared by the reading view and the assistant's conversation cards. Main thread.
namespace corvella::app {

class AppModel;

// What the four controls share: the model, the conversation they show, and a redraw whenever the
// model's conversations change.
class TurnControlBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)

public:
    using QObject::QObject;
    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);

    // The conversation shown, when the model has it.
    const Conversation* conversation() const;
    QDateTime now() const;
    // Replaces the clock (tests).
    std::optional<QDateTime> fixedNow;

signals:
    void changed();

protected:
    virtual void conversationSwitched() {}
    AppModel* model() const { return model_; }

private:
    ModelBinding<AppModel> model_;
    QString conversationId_;
};

class TurnAnalysisBarModel : public TurnControlBase {
    Q_OBJECT
    QML_ELEMENT
    // The locale's name; English texts when its language is English.
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(QVariantMap content READ contentValue NOTIFY changed)

public:
    explicit TurnAnalysisBarModel(QObject* parent = nullptr);
    QString locale() const { return locale_; }
    void setLocale(const QString& name);
    bool expanded() const { return expanded_; }
    void setExpanded(bool value);
    TurnAnalysisBarContent content() const;
    QVariantMap contentValue() const;
    Q_INVOKABLE void retry();

protected:
    void conversationSwitched() override;

private:
    QString locale_ = QLocale().name();
    bool expanded_ = false;
};

class TurnMenuModel : public TurnControlBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap content READ contentValue NOTIFY changed)

public:
    using TurnControlBase::TurnControlBase;
    TurnMenuContent content() const;
    QVariantMap contentValue() const;
    // Index 0 is automatic; only a change is sent.
    Q_INVOKABLE void choose(int index);
};

class FollowupBarModel : public TurnControlBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap content READ contentValue NOTIFY changed)
    Q_PROPERTY(bool choosing READ choosing WRITE setChoosing NOTIFY changed)
    // Whether a date-and-time sheet can be offered.
    Q_PROPERTY(bool offersDateSheet READ offersDateSheet WRITE setOffersDateSheet NOTIFY changed)

public:
    using TurnControlBase::TurnControlBase;
    FollowupBarContent content() const;
    QVariantMap contentValue() const;
    bool choosing() const { return choosing_; }
    void setChoosing(bool value);
    bool offersDateSheet() const { return offersDateSheet_; }
    void setOffersDateSheet(bool value);
    Q_INVOKABLE QStringList quickTitles() const;
    Q_INVOKABLE void chooseQuick(int index);
    Q_INVOKABLE QDateTime sheetStart() const;
    Q_INVOKABLE void chooseDate(const QDateTime& date);
    Q_INVOKABLE void clearReminder();

protected:
    void conversationSwitched() override;

private:
    bool choosing_ = false;
    bool offersDateSheet_ = false;
};

// The code of one message in the reading view, copied through the clipboard and recorded by the
// engine.
class SignInCardModel : public TurnControlBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)

public:
    using TurnControlBase::TurnControlBase;
    QString messageId() const { return messageId_; }
    void setMessageId(const QString& id);
    bool present() const { return message() && message()->signIn; }
    QString code() const;
    bool copied() const;
    // Copies the code; only a copy the clipboard reads back counts and is told to the engine.
    Q_INVOKABLE bool copy();

private:
    const ConversationMessage* message() const;
    QString messageId_;
    bool copiedHere_ = false;
};

} // namespace corvella::app
