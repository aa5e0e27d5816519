#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The bundled provider marks (components/logos/, at qrc:/Corvella/logos/): an initial on the
// provider's colour, drawn for this application.
namespace corvella::app {

class ProviderLogos : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The mark of a provider raw value; empty for imap, whose logo is the envelope symbol. An unknown
    // text is drawn as imap.
    Q_INVOKABLE static QString source(const QString& provider);
    // The small Google "G" of the browser sign-in button.
    Q_INVOKABLE static QString googleMark();
};

} // namespace corvella::app
