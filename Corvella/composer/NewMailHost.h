#pragma once

#include "components/ModelBinding.h"
#include "composer/NewMailState.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <memory>

namespace corvella::app {

class AppModel;

// Makes the state of one new-mail pane from its request (the keyed form the main window hands over)
// on the application model, and starts it. The pane's going away cleans it up.
class NewMailHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QVariantMap seed READ seed WRITE setSeed NOTIFY changed)
    Q_PROPERTY(corvella::app::NewMailState* state READ state NOTIFY changed)

public:
    explicit NewMailHost(QObject* parent = nullptr);
    ~NewMailHost() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    const QVariantMap& seed() const { return seed_; }
    void setSeed(const QVariantMap& seed);
    NewMailState* state() const { return state_.get(); }
    QObject* stateObject() const { return state_.get(); }

signals:
    void changed();

private:
    void build();

    ModelBinding<AppModel> model_;
    QVariantMap seed_;
    std::unique_ptr<NewMailState> state_;
};

} // namespace corvella::app
