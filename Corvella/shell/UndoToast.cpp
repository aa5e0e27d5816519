/*
 * Holds one deadline for the model's current undo offer and withdraws the offer when it passes.
 * Model changes enter through restart(), which sets the deadline, while timer ticks and clock
 * jumps enter through check(). Withdrawing means clearing the model's undo, and the code relies on
 * the undoChanged that follows to re-enter restart(), stop the timer and notify the view.
 */
#include "shell/UndoToast.h"

#include "model/AppModel.h"
#include "platform/Clock.h"
#include "shell/ModelTypes.h"

namespace corvella::app {

namespace {
Clock* defaultClock = nullptr;
constexpr int tickMs = 250;
} // namespace

UndoToast::UndoToast(QObject* parent)
    : QObject(parent), model_(AppModelType::instance()), clock_(defaultClock) {
    wire();
}

UndoToast::UndoToast(AppModel& model, Clock& clock, QObject* parent)
    : QObject(parent), model_(&model), clock_(&clock) {
    wire();
}

void UndoToast::setDefaultClock(Clock* clock) {
    defaultClock = clock;
}

void UndoToast::wire() {
    tick_.setInterval(tickMs);
    connect(&tick_, &QTimer::timeout, this, &UndoToast::check);
    if (clock_)
        connect(clock_, &Clock::jumped, this, &UndoToast::check);
    if (model_)
        connect(model_, &AppModel::undoChanged, this, &UndoToast::restart);
    restart();
}

void UndoToast::restart() {
    const auto& action = model_ ? model_->undo() : std::optional<UndoAction>();
    if (!action) {
        tick_.stop();
        shownId_ = {};
        Q_EMIT changed();
        return;
    }
    // A repeated signal for the same id keeps the running deadline, so it cannot extend the offer.
    if (action->id != shownId_) {
        shownId_ = action->id;
        const qint64 now = clock_ ? clock_->elapsedMs() : 0;
        // With sinceMs 10000 and 8 seconds the deadline is 18000; a negative sinceMs counts from
        // now instead.
        deadline_ = (action->sinceMs >= 0 ? action->sinceMs : now) + qint64(action->seconds) * 1000;
        tick_.start();
        // An offer whose time is already over is not shown at all.
        if (clock_ && now >= deadline_) {
            model_->setUndo(std::nullopt);
            return;
        }
    }
    Q_EMIT changed();
}

void UndoToast::check() {
    if (!model_ || !model_->undo() || !clock_)
        return;
    if (clock_->elapsedMs() >= deadline_)
        model_->setUndo(std::nullopt);
}

bool UndoToast::shown() const {
    return model_ && model_->undo().has_value();
}

QString UndoToast::text() const {
    return shown() ? model_->undo()->text : QString();
}

bool UndoToast::canUndo() const {
    return shown() && bool(model_->undo()->run);
}

void UndoToast::undo() {
    if (!shown())
        return;
    // Past its time the offer can no longer be honoured: it goes without running.
    if (clock_ && clock_->elapsedMs() >= deadline_) {
        model_->setUndo(std::nullopt);
        return;
    }
    // Taken out before the clear, which empties the model's offer. Running it last also means that
    // an offer set by run() itself is not wiped.
    auto run = model_->undo()->run;
    model_->setUndo(std::nullopt);
    if (run)
        run();
}

void UndoToast::dismiss() {
    if (model_)
        model_->setUndo(std::nullopt);
}

} // namespace corvella::app
