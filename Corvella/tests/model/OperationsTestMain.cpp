// The model's mail operations against the scripted engine, with the injected clock and fake
// notifications; no window. Times and texts are read in São Paulo's zone and Brazilian Portuguese.

#include <QCoreApplication>
#include <QLocale>

int runOrganizeTests(int argc, char** argv);
int runFolderTests(int argc, char** argv);
int runLaterTests(int argc, char** argv);
int runSendTests(int argc, char** argv);
int runSearchTests(int argc, char** argv);
int runMessageTests(int argc, char** argv);
int runOperationTextTests(int argc, char** argv);

int main(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int failures = 0;
    failures += runOperationTextTests(argc, argv);
    failures += runFolderTests(argc, argv);
    failures += runOrganizeTests(argc, argv);
    failures += runLaterTests(argc, argv);
    failures += runSendTests(argc, argv);
    failures += runSearchTests(argc, argv);
    failures += runMessageTests(argc, argv);
    return failures;
}
