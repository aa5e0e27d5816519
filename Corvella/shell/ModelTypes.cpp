#include "shell/ModelTypes.h"

#include <QJSEngine>
#include <QPointer>

namespace corvella::app {

namespace {
QPointer<AppModel> theInstance;
}

void AppModelType::setInstance(AppModel* model) {
    theInstance = model;
}

AppModel* AppModelType::instance() {
    return theInstance;
}

AppModel* AppModelType::create(QQmlEngine*, QJSEngine*) {
    // The application owns the model: a QML engine that goes away must not delete it.
    if (theInstance)
        QJSEngine::setObjectOwnership(theInstance, QJSEngine::CppOwnership);
    return theInstance;
}

} // namespace corvella::app
