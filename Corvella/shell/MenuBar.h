#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
class QQmlEngine;
class QSystemTrayIcon;

// The tray: an icon with the number of unread conversations in which it is the user's turn, and a
// small window with the user's and the other side's turns, folder suggestions and hand-overs to the
// main window. Everything here is derived from the model at each change; the window's only state is
// the open tab.
namespace corvella::app {

class AppModel;

class MenuBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(bool english READ english NOTIFY changed)
    Q_PROPERTY(bool hasAccounts READ hasAccounts NOTIFY changed)
    Q_PROPERTY(int mineCount READ mineCount NOTIFY changed)
    Q_PROPERTY(int theirsCount READ theirsCount NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY changed)
    Q_PROPERTY(int scrollHeight READ scrollHeight NOTIFY changed)
    Q_PROPERTY(QString viewAllText READ viewAllText NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    explicit MenuBarModel(QObject* parent = nullptr);
    MenuBarModel(AppModel& model, QLocale locale, QObject* parent = nullptr);

    // What the window closes with (the tray hides its popup).
    std::function<void()> dismiss;
    std::function<void()> openSettings;
    std::function<void()> quit;

    int selected() const { return selected_; }
    void setSelected(int selected);
    bool english() const;
    bool hasAccounts() const;
    int mineCount() const;
    int theirsCount() const;
    QVariantList rows() const;
    QVariantList suggestions() const;
    int scrollHeight() const;
    QString viewAllText() const;
    QVariantMap texts() const;
    QString text(const QString& key) const;

    // The label's count, over all of the model's conversations.
    static int unreadTurns(const AppModel& model);
    // n rows (at most 6), with or without suggestions.
    static int scrollHeightFor(int rows, bool suggestions);

    Q_INVOKABLE void openAssistant();
    Q_INVOKABLE void newMail();
    Q_INVOKABLE void myDay();
    Q_INVOKABLE void openRow(const QString& id);
    Q_INVOKABLE void viewAll();
    Q_INVOKABLE void suggestionMove(const QString& id);
    Q_INVOKABLE void suggestionOpen(const QString& id);
    Q_INVOKABLE void suggestionNotNow(const QString& id);
    Q_INVOKABLE void openApp();
    Q_INVOKABLE void settings();
    Q_INVOKABLE void quitApp();

signals:
    void changed();

private:
    void wire();
    void openMainWindow(int view);
    void close();
    std::vector<const class Conversation*> shown() const;

    QPointer<AppModel> model_;
    QLocale locale_;
    int selected_ = 0;
};

// The icon in the desktop's tray and its popup. Shown while "menuBar" is on and the desktop has a
// tray; follows the setting at once.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(AppModel& model, QQmlEngine& engine, class UserDefaults* defaults, QObject* parent = nullptr);
    ~TrayIcon() override;

    bool isShown() const;
    // What the tray shows now (an empty icon while there is none).
    QIcon icon() const;
    QQuickWindow* popup() const { return popup_; }
    MenuBarModel* content() const { return content_; }
    // The icon: an envelope, with the count drawn over it when above 0.
    static QIcon iconFor(int count);

    std::function<void()> openSettings;
    std::function<void()> quit;

    void togglePopup();

private:
    void follow();
    void redraw();

    AppModel& model_;
    QQmlEngine& engine_;
    class UserDefaults* defaults_;
    QSystemTrayIcon* icon_ = nullptr;
    MenuBarModel* content_;
    QPointer<QQuickWindow> popup_;
    int drawn_ = -1;
};

} // namespace corvella::app
