// The model's bills operations that the start-up, apply and the rebuild call; they come with
// their feature.

#include "model/AppModel.h"

namespace corvella::app {

// Until the bills feature reads PDF attachments, the queue has nothing to do and ends at once.
void AppModel::runBillPDFQueue() {
    billPDFQueueRunning_ = false;
}

} // namespace corvella::app
