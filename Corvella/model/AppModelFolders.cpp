// The model's folders operations that the start-up, apply and the rebuild call; they come with
// their feature.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::loadFolder(const ConversationFolder&) {}
void AppModel::loadMoveTargets(std::optional<QString>) {}

} // namespace corvella::app
