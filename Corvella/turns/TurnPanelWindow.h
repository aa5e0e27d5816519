#pragma once

#include "model/turns/TurnAlertController.h"

#include <QPointer>
#include <QQuickWindow>
#include <functional>
#include <memory>

class QQmlEngine;

// The floating panel's window behind the controller's TurnPanel: one QML window, made on the
// first show and kept for good, placed at the frames the controller computes. Main thread.
namespace corvella::app {

class TurnPanelWindow : public TurnPanel {
public:
    TurnPanelWindow(QQmlEngine& engine, TurnAlertController& controller, bool reduceMotion);
    ~TurnPanelWindow() override;

    void present(const QRect& frame) override;
    void hide() override;
    bool isVisible() const override;
    QRect frame() const override;
    void activate() override;

    QQuickWindow* window() const { return window_; }

    // The controller's window maker: panels of this engine, with the desktop's motion setting read
    // once per panel.
    static std::function<std::unique_ptr<TurnPanel>(TurnAlertController&)> maker(QQmlEngine& engine);
    // The desktop's "enable-animations" through the settings portal; unknown means animate.
    static bool desktopReducesMotion();

private:
    void prepareFirstMap();
    QPointer<QQuickWindow> window_;
    bool mapped_ = false;
};

} // namespace corvella::app
