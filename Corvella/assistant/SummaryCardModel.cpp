/*
 * Looks a conversation up by id and starts its summary on the state held here, whose change signal
 * is passed on as this object's own.
 */
#include "assistant/SummaryCardModel.h"

#include "model/AppModel.h"

namespace corvella::app {

SummaryCardModel::SummaryCardModel(QObject* parent) : QObject(parent) {
    connect(&state_, &SummaryState::changed, this, &SummaryCardModel::changed);
}

QObject* SummaryCardModel::appModelObject() const {
    return model_;
}

void SummaryCardModel::setAppModelObject(QObject* object) {
    if (!model_.take(object))
        return;
    Q_EMIT changed();
}

void SummaryCardModel::load(const QString& conversationId) {
    if (!model_)
        return;
    for (const Conversation& c : model_->conversationValues())
        if (c.id == conversationId) {
            state_.load(c, *model_);
            // Leaving at the first match keeps one call to one request.
            return;
        }
}

} // namespace corvella::app
