#pragma once

#include "model/session/MailRecords.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// The rules of the recipients field: tokens typed or pasted become bare addresses, a known address
// shows as its contact's name, completions offer contacts not yet in the field, and the field and the
// composer's list stay in step without echoing each other's changes back. Contacts are name and
// address pairs.
namespace corvella::app {

namespace RecipientTokens {

// The committed list: each token's bare address, empty ones dropped, repeats (ignoring case) after
// the first dropped with the first spelling kept.
QStringList commit(const QStringList& tokens);
// What a token shows: the first named contact with its address (ignoring case), else the token.
QString displayText(const QString& token, const std::vector<MailAddress>& contacts);
// «Ana Lima <ana@x>», or the bare address for a contact without a name.
QString completionText(const MailAddress& contact);
// At most eight completions from the matches, in their order, leaving out addresses already tokens.
QStringList completions(const std::vector<MailAddress>& matches, const QStringList& tokens);
constexpr int completionLimit = 8;

// Keeps the field and the composer's list in step. The field reports its tokens; the composer's list
// comes back through the binding, often as the echo of the field's own commit.
class Sync {
public:
    // The binding's list arrived. Gives the tokens the field must now show, or none to leave the
    // field alone: while the user edits, an echo of the field's own last commit changes nothing, so
    // the typed text and the caret stay where they are.
    std::optional<QStringList> update(const QStringList& binding, bool editing,
                                      const QStringList& fieldTokens);
    // The field's tokens changed. Gives the list to write to the binding, or none when the binding
    // already holds it.
    std::optional<QStringList> commitField(const QStringList& fieldTokens, const QStringList& binding);
    const QStringList& reflected() const { return reflected_; }

private:
    QStringList reflected_;
};

} // namespace RecipientTokens

// The same rules for the recipients field of the views: one per field.
class RecipientTokenField : public QObject {
    Q_OBJECT
    // Contacts as {name, address} maps.
    Q_PROPERTY(QVariantList contacts READ contacts WRITE setContacts NOTIFY contactsChanged)

public:
    using QObject::QObject;
    QVariantList contacts() const { return contacts_; }
    void setContacts(const QVariantList& contacts);

    // The tokens the field must now show, or null to leave it alone.
    Q_INVOKABLE QVariant update(const QStringList& binding, bool editing, const QStringList& fieldTokens);
    // The list to write to the binding, or null.
    Q_INVOKABLE QVariant commitField(const QStringList& fieldTokens, const QStringList& binding);
    Q_INVOKABLE QString displayText(const QString& token) const;
    // Completion texts for what is typed. Until the address book's search is here, contacts match
    // when their name or address contains the typed text, ignoring case.
    Q_INVOKABLE QStringList completionsFor(const QString& typed, const QStringList& tokens) const;
    Q_INVOKABLE QString bareAddress(const QString& text) const;

signals:
    void contactsChanged();

private:
    const std::vector<MailAddress>& people() const { return people_; }
    QVariantList contacts_;
    // The contacts read once when they are set: completion runs on every pause in typing.
    std::vector<MailAddress> people_;
    RecipientTokens::Sync sync_;
};

} // namespace corvella::app
