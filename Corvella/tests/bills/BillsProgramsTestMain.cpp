// The bill views, the PDF passwords' keyring and the real PDF reader, one program: its first argument names
// the class to run (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runBillViewsTests(int argc, char** argv);
int runPasswordKeyringTests(int argc, char** argv);
int runPdfProgramTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"BillViewsTest", runBillViewsTests},
                                                {"PasswordKeyringTest", runPasswordKeyringTests},
                                                {"PdfProgramTest", runPdfProgramTests}});
}
