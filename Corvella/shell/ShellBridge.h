#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

// What the views ask of the program as a whole (QML's `Shell`): quitting, the settings window,
// another main window, opening at login; and the fixed tables the views show: the keyboard
// shortcuts and the menus.
namespace corvella::app {

class ShellBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    Q_PROPERTY(QVariantList shortcutRows READ shortcutRows CONSTANT)
    Q_PROPERTY(QVariantList viewItems READ viewItems CONSTANT)
    Q_PROPERTY(QString helpAddress READ helpAddress CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
    Q_PROPERTY(bool helpAvailable READ helpAvailable CONSTANT)
    Q_PROPERTY(bool supportAvailable READ supportAvailable CONSTANT)
public:
    // One per process: QML's singleton and C++ reach the same object through instance().
    struct Made {};
    ShellBridge(Made, QObject* parent) : QObject(parent) {}
    static ShellBridge* instance();
    static ShellBridge* create(QQmlEngine*, QJSEngine*);

    std::function<void()> quit;
    std::function<void()> settings;
    std::function<void()> newWindow;

    Q_INVOKABLE void requestQuit() {
        if (quit)
            quit();
    }
    Q_INVOKABLE void openSettings() {
        if (settings)
            settings();
    }
    Q_INVOKABLE void openNewWindow() {
        if (newWindow)
            newWindow();
    }
    Q_INVOKABLE bool setOpenAtLogin(bool open);
    // Whether the autostart entry is there.
    Q_INVOKABLE bool openAtLogin() const;
    Q_INVOKABLE void openAddress(const QString& address);

    // The 18 rows of the shortcuts sheet: {keys, description}.
    static QVariantList shortcutRows();
    // The twelve views of the "Caixa" menu: {view, title, shortcut}.
    static QVariantList viewItems();
    // Settings of the deliverable: empty when not configured (the menu item is then disabled).
    static QString helpAddress();
    static QString supportAddress();
    // Whether each link can be offered (helpLinkAvailable); the menu item is disabled otherwise.
    static bool helpAvailable();
    static bool supportAvailable();
};

} // namespace corvella::app
