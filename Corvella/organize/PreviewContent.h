#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the preview window shows for the model's previewed file: a picture (read within Qt's 256 MiB
// allocation limit), the first MiB of a text as plain text, or nothing, in which case the file goes
// to its default application and the preview ends.
namespace corvella::app {

class AppModel;

class PreviewContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed) // "image", "text", "tooLarge" or ""
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QUrl image READ image NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    explicit PreviewContent(QObject* parent = nullptr);
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);

    bool shown() const { return !kind_.isEmpty(); }
    QString kind() const { return kind_; }
    QString title() const { return title_; }
    QUrl image() const { return image_; }
    QString text() const { return text_; }

    // Esc or closing the window: the preview ends.
    Q_INVOKABLE void close();

    // The largest picture shown, in bytes of decoded image (Qt's default allocation limit).
    static constexpr qint64 imageLimit = 256LL * 1024 * 1024;
    static constexpr qint64 textLimit = 1024 * 1024;

signals:
    void changed();

private:
    void follow();
    QPointer<AppModel> model_;
    QString kind_;
    QString title_;
    QUrl image_;
    QString text_;
};

} // namespace corvella::app
