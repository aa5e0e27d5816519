// The turn alerts' model, the inline composer and their views over the scripted engine,
// one program: its first argument names the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runTurnModelTests(int argc, char** argv);
int runTurnViewsTests(int argc, char** argv);
int runTurnComposerTests(int argc, char** argv);
int runTurnComposerViewsTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"TurnModelTest", runTurnModelTests},
                                                {"TurnViewsTest", runTurnViewsTests},
                                                {"TurnComposerTest", runTurnComposerTests},
                                                {"TurnComposerViewsTest", runTurnComposerViewsTests}});
}
