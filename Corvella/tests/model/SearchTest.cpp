#include "tests/model/OperationsTestSupport.h"

class SearchTest : public QObject {
    Q_OBJECT
private slots:
    void init() { corvella::scripted::reset(); }
};

int runSearchTests(int argc, char** argv) {
    SearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SearchTest.moc"
