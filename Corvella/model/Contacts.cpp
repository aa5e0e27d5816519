/*
 * Decodes the contact list from JSON and searches it for the words of a query. Decoding is all or
 * nothing, while a search leaves out excluded addresses and puts contacts with a word beginning
 * like the query first. Both work on plain values and keep no contacts between calls.
 */
#include "model/Contacts.h"

#include "model/TextFold.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace corvella::app {

std::optional<std::vector<Contact>> decodeContacts(const QByteArray& json) {
    QJsonParseError error;
    // A bare null is no document for Qt's reader.
    if (json.trimmed() == "null")
        return std::vector<Contact>{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    std::vector<Contact> out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        // One malformed entry rejects the whole list, so nullopt means unreadable and an empty
        // vector means no contacts.
        if (!v.isObject() || !o.value(u"name").isString() || !o.value(u"address").isString())
            return std::nullopt;
        out.push_back({o.value(u"name").toString(), o.value(u"address").toString()});
    }
    return out;
}

namespace {

// The loop runs one step past the end so that the last piece is tested too. "ana.souza" with the
// word "sou" gives the pieces "ana" and "souza", and the second matches.
bool anyPieceStartsWith(const QString& text, const QString& separators, const QString& word) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.contains(text[i])) {
            if (i > start && QStringView(text).mid(start, i - start).startsWith(word))
                return true;
            start = i + 1;
        }
    }
    return false;
}

} // namespace

std::vector<Contact> searchContacts(const std::vector<Contact>& contacts, const QString& query,
                                    const QStringList& excluding, int limit) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = foldText(query).split(spaces, Qt::SkipEmptyParts);
    // Without this, a blank query would match every contact, since all_of is true for an empty
    // list of words.
    if (words.isEmpty() || limit <= 0)
        return {};
    QSet<QString> excluded;
    for (const QString& e : excluding)
        excluded.insert(e.toLower());
    struct Candidate {
        int rank;
        size_t place;
    };
    std::vector<Candidate> candidates;
    // Collecting stops at 200 matches in list order, before ranking, which bounds the work for a
    // short query.
    for (size_t i = 0; i < contacts.size() && candidates.size() < 200; ++i) {
        const QString address = contacts[i].address.toLower();
        if (excluded.contains(address))
            continue;
        const QString name = foldText(contacts[i].name);
        const bool all = std::all_of(words.begin(), words.end(), [&](const QString& w) {
            return name.contains(w) || address.contains(w);
        });
        if (!all)
            continue;
        // Only the first word decides the rank.
        const bool prefix = anyPieceStartsWith(name, QStringLiteral(" .-_"), words.first()) ||
                            anyPieceStartsWith(address, QStringLiteral("@.-_+"), words.first());
        candidates.push_back({prefix ? 0 : 1, i});
    }
    // Stable, so contacts of equal rank keep the order of the incoming list.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    std::vector<Contact> out;
    for (const Candidate& c : candidates) {
        if (int(out.size()) >= limit)
            break;
        out.push_back(contacts[c.place]);
    }
    return out;
}

} // namespace corvella::app
