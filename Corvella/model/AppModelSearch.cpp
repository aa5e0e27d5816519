// The model's search operations that the start-up, apply and the rebuild call; they come with
// their feature.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::refetchExtraThreads() {}

} // namespace corvella::app
