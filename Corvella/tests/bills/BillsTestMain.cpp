// The bills' rules and the model's bill operations, without a window. Times and texts are read in
// São Paulo's zone and Brazilian Portuguese.

#include <QCoreApplication>
#include <QLocale>

int runBillRulesTests(int argc, char** argv);
int runBillOperationsTests(int argc, char** argv);

int main(int argc, char** argv) {
    qputenv("TZ", "America/Sao_Paulo");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    int failures = 0;
    failures += runBillRulesTests(argc, argv);
    failures += runBillOperationsTests(argc, argv);
    return failures;
}
