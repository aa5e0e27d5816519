/*
 * Keeps PDF passwords as keychain items under one service name, keyed by the sender's lower-cased
 * domain. With a null keychain, reads and listings come back empty, and saves and deletes do
 * nothing.
 */
#include "model/bills/PDFPasswords.h"

#include "platform/Keychain.h"

#include <algorithm>

namespace corvella::app {

namespace {
QString service() {
    // The name has non-ASCII letters; decoding it differently would give another service name,
    // under which earlier items would not be found.
    return QString::fromUtf8(pdfPasswordService);
}
} // namespace

QString pdfPasswordKey(const QString& address) {
    // "a@B" gives "b", text without "@" is used whole, and "" or "@" gives an empty key.
    const QStringList pieces = address.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last().toLower();
}

std::optional<QString> readPDFPassword(Keychain* keychain, const QString& key) {
    if (!keychain)
        return std::nullopt;
    return keychain->readWithoutUnlocking(service(), key);
}

void savePDFPassword(Keychain* keychain, const QString& password, const QString& key) {
    if (!keychain)
        return;
    deletePDFPassword(keychain, key);
    keychain->write(service(), key, password);
}

void deletePDFPassword(Keychain* keychain, const QString& key) {
    if (keychain)
        keychain->remove(service(), key);
}

QStringList savedPDFPasswordKeys(Keychain* keychain) {
    if (!keychain)
        return {};
    QStringList keys = keychain->accounts(service());
    // Plain code-unit order, not the locale's collation.
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace corvella::app
