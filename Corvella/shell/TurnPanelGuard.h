#pragma once

#include <QObject>
#include <QPointer>

// The turn panel's composer among the windows a quit asks about: while it holds a draft that
// closing would lose, a quit (tray, menu, Ctrl+Q) shows the composer's own "Descartar este
// rascunho?" question, and "Continuar escrevendo" there keeps the draft and stops the quit. Main
// thread; lives as long as the controller it watches (its child).
namespace corvella::app {

class TurnAlertController;
class TurnAlertComposer;
class WindowCloseGuard;

class TurnPanelGuard : public QObject {
    Q_OBJECT
public:
    // Joins the quit's guarded windows for as long as `controller` lives.
    static TurnPanelGuard* install(TurnAlertController& controller);

    WindowCloseGuard& guard() const { return *guard_; }

private:
    explicit TurnPanelGuard(TurnAlertController& controller);
    void watchComposer();
    void update();

    QPointer<TurnAlertController> controller_;
    QPointer<TurnAlertComposer> composer_;
    WindowCloseGuard* guard_;
};

} // namespace corvella::app
