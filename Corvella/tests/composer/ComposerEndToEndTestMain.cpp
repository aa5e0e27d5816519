// New mail and replies through the real engine to the loopback servers, one program: its first argument names
// the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runNewMailEndToEndTests(int argc, char** argv);
int runReplyEndToEndTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(
        argc, argv,
        {{"NewMailEndToEndTest", runNewMailEndToEndTests}, {"ReplyEndToEndTest", runReplyEndToEndTests}});
}
