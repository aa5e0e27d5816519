#include "tests/model/OperationsTestSupport.h"

class OperationTextTest : public QObject {
    Q_OBJECT
private slots:
    void init() { corvella::scripted::reset(); }
};

int runOperationTextTests(int argc, char** argv) {
    OperationTextTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OperationTextTest.moc"
