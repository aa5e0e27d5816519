// The bills' Qt Test classes, one program: its first argument names the class to run, or "rules" for
// the bills' rules and the model's bill operations (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runBillRulesTests(int argc, char** argv);
int runBillOperationsTests(int argc, char** argv);
int runBillViewsTests(int argc, char** argv);
int runPasswordKeyringTests(int argc, char** argv);
int runPdfProgramTests(int argc, char** argv);

// The rules and the operations without a window, in one application object. Times and texts are read
// in São Paulo's zone and Brazilian Portuguese.
int runRules(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int failures = 0;
    failures += runBillRulesTests(argc, argv);
    failures += runBillOperationsTests(argc, argv);
    return failures;
}

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"rules", runRules},
                                                {"BillViewsTest", runBillViewsTests},
                                                {"PasswordKeyringTest", runPasswordKeyringTests},
                                                {"PdfProgramTest", runPdfProgramTests}});
}
