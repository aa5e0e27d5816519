// The QML face of the application model: the module "Corvella" imported as the views will import it,
// its AppModel singleton over the scripted engine and fake platform layers.

#include "shell/ModelTypes.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QtPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(CorvellaPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        harness_ = std::make_unique<corvella::app::test::Harness>();
        harness_->scriptStart();
        corvella::app::AppModelType::setInstance(harness_->model.get());
    }

private:
    std::unique_ptr<corvella::app::test::Harness> harness_;
};

QUICK_TEST_MAIN_WITH_SETUP(appmodel_qml, Setup)

#include "QuickTestMain.moc"
