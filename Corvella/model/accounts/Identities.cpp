/*
 * Turns the engine's JSON replies into typed records and fills the variables of reply templates.
 * The decoders share one path: parse the reply, check the outer shape, then let small field
 * readers copy each key into a record. A failure at any step travels up as an empty optional, so a
 * caller gets the complete result or nothing. An empty array is a success with zero records and
 * must be kept apart from that failure.
 */
#include "model/accounts/Identities.h"

#include "model/mail/Conversation.h"
#include "model/session/EngineDates.h"
#include "model/session/RemoteDrafts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvella::app {

namespace {

// Gives none both for text that doesn't parse and for valid JSON whose top level isn't an array,
// such as an object.
std::optional<QJsonArray> array(QByteArrayView reply) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

// The field readers return false and don't convert. A missing key yields an undefined value, which
// fails the same type test as a number or null.
bool text(const QJsonObject& o, const char* key, QString& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool flag(const QJsonObject& o, const char* key, bool& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

// Unlike the single-value readers, this one may leave `out` partly filled on failure: ["a", 1]
// stores "a" and then returns false. The caller has to discard the record, as `records` does.
bool texts(const QJsonObject& o, const char* key, QStringList& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return false;
    out.clear();
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return false;
        out.append(item.toString());
    }
    return true;
}

// Applies `read` to the elements in order and stops at the first that isn't an object or that
// `read` refuses; the records gathered so far are dropped with it.
template <class T, class Read> std::optional<std::vector<T>> records(const QJsonArray& list, Read read) {
    std::vector<T> out;
    out.reserve(size_t(list.size()));
    for (const QJsonValue& item : list) {
        if (!item.isObject())
            return std::nullopt;
        T record;
        if (!read(item.toObject(), record))
            return std::nullopt;
        out.push_back(std::move(record));
    }
    return out;
}

} // namespace

std::optional<std::vector<Signature>> decodeSignatures(QByteArrayView reply) {
    auto list = array(reply);
    if (!list)
        return std::nullopt;
    return records<Signature>(*list, [](const QJsonObject& o, Signature& s) {
        // The && chain stops at the first unreadable key. Keys that aren't named here are ignored,
        // so extra ones don't fail the record.
        return text(o, "accountId", s.accountId) && text(o, "text", s.text) &&
               flag(o, "inReplies", s.inReplies);
    });
}

std::optional<std::vector<MailAlias>> decodeAliases(QByteArrayView reply) {
    auto list = array(reply);
    if (!list)
        return std::nullopt;
    return records<MailAlias>(*list, [](const QJsonObject& o, MailAlias& a) {
        return text(o, "accountId", a.accountId) && text(o, "address", a.address) &&
               text(o, "name", a.name) && text(o, "replyTo", a.replyTo) && text(o, "signature", a.signature);
    });
}

std::optional<std::vector<ReplyTemplate>> decodeTemplates(QByteArrayView reply) {
    auto list = array(reply);
    if (!list)
        return std::nullopt;
    return records<ReplyTemplate>(*list, [](const QJsonObject& o, ReplyTemplate& t) {
        return text(o, "id", t.id) && text(o, "name", t.name) && text(o, "body", t.body);
    });
}

// The map orders its entries by account identifier, so the order of the reply survives only in
// which duplicate is kept.
Signatures signaturesByAccount(const std::vector<Signature>& list) {
    Signatures out;
    for (const auto& s : list)
        out.emplace(s.accountId, s); // emplace keeps the first
    return out;
}

// This reply wraps its list in an object under "drafts", hence the separate parsing; a missing
// "drafts" key fails, while an empty list there succeeds.
std::optional<std::vector<RemoteDraft>> decodeRemoteDrafts(QByteArrayView reply) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue drafts = doc.object().value(QLatin1String("drafts"));
    if (!drafts.isArray())
        return std::nullopt;
    return records<RemoteDraft>(drafts.toArray(), [](const QJsonObject& o, RemoteDraft& d) {
        return text(o, "accountId", d.accountId) && text(o, "messageId", d.messageId) &&
               text(o, "threadId", d.threadId) && flag(o, "reply", d.reply) &&
               text(o, "subject", d.subject) && texts(o, "to", d.to) && texts(o, "cc", d.cc) &&
               text(o, "body", d.body) && text(o, "at", d.at);
    });
}

// The outer optional tells whether the reply could be read, the inner one whether it held
// preferences. For null the return value must be a typed empty optional: std::nullopt would empty
// the outer level and report a failure.
std::optional<std::optional<SignInPrefs>> decodeSignInPrefs(QByteArrayView reply) {
    // A bare null is no document to Qt's reader.
    if (reply.trimmed() == "null")
        return std::optional<SignInPrefs>();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    SignInPrefs prefs;
    // The struct's defaults never stand in for a missing key: {"copy":true} alone fails.
    if (!flag(doc.object(), "copy", prefs.copy) || !flag(doc.object(), "archive", prefs.archive))
        return std::nullopt;
    return std::optional(prefs);
}

// Both dates come from the one `now`, so day and month agree even around midnight.
QString fillTemplate(const QString& body, const std::optional<QString>& addressee, const QDateTime& now) {
    const QString name = addressee ? firstName(*addressee) : QString();
    const QString date = formatSkeleton(now, "ddMMyyyy");
    const QString month = formatSkeleton(now, "yMMMM");
    QString out = body;
    out.replace(QStringLiteral("{nome}"), name);
    out.replace(QStringLiteral("{data}"), date);
    out.replace(QStringLiteral("{mês atual}"), month);
    out.replace(QStringLiteral("{mes atual}"), month);
    return out;
}

} // namespace corvella::app
