#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The bundled symbols (components/symbols/, at qrc:/Corvella/symbols/), by name: what every view
// shows as an icon.
namespace corvella::app {

class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The bundled icon of a symbol name ("exclamationmark.triangle"); an empty address when none.
    Q_INVOKABLE static QString source(const QString& name);
};

} // namespace corvella::app
