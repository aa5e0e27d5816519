#pragma once

#include <QLocale>
#include <QString>

namespace corvella::app {

// One byte count as people read it, in decimal units and the locale's decimal separator
// ("18,9 MB" in Brazilian Portuguese).
QString fileSizeText(qint64 bytes, const QLocale& locale = QLocale());

} // namespace corvella::app
