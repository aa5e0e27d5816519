#pragma once

#include "components/ModelBinding.h"
#include "model/assistant/WritingHelp.h"

#include <QObject>
#include <QQmlEngine>

// The summary card's state for the conversation view that places it: asked for by conversation id,
// shown while loading, with the text, or with the failure's sentence, and gone once closed.
namespace corvella::app {

class AppModel;

class SummaryCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // "loading", "text" or "failed"; empty while nothing shows.
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit SummaryCardModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    bool shown() const { return state_.shown(); }
    QString kind() const { return state_.kindName(); }
    QString text() const { return state_.text(); }
    SummaryState& state() { return state_; }

    // Asks for a summary of the conversation the model holds under this id; an id it does not hold
    // asks nothing.
    Q_INVOKABLE void load(const QString& conversationId);
    Q_INVOKABLE void close() { state_.close(); }

signals:
    void changed();

private:
    ModelBinding<AppModel> model_;
    SummaryState state_;
};

} // namespace corvella::app
