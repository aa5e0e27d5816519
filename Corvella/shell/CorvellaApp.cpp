#include "shell/CorvellaApp.h"

#include "model/AppModel.h"
#include "platform/DesktopEvents.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindow.h"
#include "shell/MenuBar.h"
#include "shell/ShellBridge.h"
#include "shell/TurnPanelGuard.h"
#include "shell/WindowCloseGuard.h"
#include "turns/TurnComposerFactory.h"
#include "turns/TurnPanelWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTranslator>

namespace corvella::app {

QLocale qtTextsLocale(const QLocale& user) {
    if (user.language() == QLocale::English)
        return QLocale::c();
    if (user.language() == QLocale::Portuguese)
        return user;
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

namespace {

// The labels of Qt Quick's own file dialog, which Qt's Brazilian catalogue leaves in English.
class QuickDialogTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "FileDialog") != 0)
            return QString();
        if (qstrcmp(source, "Filter") == 0)
            return QStringLiteral("Filtro");
        if (qstrcmp(source, "File name") == 0)
            return QStringLiteral("Nome do arquivo");
        return QString();
    }
};

} // namespace

QTranslator* installQtTranslations(const QLocale& user) {
    const QLocale locale = qtTextsLocale(user);
    if (locale.language() == QLocale::C || !QCoreApplication::instance())
        return nullptr;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" is the catalogue that loads the modules' own (qtbase, qtdeclarative, ...); a Portuguese
    // variant Qt lacks falls back to the Brazilian one.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder) &&
        !translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qt"), QStringLiteral("_"),
                          folder))
        return nullptr;
    // Installed first, so that Qt's own catalogue is asked before it; it goes with Qt's.
    auto* quickDialogs = new QuickDialogTexts(translator.get());
    QCoreApplication::installTranslator(quickDialogs);
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
}

CorvellaApp::CorvellaApp(AppModel& model, AppDelegate& delegate, UserDefaults* defaults, QObject* parent)
    : QObject(parent), model_(model), delegate_(delegate), defaults_(defaults),
      engine_(std::make_unique<QQmlEngine>()) {
    engine_->addImportPath(QStringLiteral("qrc:/"));
    operations_ = std::make_unique<ModelMailOperations>(
        model_, [this] { openSettings(); }, [this] { requestQuit(); });
    MainWindowState::setDefaultOperations(operations_.get());
    ShellBridge::instance()->quit = [this] {
        requestQuit();
    };
    ShellBridge::instance()->settings = [this] {
        openSettings();
    };
    ShellBridge::instance()->newWindow = [this] {
        openMainWindow();
    };
    model_.windowOpener = [this] {
        openMainWindow();
    };
    // One preview window for the application, made the first time a file is previewed; it shows
    // itself while the model has a previewed file.
    connect(&model_, &AppModel::quickLookChanged, this, [this] {
        if (preview_ || !model_.quickLook())
            return;
        QQmlComponent component(engine_.get(), QStringLiteral("qrc:/Corvella/AttachmentPreview.qml"));
        preview_ = qobject_cast<QQuickWindow*>(component.create());
        if (!preview_)
            qWarning("preview window: %s", qPrintable(component.errorString()));
    });
    // The turn panel, once the model makes its controller: its window and the desktop's events.
    desktop_ = std::make_unique<LinuxDesktopEvents>();
    model_.onTurnAlertsMade = [this](TurnAlertController& controller) {
        controller.makePanel = TurnPanelWindow::maker(*engine_);
        QPointer<DesktopEvents> desktop(desktop_.get());
        controller.screens = [desktop] {
            return desktop ? desktop->screens() : std::vector<PanelScreen>{};
        };
        controller.mouseLocation = [desktop] {
            return desktop ? desktop->pointer() : QPoint();
        };
        controller.screenReaderOn = [desktop] {
            return desktop && desktop->screenReaderActive();
        };
        controller.observe(desktop_.get());
        controller.compose = [this](const TurnAlert& card, TurnAlertComposeAction action) {
            return turnAlertComposer(model_, card, action);
        };
        TurnPanelGuard::install(controller);
    };
    // The keep-running rule decides, not Qt.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] {
        if (delegate_.lastWindowClosed())
            QCoreApplication::quit();
    });
}

CorvellaApp::~CorvellaApp() {
    ShellBridge::instance()->quit = nullptr;
    ShellBridge::instance()->settings = nullptr;
    ShellBridge::instance()->newWindow = nullptr;
    MainWindowState::setDefaultOperations(nullptr);
    model_.windowOpener = nullptr;
    model_.onTurnAlertsMade = nullptr;
}

QQuickWindow* CorvellaApp::openMainWindow() {
    QQmlComponent component(engine_.get(), QStringLiteral("qrc:/Corvella/Main.qml"));
    QObject* made = component.create();
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        qWarning("main window: %s", qPrintable(component.errorString()));
        delete made;
        return nullptr;
    }
    // A closed main window goes: a reopen builds a fresh one, as the first launch does. Kept hidden,
    // each closed window would hold its views, their pages and its render thread for the rest of the
    // run, and a person who closes the window every night would lose that every day. Deleted
    // later, as the close may come from inside the window's own code.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}

void CorvellaApp::openSettings() {
    if (!settings_) {
        QQmlComponent component(engine_.get(), QStringLiteral("qrc:/Corvella/SettingsWindow.qml"));
        settings_ = qobject_cast<QQuickWindow*>(component.create());
        if (!settings_) {
            qWarning("settings window: %s", qPrintable(component.errorString()));
            return;
        }
    }
    settings_->show();
    settings_->raise();
    settings_->requestActivate();
}

void CorvellaApp::requestQuit() {
    WindowCloseGuard::askBeforeQuit([this, self = QPointer<CorvellaApp>(this)](bool proceed) {
        if (proceed && self && quitApplication)
            quitApplication();
    });
}

void CorvellaApp::showTray() {
    if (tray_)
        return;
    tray_ = new TrayIcon(model_, *engine_, defaults_, this);
    tray_->openSettings = [this] {
        openSettings();
    };
    tray_->quit = [this] {
        requestQuit();
    };
}

} // namespace corvella::app
