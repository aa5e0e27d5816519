#pragma once

#include <QDateTime>
#include <QString>

// Stand-ins for two texts the model is about to provide (the file size and the relative time of a
// scheduled send); they go once the model's own land.
namespace corvella::app::reading::standin {

// Decimal units as a file manager writes them: "980 bytes", "12 KB", "18,9 MB", "1,25 GB".
QString fileSizeText(qint64 bytes);
// "hoje, 14:05", "amanhã, 09:00", else "dd/MM, HH:mm".
QString laterLabel(const QDateTime& date, const QDateTime& now);

} // namespace corvella::app::reading::standin
