/*
 * Holds a DialogUp exactly while up is true; the pointer is the state.
 */
#include "components/DialogInFront.h"

namespace corvella::app {

void DialogInFront::setUp(bool up) {
    if (up == this->up())
        return;
    up_ = up ? std::make_unique<DialogUp>() : nullptr;
    Q_EMIT upChanged();
}

} // namespace corvella::app
