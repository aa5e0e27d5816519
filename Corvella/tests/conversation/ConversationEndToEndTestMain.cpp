// The reading view and designed mail through the real engine from the loopback servers, one program: its
// first argument names the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runReadingEndToEndTests(int argc, char** argv);
int runRichMailEndToEndTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"ReadingEndToEndTest", runReadingEndToEndTests},
                                                {"RichMailEndToEndTest", runRichMailEndToEndTests}});
}
