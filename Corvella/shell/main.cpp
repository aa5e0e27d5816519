// The program's entry: one application, one model, the windows over it.

#include "components/Appearance.h"
#include "conversation/MailWebEngine.h"
#include "conversation/PageRelease.h"
#include "model/AppModel.h"
#include "organize/PreviewContent.h"
#include "platform/AppActivity.h"
#include "platform/Badge.h"
#include "platform/BillPDFReader.h"
#include "platform/CalendarStore.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/DBusNotifications.h"
#include "platform/DesktopEvents.h"
#include "platform/Folders.h"
#include "platform/Keychain.h"
#include "platform/PhotoFetch.h"
#include "platform/ProcessTextModel.h"
#include "platform/Uploads.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivator.h"
#include "platform/Workspace.h"
#include "shell/AppDelegate.h"
#include "shell/CorvellaApp.h"
#include "shell/ModelTypes.h"
#include "shell/ProgramIcon.h"
#include "shell/SingleInstance.h"
#include "shell/UndoToast.h"

#include <QApplication>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QtPlugin>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

namespace {

// The start-up benchmark (bench/app/startup_bench.cpp) names a file in CORVELLA_STARTUP_MARKS and
// reads from it the moments of the main window's first frame and of the end of the start-up, in
// nanoseconds of CLOCK_MONOTONIC (the clock it started the process by). Nothing is written
// without it.
void mark(const QByteArray& what) {
    static const QByteArray path = qgetenv("CORVELLA_STARTUP_MARKS");
    if (path.isEmpty())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const QByteArray line =
        what + ' ' + QByteArray::number(qint64(now.tv_sec) * 1000000000 + now.tv_nsec) + '\n';
    if (FILE* file = std::fopen(path.constData(), "ae")) {
        std::fwrite(line.constData(), 1, size_t(line.size()), file);
        std::fclose(file);
    }
}

// The end of the start-up: watched from before the launch, which may end it at once.
void markStartupEnd(corvella::app::AppModel& model) {
    if (qEnvironmentVariableIsEmpty("CORVELLA_STARTUP_MARKS"))
        return;
    QObject::connect(&model, &corvella::app::AppModel::phaseChanged, &model, [&model] {
        using Phase = corvella::app::AppModel::Phase;
        if (model.phase() != Phase::Starting)
            mark(model.phase() == Phase::Ready ? "ready" : "ended");
    });
}

void markFirstFrame(QQuickWindow* window) {
    if (qEnvironmentVariableIsEmpty("CORVELLA_STARTUP_MARKS") || !window)
        return;
    // Swapped on the render thread.
    auto framed = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [framed] {
            if (!framed->exchange(true))
                mark("frame");
        },
        Qt::DirectConnection);
}

// The program itself: every object it made is torn down, in order, before this returns.
int runProgram(int argc, char* argv[]) {
    corvella::app::folders::keepFilesPrivate();
    using namespace corvella::app;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("corvella: no display; to run it without one: xvfb-run -a corvella\n", stderr);
        return 1;
    }
    // Before any thread allocates: what the web engine's threads free must be able to leave.
    keepFreedHeapReturnable();
    // Designed mail's web engine and its document scheme must be set up before the application object.
    startMailWebEngine();
    preferX11Platform();
    // The text model outlives the application object, whose destructor waits for the pool's tasks:
    // some may still be asking it.
    std::unique_ptr<TextModel> textModel;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvella"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVELLA_VERSION));
    // The desktop entry scripts/run installs: the launcher badge and notifications name it.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvella"));
    // Every window carries it, and the welcome draws it.
    QGuiApplication::setWindowIcon(programIcon());
    // Qt's own dialogs speak the program's language too.
    installQtTranslations(QLocale::system());

    SingleInstance instance(folders::dataDirectory().value_or(QString()));
    if (!instance.claim())
        return instance.reopenRunning() ? 0 : 1;

    SystemClock clock;
    UserDefaults defaults;
    DBusNotifications notifications(&clock);
    LauncherEntryBadge badge;
    DesktopWorkspace workspace;
    textModel = chooseTextModel(folders::helperDirectory(QCoreApplication::applicationDirPath()));
    QtWindowActivator windows;
    SecretServiceKeychain keychain;
    NetworkUploads uploads;
    GuiClipboard clipboard;
    GuiAppActivity activity;
    NetworkPhotoFetch photoFetch;
    ProcessBillPDFReader pdfReader(ProcessBillPDFReader::besideApplication());
    Platform platform{&clock,   &defaults, &notifications, &badge,     &workspace, textModel.get(),
                      &windows, &keychain, &uploads,       &clipboard, &activity};
    platform.photoFetch = &photoFetch;
    platform.pdfReader = &pdfReader;
    // The calendars are a folder of iCalendar files beside the application's data.
    std::unique_ptr<FolderCalendarStore> calendars;
    if (const auto data = folders::dataDirectory())
        calendars = std::make_unique<FolderCalendarStore>(*data + QStringLiteral("/calendars"), &defaults);
    platform.calendars = calendars.get();
    AppModel model(platform);
    AppModelType::setInstance(&model);
    Appearance::setDefaults(&defaults);
    UndoToast::setDefaultClock(&clock);
    PreviewContent::setDefaultRenderer(&pdfReader);

    AppDelegate delegate(model, &notifications, &defaults);
    CorvellaApp shell(model, delegate, &defaults);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);

    // Launched before the first window is made: the engine opens and checks its database on a thread
    // of its own while the views are built, rather than after them. What it reports comes back
    // through the event loop, which runs once the window exists. A launch at login keeps to the
    // tray: the launch notes it before the first window's root view reads it as it appears.
    const bool loginItem = AppDelegate::launchedAsLoginItem(QCoreApplication::arguments());
    markStartupEnd(model);
    delegate.launch(loginItem);
    // The first frame does not wait for the engine: the window shows "starting" while it opens.
    markFirstFrame(shell.openMainWindow());
    shell.showTray();
    const int status = app.exec();
    // Quitting: a text program still thinking is killed, so neither the model's teardown below nor
    // the application's wait for the pool waits for its answer.
    textModel->stop();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    const int status = runProgram(argc, argv);
    // The engine's threads are never joined: while the process exits they still sync, dial and
    // answer. The exit handlers of the libraries and the destructors of static objects (the
    // engine's tables and locks, the TLS library's state, Qt's) would free what those threads are
    // using, and a quit while a mailbox was being read ended in a fault instead of status 0.
    // Everything the program keeps was written as its objects were torn down above; what is left
    // is memory, which the process's end gives back.
    std::fflush(nullptr);
    std::quick_exit(status);
}
