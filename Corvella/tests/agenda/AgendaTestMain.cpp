// The agenda's Qt Test classes over the scripted engine, one program: its first argument names the
// class to run, or "entries" for the entries' three classes (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runAgendaEntriesTests(int argc, char** argv);
int runAgendaRulesTests(int argc, char** argv);
int runAgendaViewsTests(int argc, char** argv);

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"entries", runAgendaEntriesTests},
                                                {"AgendaRulesTest", runAgendaRulesTests},
                                                {"AgendaViewsTest", runAgendaViewsTests}});
}
