#pragma once

#include <QColor>
#include <QObject>
#include <QQuickImageProvider>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The interface's own colours for the current appearance: each property is resolved from
// Appearance.dark where it is read, so a binding follows a switch of appearance on the same object.
// Account colours and avatar tints are functions of a name and the appearance.
namespace corvella::app {

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor blue READ blue NOTIFY changed)
    Q_PROPERTY(QColor violet READ violet NOTIFY changed)
    Q_PROPERTY(QColor teal READ teal NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor amber READ amber NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor slate READ slate NOTIFY changed)
    Q_PROPERTY(QColor backdrop READ backdrop NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceAlt READ surfaceAlt NOTIFY changed)
    Q_PROPERTY(QColor blueFixed READ blueFixed NOTIFY changed)
    Q_PROPERTY(QColor attention READ attention NOTIFY changed)
    // The system's control background, behind avatars and chips.
    Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY changed)
public:
    // Not default-constructible, so QML makes it through create().
    explicit Theme(QObject* parent);
    // Also gives the engine the image provider of the stores' pictures.
    static Theme* create(QQmlEngine* engine, QJSEngine*);

    bool dark() const;
    QColor blue() const;
    QColor violet() const;
    QColor teal() const;
    QColor green() const;
    QColor amber() const;
    QColor orange() const;
    QColor red() const;
    QColor slate() const;
    QColor backdrop() const;
    QColor surface() const;
    QColor surfaceAlt() const;
    QColor blueFixed() const;
    QColor attention() const;
    QColor controlBackground() const;

    // Pass Theme.dark (or Appearance.dark) so the binding is evaluated again on a switch.
    Q_INVOKABLE QColor accountColor(const QString& name, bool dark) const;
    Q_INVOKABLE QColor avatarTint(const QString& name, bool dark) const;
    Q_INVOKABLE QString initials(const QString& name) const;
    Q_INVOKABLE QString accountHelp(const QString& name, const QString& provider,
                                    const QString& address) const;
    Q_INVOKABLE bool hasProviderLogo(const QString& provider) const;
    // The five tones' text colour and fill opacity.
    Q_INVOKABLE QColor toneColor(const QString& tone, bool dark) const;
    Q_INVOKABLE double toneFill(const QString& tone) const;

signals:
    void changed();
};

// The stores' pictures by number ("image://corvella-photos/N").
class PhotoImageProvider : public QQuickImageProvider {
public:
    PhotoImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace corvella::app
