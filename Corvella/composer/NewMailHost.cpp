/*
 * Builds the state of a new-mail pane once a model with a client and a non-empty seed are both
 * set, in either order. Both setters lead to build, which emits changed whether or not it made a
 * state.
 */
#include "composer/NewMailHost.h"

#include "model/AppModel.h"
#include "model/compose/ComposeSeeds.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace corvella::app {

NewMailHost::NewMailHost(QObject* parent) : QObject(parent) {}

NewMailHost::~NewMailHost() {
    if (state_)
        state_->cleanUp();
}

QObject* NewMailHost::appModelObject() const {
    return model_.data();
}

void NewMailHost::setAppModelObject(QObject* object) {
    if (!model_.take(object))
        return;
    build();
}

void NewMailHost::setSeed(const QVariantMap& seed) {
    if (seed == seed_)
        return;
    seed_ = seed;
    build();
}

void NewMailHost::build() {
    // One state per pane: the request is fixed for the pane's life.
    if (state_ || !model_ || !model_->client() || seed_.isEmpty()) {
        Q_EMIT changed();
        return;
    }
    const auto seed = decodeComposeSeed(QJsonDocument(QJsonObject::fromVariantMap(seed_)).toJson());
    // A seed that fails to decode leaves state_ empty, so a different one can still build the
    // pane.
    if (!seed) {
        Q_EMIT changed();
        return;
    }
    state_ = std::make_unique<NewMailState>(*model_, *seed);
    // Started before changed is emitted, so listeners find a state already started.
    state_->start(nullptr);
    Q_EMIT changed();
}

} // namespace corvella::app
