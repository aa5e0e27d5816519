// The reading view, the designed-mail card and the web view over the scripted engine, one program: its first
// argument names the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runReadingViewTests(int argc, char** argv);
int runRichCardTests(int argc, char** argv);
int runMailWebViewTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"ReadingViewTest", runReadingViewTests},
                                                {"RichCardTest", runRichCardTests},
                                                {"MailWebViewTest", runMailWebViewTests}});
}
