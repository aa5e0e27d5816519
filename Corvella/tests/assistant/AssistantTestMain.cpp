// The assistant's Qt Test classes over the scripted engine, one program: its first argument names the
// class to run, or "model" for the model's AI operations (support/TestClasses.h).

#include "tests/support/TestClasses.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlExtensionPlugin>
#include <QtPlugin>

// The views' QML module, once for the program's classes.
Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

int runAIOperationsTests(int argc, char** argv);
int runAssistantSessionTests(int argc, char** argv);
int runWritingHelpTests(int argc, char** argv);
int runAssistantPaneTests(int argc, char** argv);
int runAssistantViewsTests(int argc, char** argv);

// The assistant's model side without a window, in one application object. Texts are read in
// Brazilian Portuguese.
int runModel(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int failures = 0;
    failures += runAIOperationsTests(argc, argv);
    failures += runAssistantSessionTests(argc, argv);
    failures += runWritingHelpTests(argc, argv);
    return failures;
}

int main(int argc, char** argv) {
    return corvella::app::test::runTestClasses(argc, argv,
                                               {{"model", runModel},
                                                {"AssistantPaneTest", runAssistantPaneTests},
                                                {"AssistantViewsTest", runAssistantViewsTests}});
}
