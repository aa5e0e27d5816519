// The shell's Qt tests: one process with the application object the program has (QApplication, for
// the tray), a private session bus (dbus-run-session) and a display (xvfb-run).

#include <QApplication>
#include <QQmlExtensionPlugin>
#include <QtPlugin>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runShellTests(int argc, char** argv);
int runTrayTests(int argc, char** argv);
int runViewTests(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runShellTests(argc, argv);
    failures += runTrayTests(argc, argv);
    failures += runViewTests(argc, argv);
    return failures;
}
