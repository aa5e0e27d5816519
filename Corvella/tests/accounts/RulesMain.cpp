// The account connection's and the account settings' rules without a window: one program, one Qt Test class per file.

#include <QCoreApplication>

int runProviderTests(int argc, char** argv);
int runConnectRulesTests(int argc, char** argv);
int runAccountLabelsTests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += runProviderTests(argc, argv);
    failed += runConnectRulesTests(argc, argv);
    failed += runAccountLabelsTests(argc, argv);
    return failed;
}
