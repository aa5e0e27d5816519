#include "conversation/CardPacing.h"

#include <algorithm>

namespace corvella::app {

CardPacing::CardPacing(QObject* parent) : QObject(parent) {}

void CardPacing::setCount(int count) {
    count = std::max(0, count);
    if (count == count_)
        return;
    count_ = count;
    made_ = whole_ ? count_ : std::min(made_, count_);
    Q_EMIT changed();
}

void CardPacing::setMade(int made) {
    made = std::clamp(made, 0, count_);
    if (made == made_)
        return;
    made_ = made;
    whole_ = made_ == count_;
    Q_EMIT changed();
}

void CardPacing::restart() {
    whole_ = false;
    setMade(0);
}

bool CardPacing::fill(double madeBottom, double windowBottom) {
    // A window of no height has not been laid out yet: nothing tells how many cards fill it.
    if (complete() || windowBottom <= 0 || madeBottom >= windowBottom)
        return false;
    setMade(made_ + 1);
    return true;
}

void CardPacing::frameDrawn() {
    setMade(made_ + batch);
}

void CardPacing::reach(int index) {
    if (index >= made_)
        setMade(index + 1);
}

} // namespace corvella::app
