#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqml.h>

namespace corvella::app {

// The plain editor's format bar as QML calls it: each edit takes the editor's text and selection in
// UTF-16 offsets and answers {text, start, end} for the editor to take.
class MarkupBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap wrap(const QString& text, int start, int end, const QString& marker) const;
    Q_INVOKABLE QVariantMap bullets(const QString& text, int start, int end) const;
    Q_INVOKABLE QVariantMap numbers(const QString& text, int start, int end) const;
    Q_INVOKABLE QVariantMap heading(const QString& text, int start, int end) const;
    Q_INVOKABLE QVariantMap link(const QString& text, int start, int end) const;
    // Escaped HTML of the inline marks, for the preview.
    Q_INVOKABLE QString preview(const QString& text) const;
};

} // namespace corvella::app
