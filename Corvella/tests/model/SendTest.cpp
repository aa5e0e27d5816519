#include "tests/model/OperationsTestSupport.h"

class SendTest : public QObject {
    Q_OBJECT
private slots:
    void init() { corvella::scripted::reset(); }
};

int runSendTests(int argc, char** argv) {
    SendTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SendTest.moc"
