#pragma once

#include "components/ModelBinding.h"
#include "model/AppModel.h"
#include "model/access/MCPController.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the MCP settings pane and its set-up sheet show, read from the MCP controller and the
// application model, and the pane's controls, which go to the controller. The pane keeps nothing of
// its own but which sheet is open.
namespace corvella::app {

class MCPSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool statusWarning READ statusWarning NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString lastReadText READ lastReadText NOTIFY changed)
    Q_PROPERTY(QString lastReadSymbol READ lastReadSymbol NOTIFY changed)
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    Q_PROPERTY(QVariantList clients READ clients CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

public:
    explicit MCPSettingsState(QObject* parent = nullptr);

    QObject* app() const { return model_; }
    void setApp(QObject* app);

    bool enabled() const;
    QString statusSymbol() const;
    QString statusText() const;
    bool statusWarning() const;
    QString countText() const;
    QString lastReadText() const;
    QString lastReadSymbol() const;
    // {id, name, address, provider, color, shared} per account of the snapshot, in its order.
    QVariantList accounts() const;
    // The four rows: {client, title, subtitle} (the "other" client has its own button).
    QVariantList clients() const;
    // Running, and at least one account shared.
    bool ready() const;

    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setSharing(const QString& accountId, bool on);
    // The sheet's contents for one client (its raw value).
    Q_INVOKABLE QVariantMap sheet(const QString& client) const;
    Q_INVOKABLE QVariantMap icon(const QString& client) const;
    // True only when the clipboard reads the text back.
    Q_INVOKABLE bool copy(const QString& text) const;

signals:
    void changed();

private:
    MCPController* controller() const;
    ModelBinding<AppModel> model_;
};

} // namespace corvella::app
