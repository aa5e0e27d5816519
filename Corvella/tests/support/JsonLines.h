#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace corvella::app::test {

// The JSON objects of a log that a test peer writes one per line (a recorder, a stand-in server);
// none when the file is not there yet.
inline QList<QJsonObject> lines(const QString& path) {
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

} // namespace corvella::app::test
