// The application core's Qt tests: one process, a private session bus (dbus-run-session) and a
// display (xvfb-run), as the application has.

#include <QGuiApplication>

int runAppModelTests(int argc, char** argv);
int runHostTests(int argc, char** argv);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int failures = 0;
    failures += runHostTests(argc, argv);
    failures += runAppModelTests(argc, argv);
    return failures;
}
