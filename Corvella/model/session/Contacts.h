#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

// The people the engine has seen in the user's mail, and the completion search of a recipient field
// over them.
namespace corvella::app {

struct Contact {
    QString name;
    QString address;
    bool operator==(const Contact&) const = default;
};

// The engine's answer to "mail_contacts": a list of {"name", "address"}; JSON null is the empty
// list. Nothing when the text is no such list.
std::optional<std::vector<Contact>> decodeContacts(const QByteArray& json);

// The contacts whose folded name or lower-cased address holds every word of the folded query,
// leaving out addresses already in the field (in any letter case). A contact with a piece of its
// name or address beginning with the first word comes first; the list's order decides otherwise.
// Only the first 200 matching contacts are ranked; at most `limit` are answered.
std::vector<Contact> searchContacts(const std::vector<Contact>& contacts, const QString& query,
                                    const QStringList& excluding, int limit);

// The contacts as recipient fields take them: a {"name", "address"} map each, in the list's order.
QVariantList contactMaps(const std::vector<Contact>& contacts);

// foldText's result, reached without ICU for Latin letters (the search folds every name on every
// keystroke).
QString foldedForSearch(const QString& text);

} // namespace corvella::app
