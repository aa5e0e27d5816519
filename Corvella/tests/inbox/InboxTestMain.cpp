// The conversation list's model and the inbox views over the scripted engine, one program: its first argument
// names the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runInboxListTests(int argc, char** argv);
int runInboxViewTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(
        argc, argv, {{"InboxListTest", runInboxListTests}, {"InboxViewTest", runInboxViewTests}});
}
