#pragma once

#include "components/ModelBinding.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace corvella::app {

class AppModel;

// What the rewrite menu offers and does: the styles in their order, whether the menu exists (the
// on-device text model is available) and may be used, and one rewrite per choice. Each choice
// emits `started` at once and `finished` exactly once, with the rewritten text or the failure's
// code, also when the text changed meanwhile.
class RewriteMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)

public:
    explicit RewriteMenuModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    bool available() const;
    // {value, title, symbol} for each style.
    static QVariantList styles();
    // Enabled unless busy or the text is blank.
    Q_INVOKABLE bool enabledFor(const QString& text, bool busy) const;
    Q_INVOKABLE void choose(const QString& style, const QString& text);

signals:
    void changed();
    void started();
    void finished(bool ok, const QString& value);

private:
    ModelBinding<AppModel> model_;
};

} // namespace corvella::app
