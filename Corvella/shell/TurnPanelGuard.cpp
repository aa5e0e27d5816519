/*
 * Holds back a quit while the turn panel's composer has something to lose. The close guard asks,
 * the composer puts the question, and its answer goes back to the guard as discard or keepWriting.
 */
#include "shell/TurnPanelGuard.h"

#include "model/turns/TurnAlertController.h"
#include "shell/WindowCloseGuard.h"
#include "turns/TurnAlertComposer.h"

namespace corvella::app {

TurnPanelGuard* TurnPanelGuard::install(TurnAlertController& controller) {
    // The controller becomes the parent and so deletes the guard.
    return new TurnPanelGuard(controller);
}

TurnPanelGuard::TurnPanelGuard(TurnAlertController& controller)
    : QObject(&controller), controller_(&controller), guard_(new WindowCloseGuard(this)) {
    connect(&controller, &TurnAlertController::composerChanged, this, &TurnPanelGuard::watchComposer);
    // The panel shows the question itself, over the composer; the answer comes back through it.
    connect(guard_, &WindowCloseGuard::ask, this, [this] {
        if (composer_)
            composer_->askBeforeQuit();
        else
            guard_->discard(); // nothing left to ask about: let the quit go on
    });
    // Picks up a composer that was open before the signal was connected.
    watchComposer();
}

void TurnPanelGuard::watchComposer() {
    // Drops the old composer's connections, so its late signals cannot answer for the new one.
    if (composer_)
        composer_->disconnect(this);
    composer_ = controller_ ? qobject_cast<TurnAlertComposer*>(controller_->composer()) : nullptr;
    if (composer_) {
        connect(composer_, &TurnAlertComposer::changed, this, &TurnPanelGuard::update);
        connect(composer_, &TurnAlertComposer::quitAnswered, this, [this](bool proceed) {
            if (proceed)
                guard_->discard();
            else
                guard_->keepWriting();
        });
    }
    update();
}

void TurnPanelGuard::update() {
    // Without a composer this is false, so a closed panel needs no confirmation.
    guard_->setShouldConfirm(composer_ && composer_->hasSomethingToLose());
}

} // namespace corvella::app
