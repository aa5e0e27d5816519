/*
 * Turns a mail rule into its JSON and back, and words it for the user in Portuguese. Replies come
 * in through decodeRules, which hands each list element to readMailRule; encoded() writes the same
 * keys for the way out. The action table supplies the labels that summary() looks up by the rule's
 * action value. The functions share no mutable state, so they can be called in any order.
 */
#include "model/session/MailRule.h"

namespace corvella::app {

using json::Object;
using json::Value;

namespace {

// Spaces and tabs only: a line break still counts as typed.
QString trimmedOfSpaces(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    // For text of blanks alone, start runs up to end, the second loop then has nothing to do, and
    // the result is empty.
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// The table is built once, on the first call, and lives until the program ends, so callers may
// hold on to the reference.
const std::vector<MailRule::Action>& MailRule::actions() {
    static const std::vector<Action> table{
        {QStringLiteral("archive"), QStringLiteral("Arquivar")},
        {QStringLiteral("trash"), QStringLiteral("Mover para a Lixeira")},
        {QStringLiteral("folder"), QStringLiteral("Mover para a pasta…")},
        {QStringLiteral("read"), QStringLiteral("Marcar como lida")},
        {QStringLiteral("star"), QStringLiteral("Pôr estrela")},
    };
    return table;
}

QString MailRule::summary() const {
    QStringList parts;
    if (!fromContains.isEmpty())
        parts << QStringLiteral("de “") + fromContains + QStringLiteral("”");
    if (!subjectContains.isEmpty())
        parts << QStringLiteral("assunto com “") + subjectContains + QStringLiteral("”");
    if (!bodyContains.isEmpty())
        parts << QStringLiteral("texto com “") + bodyContains + QStringLiteral("”");
    if (hasAttachment)
        parts << QStringLiteral("com anexo");
    if (onlyLists)
        parts << QStringLiteral("de lista");
    QString what;
    // A folder move names its target as stored, so the folder's capitals survive; the lowercasing
    // below touches the other actions only.
    if (action == QLatin1String("folder")) {
        what = QStringLiteral("mover para ") + target;
    } else {
        // An action that is not in the table is shown by its raw value instead of leaving the line
        // without an ending.
        what = action;
        for (const auto& a : actions())
            if (a.value == action)
                what = a.label;
        what = what.toLower();
    }
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" → ") + what;
}

QJsonObject MailRule::encoded() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("fromContains"), fromContains},
                  {QStringLiteral("subjectContains"), subjectContains},
                  {QStringLiteral("bodyContains"), bodyContains},
                  {QStringLiteral("hasAttachment"), hasAttachment},
                  {QStringLiteral("onlyLists"), onlyLists},
                  {QStringLiteral("action"), action},
                  {QStringLiteral("target"), target},
                  {QStringLiteral("enabled"), enabled}};
    // A rule for every account omits the key altogether; it is not sent as null or as empty text.
    if (accountId)
        o.insert(QStringLiteral("accountId"), *accountId);
    return o;
}

bool MailRule::canSave() const {
    // Trimming serves the test only: the fields keep their blanks, and encoded() sends them as
    // typed.
    if (trimmedOfSpaces(name).isEmpty())
        return false;
    return !trimmedOfSpaces(fromContains).isEmpty() || !trimmedOfSpaces(subjectContains).isEmpty() ||
           !trimmedOfSpaces(bodyContains).isEmpty() || hasAttachment || onlyLists;
}

QString ruleFolderKey(const QString& optionTarget) {
    // The prefix is cut by length, not compared: "folder:Work" gives "Work", and "folder:" alone
    // gives an empty key.
    return optionTarget.size() < 7 ? QString() : optionTarget.mid(7);
}

MailRule readMailRule(const Value& value) {
    const Object o = value.object();
    MailRule r;
    r.id = o.text("id");
    r.name = o.text("name");
    r.accountId = o.optText("accountId");
    r.fromContains = o.text("fromContains");
    r.subjectContains = o.text("subjectContains");
    r.bodyContains = o.text("bodyContains");
    r.hasAttachment = o.boolean("hasAttachment");
    r.onlyLists = o.boolean("onlyLists");
    r.action = o.text("action");
    r.target = o.text("target");
    r.enabled = o.boolean("enabled");
    return r;
}

Decoded<std::optional<std::vector<MailRule>>> decodeRules(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) -> std::optional<std::vector<MailRule>> {
        // A null reply stays distinct from an empty array, which gives a list with no rules.
        if (root.isNull())
            return std::nullopt;
        return root.list<MailRule>(readMailRule);
    });
}

QString ruleResultText(const QString& name, std::optional<qint64> count) {
    // No count and a count of zero are different outcomes: the first reports a failed run, the
    // second a run that matched nothing.
    if (!count)
        return QStringLiteral("Não foi possível aplicar “") + name +
               QStringLiteral("” agora. Tente de novo.");
    if (*count == 0)
        return QStringLiteral("Nenhuma conversa da Caixa casou com “") + name + QStringLiteral("”.");
    return QStringLiteral("“") + name + QStringLiteral("” agiu em ") + QString::number(*count) +
           (*count == 1 ? QStringLiteral(" conversa.") : QStringLiteral(" conversas."));
}

} // namespace corvella::app
