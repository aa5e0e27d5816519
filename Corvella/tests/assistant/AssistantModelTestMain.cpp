// The assistant's model side against the scripted engine, without a window. Texts are read in
// Brazilian Portuguese.

#include <QCoreApplication>
#include <QLocale>

int runAIOperationsTests(int argc, char** argv);
int runAssistantSessionTests(int argc, char** argv);
int runWritingHelpTests(int argc, char** argv);

int main(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int failures = 0;
    failures += runAIOperationsTests(argc, argv);
    failures += runAssistantSessionTests(argc, argv);
    failures += runWritingHelpTests(argc, argv);
    return failures;
}
