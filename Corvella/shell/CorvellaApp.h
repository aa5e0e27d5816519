#pragma once

#include "shell/MailOperations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <functional>
#include <memory>

// The program: one model shared by every window, the main windows (made from Main.qml, any
// number), the settings window, the tray, and the way out (a quit asks every window with open
// drafts first).
namespace corvella::app {

class AppDelegate;
class AppModel;
class TrayIcon;
class UserDefaults;

// The locale of Qt's own texts (the file and print dialogs, the standard buttons): none under an
// English locale, where Qt's texts are already the program's language; the user's own Portuguese
// where Qt has it; Brazilian Portuguese, the program's language, everywhere else.
QLocale qtTextsLocale(const QLocale& user);
// Loads Qt's translations for `user` into the application; null when there are none to load (an
// English locale, or the translations are not installed). The application owns the translator.
class QTranslator* installQtTranslations(const QLocale& user);

class CorvellaApp : public QObject {
    Q_OBJECT
public:
    CorvellaApp(AppModel& model, AppDelegate& delegate, UserDefaults* defaults, QObject* parent = nullptr);
    ~CorvellaApp() override;

    QQmlEngine& engine() { return *engine_; }
    // Opens one more main window; it is destroyed once closed (hidden).
    QQuickWindow* openMainWindow();
    void openSettings();
    // Asks each window with open drafts, then quits unless one of them keeps writing.
    void requestQuit();
    void showTray();
    TrayIcon* tray() const { return tray_; }
    // What a quit that nobody stopped does in the end.
    std::function<void()> quitApplication = [] {
        QCoreApplication::quit();
    };

private:
    AppModel& model_;
    AppDelegate& delegate_;
    UserDefaults* defaults_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<ModelMailOperations> operations_;
    QPointer<QQuickWindow> settings_;
    QPointer<QQuickWindow> preview_;
    TrayIcon* tray_ = nullptr;
    // The desktop's sleep, session, screen and screen-reader events for the turn panel.
    std::unique_ptr<class LinuxDesktopEvents> desktop_;
};

} // namespace corvella::app
