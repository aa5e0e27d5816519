#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The passwords of bill PDFs, one per sender domain, in the desktop's keyring under a service of
// their own, apart from the engine's account credentials. No call reports an error: a failed read is
// no password, a failed listing an empty list, failed saves and deletes are silent (the password is
// simply asked for again). Without a keychain nothing is remembered.
namespace corvella::app {

class Keychain;

inline constexpr const char* pdfPasswordService = "Corvella · senha de PDF";

// The last non-empty piece after splitting at every "@", lower-cased.
QString pdfPasswordKey(const QString& address);
// Never asks to unlock the keyring: the automatic reading must raise no prompt.
std::optional<QString> readPDFPassword(Keychain* keychain, const QString& key);
// Deletes first, so one item per key remains, holding the newest password.
void savePDFPassword(Keychain* keychain, const QString& password, const QString& key);
void deletePDFPassword(Keychain* keychain, const QString& key);
// Ascending by plain text comparison.
QStringList savedPDFPasswordKeys(Keychain* keychain);

} // namespace corvella::app
