#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

// Bringing the application's main window forward: the first visible window whose objectName begins
// with "main", else the window that was active last.
namespace corvella::app {

class WindowActivator {
public:
    virtual ~WindowActivator() = default;
    // False when no window qualifies (the caller may then open one).
    virtual bool raiseMainWindow() = 0;
};

class QtWindowActivator : public QObject, public WindowActivator {
    Q_OBJECT
public:
    explicit QtWindowActivator(QObject* parent = nullptr);
    bool raiseMainWindow() override;

private:
    QPointer<QWindow> lastActive_;
};

} // namespace corvella::app
