// Organizing mail without a window: the date field, rules, subscriptions, moves, drops and batches
// against the scripted engine. Times and texts are read in São Paulo's zone and Brazilian Portuguese.

#include <QCoreApplication>
#include <QLocale>

int runDateChoiceTests(int argc, char** argv);
int runRulesTests(int argc, char** argv);
int runMovesTests(int argc, char** argv);
int runBatchTests(int argc, char** argv);
int runSubscriptionsTests(int argc, char** argv);
int runPreviewTests(int argc, char** argv);
int runTagsTests(int argc, char** argv);
int runDropTests(int argc, char** argv);

int main(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int failures = 0;
    failures += runDateChoiceTests(argc, argv);
    failures += runRulesTests(argc, argv);
    failures += runMovesTests(argc, argv);
    failures += runBatchTests(argc, argv);
    failures += runSubscriptionsTests(argc, argv);
    failures += runPreviewTests(argc, argv);
    failures += runTagsTests(argc, argv);
    failures += runDropTests(argc, argv);
    return failures;
}
