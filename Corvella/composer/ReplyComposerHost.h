#pragma once

#include "components/ModelBinding.h"
#include "composer/ReplyComposerState.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <memory>

namespace corvella::app {

class AppModel;

// Makes the reply composer's state for the conversation the reading view shows, on the
// application model's engine client and clock. One state per conversation: another conversation,
// or the host going away, ends the old one (which saves any change still waiting).
class ReplyComposerHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    Q_PROPERTY(corvella::app::ReplyComposerState* composer READ composer NOTIFY changed)

public:
    explicit ReplyComposerHost(QObject* parent = nullptr);
    ~ReplyComposerHost() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    ReplyComposerState* composer() const { return state_.get(); }
    QObject* composerObject() const { return state_.get(); }

    // The application's one delay source for drafts; tests put a manual one in.
    static void setTimers(TimerSource* timers);

signals:
    void changed();

private:
    void rebuild();

    ModelBinding<AppModel> model_;
    QString conversationId_;
    QString builtFor_;
    std::unique_ptr<ReplyComposerState> state_;
};

} // namespace corvella::app
