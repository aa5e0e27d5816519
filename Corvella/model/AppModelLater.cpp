// The model's later operations that the start-up, apply and the rebuild call; they come with
// their feature.

#include "model/AppModel.h"

namespace corvella::app {

void AppModel::planLaterNotices() {}
void AppModel::pruneTurnReminders() {}
void AppModel::rearmWakeTimer() {}
void AppModel::loadSnoozeSync() {}

} // namespace corvella::app
