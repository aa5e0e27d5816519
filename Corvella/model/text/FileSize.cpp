/*
 * Formats a byte count with one decimal, in powers of 1000.
 */
#include "model/text/FileSize.h"

namespace corvella::app {

QString fileSizeText(qint64 bytes, const QLocale& locale) {
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace corvella::app
