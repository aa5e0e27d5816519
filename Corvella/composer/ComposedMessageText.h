#pragma once

#include "components/ModelBinding.h"
#include "model/session/EngineClient.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <map>
#include <optional>

namespace corvella::app {

class AppModel;

// A body written in this application, as rows of styled text and pictures: the pictures come from
// the engine by content id, one command at a time, and stay for as long as this object lives. Text
// rows are escaped runs of the composer markup: no user text reaches a rich text item as markup.
class ComposedMessagePictures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString bodyText READ bodyText WRITE setBodyText NOTIFY changed)
    // [{id, html, cid}], one per row.
    Q_PROPERTY(QVariantList pieces READ pieces NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY imagesChanged)

public:
    explicit ComposedMessagePictures(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);
    void setClient(std::optional<EngineClient> client) { client_ = std::move(client); }
    const QString& bodyText() const { return bodyText_; }
    void setBodyText(const QString& text);
    QVariantList pieces() const;
    int revision() const { return revision_; }
    Q_INVOKABLE bool hasImage(const QString& cid) const { return images_.count(cid) > 0; }
    QImage image(const QString& cid) const;
    // A loading pass over the body's pictures (run by itself when the body changes).
    void loadImages();

signals:
    void changed();
    void imagesChanged();

private:
    void loadFrom(std::vector<QString> ids, size_t index);

    ModelBinding<AppModel> appModel_;
    std::optional<EngineClient> client_;
    QString bodyText_;
    std::map<QString, QImage> images_;
    int revision_ = 0;
};

// One picture of a composed body, scaled to fit within its size and centred.
class ComposedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* pictures READ pictures WRITE setPictures NOTIFY changed)
    Q_PROPERTY(QString cid READ cid WRITE setCid NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(qreal aspect READ aspect NOTIFY changed)

public:
    explicit ComposedPicture(QQuickItem* parent = nullptr);
    QObject* pictures() const { return pictures_; }
    void setPictures(QObject* pictures);
    const QString& cid() const { return cid_; }
    void setCid(const QString& cid);
    bool loaded() const;
    qreal aspect() const;
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QPointer<ComposedMessagePictures> pictures_;
    QString cid_;
};

} // namespace corvella::app
