#include "model/session/Contacts.h"

#include "model/text/TextFold.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>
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
        if (!v.isObject() || !o.value(u"name").isString() || !o.value(u"address").isString())
            return std::nullopt;
        out.push_back({o.value(u"name").toString(), o.value(u"address").toString()});
    }
    return out;
}

namespace {

// The same as foldText, without ICU for the Latin letters names are mostly made of: a letter with a
// canonical decomposition folds to its folded base letter, a combining mark goes. Any other text
// takes foldText.
QString foldForSearch(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out += (u >= 'A' && u <= 'Z') ? QChar(u + 32) : c;
            continue;
        }
        if (u >= 0x300 && u <= 0x36F)
            continue; // a combining mark of decomposed text
        if (u >= 0x250 || u == 0xDF || u == 0xB5 || u == 0x149 || u == 0x17F)
            return foldText(text);
        if (c.decompositionTag() == QChar::Canonical) {
            const QString base = c.decomposition();
            if (base.isEmpty() || base[0].unicode() >= 0x80)
                return foldText(text);
            out += base[0].toCaseFolded();
            for (qsizetype i = 1; i < base.size(); ++i)
                if (base[i].category() != QChar::Mark_NonSpacing)
                    return foldText(text);
            continue;
        }
        out += c.toCaseFolded();
    }
    return out;
}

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

QString foldedForSearch(const QString& text) {
    return foldForSearch(text);
}

std::vector<Contact> searchContacts(const std::vector<Contact>& contacts, const QString& query,
                                    const QStringList& excluding, int limit) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = foldForSearch(query).split(spaces, Qt::SkipEmptyParts);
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
    for (size_t i = 0; i < contacts.size() && candidates.size() < 200; ++i) {
        const QString address = contacts[i].address.toLower();
        if (excluded.contains(address))
            continue;
        const QString name = foldForSearch(contacts[i].name);
        const bool all = std::all_of(words.begin(), words.end(), [&](const QString& w) {
            return name.contains(w) || address.contains(w);
        });
        if (!all)
            continue;
        const bool prefix = anyPieceStartsWith(name, QStringLiteral(" .-_"), words.first()) ||
                            anyPieceStartsWith(address, QStringLiteral("@.-_+"), words.first());
        candidates.push_back({prefix ? 0 : 1, i});
    }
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

QVariantList contactMaps(const std::vector<Contact>& contacts) {
    QVariantList maps;
    maps.reserve(qsizetype(contacts.size()));
    for (const Contact& c : contacts)
        maps.append(QVariantMap{{QStringLiteral("name"), c.name}, {QStringLiteral("address"), c.address}});
    return maps;
}

} // namespace corvella::app
