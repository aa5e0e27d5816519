// The account operations, identities, signature editor, settings panes and connection views
// over the scripted engine, one program: its first argument names the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runViewsTests(int argc, char** argv);
int runAccountOperationsTests(int argc, char** argv);
int runIdentityOperationsTests(int argc, char** argv);
int runSignatureEditorTests(int argc, char** argv);
int runSettingsPanesTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"ViewsTest", runViewsTests},
                                                {"AccountOperationsTest", runAccountOperationsTests},
                                                {"IdentityOperationsTest", runIdentityOperationsTests},
                                                {"SignatureEditorTest", runSignatureEditorTests},
                                                {"SettingsPanesTest", runSettingsPanesTests}});
}
