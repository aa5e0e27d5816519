// The palette's rules and its view over the scripted engine, one program: its first argument names the class
// to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runPaletteTests(int argc, char** argv);
int runPaletteViewTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(
        argc, argv, {{"PaletteTest", runPaletteTests}, {"PaletteViewTest", runPaletteViewTests}});
}
