// The program's entry: one application, one model, the windows over it.

#include "AppDelegate.h"
#include "AppModel.h"
#include "Appearance.h"
#include "CorvellaApp.h"
#include "SingleInstance.h"
#include "UndoToast.h"
#include "platform/Badge.h"
#include "platform/Clock.h"
#include "platform/DBusNotifications.h"
#include "platform/Folders.h"
#include "platform/Keychain.h"
#include "platform/TextModel.h"
#include "platform/Uploads.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivator.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QQmlExtensionPlugin>
#include <QtPlugin>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int main(int argc, char* argv[]) {
    using namespace corvella::app;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("corvella: no display; to run it without one: xvfb-run -a corvella\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvella"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVELLA_VERSION));
    // The desktop entry scripts/run installs: the launcher badge and notifications name it.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvella"));

    SingleInstance instance(folders::dataDirectory().value_or(QString()));
    if (!instance.claim())
        return instance.reopenRunning() ? 0 : 1;

    SystemClock clock;
    UserDefaults defaults;
    DBusNotifications notifications(&clock);
    LauncherEntryBadge badge;
    DesktopWorkspace workspace;
    UnavailableTextModel textModel;
    QtWindowActivator windows;
    SecretServiceKeychain keychain;
    NetworkUploads uploads;
    AppModel model(Platform{&clock, &defaults, &notifications, &badge, &workspace, &textModel, &windows,
                            &keychain, &uploads});
    AppModel::setQmlInstance(&model);
    Appearance::setDefaults(&defaults);
    UndoToast::setDefaultClock(&clock);

    AppDelegate delegate(model, &notifications, &defaults);
    CorvellaApp shell(model, delegate, &defaults);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);

    // The first frame does not wait for the engine: the window shows "starting" while it opens.
    shell.openMainWindow();
    shell.showTray();
    delegate.launch(AppDelegate::launchedAsLoginItem(QCoreApplication::arguments()));
    return app.exec();
}
