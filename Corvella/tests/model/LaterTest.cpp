#include "tests/model/OperationsTestSupport.h"

class LaterTest : public QObject {
    Q_OBJECT
private slots:
    void init() { corvella::scripted::reset(); }
};

int runLaterTests(int argc, char** argv) {
    LaterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LaterTest.moc"
