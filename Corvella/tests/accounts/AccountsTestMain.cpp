// The account connection's and the account settings' Qt Test classes over the scripted engine, one
// program: its first argument names the class to run, or "rules" for the rules' three classes
// (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QCoreApplication>
#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runViewsTests(int argc, char** argv);
int runAccountOperationsTests(int argc, char** argv);
int runIdentityOperationsTests(int argc, char** argv);
int runSignatureEditorTests(int argc, char** argv);
int runSettingsPanesTests(int argc, char** argv);
int runProviderTests(int argc, char** argv);
int runConnectRulesTests(int argc, char** argv);
int runAccountLabelsTests(int argc, char** argv);

// The rules without a window: one application object, one Qt Test class per file.
int runRules(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += runProviderTests(argc, argv);
    failed += runConnectRulesTests(argc, argv);
    failed += runAccountLabelsTests(argc, argv);
    return failed;
}

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"rules", runRules},
                                                {"ViewsTest", runViewsTests},
                                                {"AccountOperationsTest", runAccountOperationsTests},
                                                {"IdentityOperationsTest", runIdentityOperationsTests},
                                                {"SignatureEditorTest", runSignatureEditorTests},
                                                {"SettingsPanesTest", runSettingsPanesTests}});
}
