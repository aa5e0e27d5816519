/*
 * Reads mailing-list records from engine replies and words them in Portuguese for display.
 * readSubscription fills a Subscription field by field; its const methods then derive the name,
 * the status line and the unsubscribe method from those fields. statusText builds on detailText,
 * and offer on isUnsubscribePage. The closing functions sum up a whole list and say how far back
 * the stored history reaches.
 */
#include "model/session/Subscription.h"

#include "model/session/EngineDates.h"

#include <QRegularExpression>
#include <QUrl>

namespace corvella::app {

using json::Object;
using json::Value;

// An empty list name counts as missing, so the fallback goes on to the sender and then to the
// address, which is returned even when empty.
QString Subscription::displayName() const {
    if (listName && !listName->isEmpty())
        return *listName;
    if (!sender.isEmpty())
        return sender;
    return senderAddress;
}

// None means there is nothing to explain: no detail stored, or a request still in progress. An
// unlisted code still gives a text, the unknown reason.
std::optional<QString> Subscription::detailText() const {
    if (!unsubscribeDetail || *unsubscribeDetail == QLatin1String("in_progress"))
        return std::nullopt;
    const QString& d = *unsubscribeDetail;
    // Anchored at both ends, with exactly three digits: "http_404" gives "o site respondeu 404",
    // while "http_4040" falls through to the unknown reason.
    static const QRegularExpression http(QStringLiteral("\\Ahttp_([0-9]{3})\\z"));
    if (const auto m = http.match(d); m.hasMatch())
        return QStringLiteral("o site respondeu ") + m.captured(1);
    static const std::pair<const char*, const char*> table[] = {
        {"timeout", "sem resposta a tempo"},
        {"unreachable", "sem conexão; nada foi enviado"},
        {"network", "a conexão caiu no meio"},
        {"auth_failed", "a conta recusou o acesso"},
        {"not_connected", "conta desconectada"},
        {"invalid_recipient", "endereço de descadastro inválido"},
        {"rejected", "o servidor recusou o e-mail"},
        {"temporary", "o servidor pediu para tentar mais tarde"},
    };
    for (const auto& [code, text] : table)
        if (d == QLatin1String(code))
            return QString::fromUtf8(text);
    return QStringLiteral("motivo desconhecido");
}

std::optional<QString> Subscription::statusText() const {
    if (!unsubscribeState)
        return std::nullopt;
    const QString& state = *unsubscribeState;
    auto withDetail = [this](QString text) {
        const auto detail = detailText();
        if (detail && !detail->isEmpty())
            text += QStringLiteral(" · ") + *detail;
        return text;
    };
    // Must come before the plain "uncertain" case below, which would otherwise report a request
    // still running as one without confirmation.
    if (state == QLatin1String("uncertain") && unsubscribeDetail == QStringLiteral("in_progress"))
        return QStringLiteral("Pedindo descadastro…");
    if (state == QLatin1String("requested"))
        return QStringLiteral("Descadastro solicitado");
    if (state == QLatin1String("failed"))
        return withDetail(QStringLiteral("Descadastro recusado"));
    if (state == QLatin1String("uncertain"))
        return withDetail(QStringLiteral("Sem confirmação do descadastro"));
    // Every state not named above ends here, whatever its text.
    return QStringLiteral("Página de descadastro aberta");
}

// StrictMode rejects a malformed address instead of repairing it. A relative "/out" parses but has
// no scheme or host, so it fails too.
bool isUnsubscribePage(const QString& page) {
    const QUrl url(page, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

std::optional<QString> Subscription::offer() const {
    if (oneClick)
        return QStringLiteral("oneClick");
    if (mailto)
        return QStringLiteral("mailto");
    if (page && isUnsubscribePage(*page))
        return QStringLiteral("page");
    return std::nullopt;
}

// Differs from offer in leaving out the page: a subscription with only a valid page is offered
// "page" but has no method to confirm.
std::optional<QString> Subscription::confirmMethod() const {
    if (oneClick)
        return QStringLiteral("oneClick");
    if (mailto)
        return QStringLiteral("mailto");
    return std::nullopt;
}

Subscription::Thread readSubscriptionThread(const Value& value) {
    const Object o = value.object();
    // Filled by position in the order Thread declares; all three are QString, so a swap would
    // compile unnoticed.
    return {o.text("threadId"), o.text("subject"), o.text("at")};
}

Subscription readSubscription(const Value& value) {
    const Object o = value.object();
    Subscription s;
    s.accountId = o.text("accountId");
    s.key = o.text("key");
    s.listId = o.optText("listId");
    s.listName = o.optText("listName");
    s.sender = o.text("sender");
    s.senderAddress = o.text("senderAddress");
    s.total = o.integer("total");
    s.last30Days = o.integer("last30Days");
    s.lastAt = o.text("lastAt");
    s.threads = o.list<Subscription::Thread>("threads", readSubscriptionThread);
    s.oneClick = o.boolean("oneClick");
    s.mailto = o.boolean("mailto");
    s.page = o.optText("page");
    s.organized = o.boolean("organized");
    s.notNewsletter = o.boolean("notNewsletter");
    s.unsubscribeState = o.optText("unsubscribeState");
    s.unsubscribeMethod = o.optText("unsubscribeMethod");
    s.unsubscribeAt = o.optText("unsubscribeAt");
    s.unsubscribeDetail = o.optText("unsubscribeDetail");
    return s;
}

Decoded<std::optional<std::vector<Subscription>>> decodeSubscriptions(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) -> std::optional<std::vector<Subscription>> {
        // Null stays apart from an empty list: subscriptionsSubtitle gives an empty text for the
        // first and "0 inscrições · 0 mensagens em 30 dias" for the second.
        if (root.isNull())
            return std::nullopt;
        return root.list<Subscription>(readSubscription);
    });
}

QString volumeNote(const std::optional<Coverage>& coverage, const QDateTime& now) {
    if (!coverage || !coverage->inboxSince)
        return QStringLiteral("Ainda não há histórico suficiente para medir o volume.");
    // The ISO form is tried first, the engine's date parser only when that fails. The 2,592,000
    // seconds below are 30 days: with now at 31 March, a history from 20 March is called
    // incomplete, while one from exactly 30 days back is not.
    const auto since = parseIsoDateTime(*coverage->inboxSince);
    const QDateTime read = since ? *since : parseEngineDate(*coverage->inboxSince);
    // An unreadable date reads as the distant past, which the 30 days cover.
    if (read.isValid() && read > now.addSecs(-2'592'000))
        return QStringLiteral("O histórico neste computador começa em ") + formatSkeleton(read, "yMMMd") +
               QStringLiteral("; o volume pode estar incompleto.");
    return QStringLiteral("O histórico neste computador cobre os últimos 30 dias.");
}

QString subscriptionsSubtitle(const std::optional<std::vector<Subscription>>& items) {
    if (!items)
        return {};
    qint64 messages = 0;
    for (const auto& s : *items)
        messages += s.last30Days;
    const qsizetype lists = qsizetype(items->size());
    return QString::number(lists) + u' ' +
           (lists == 1 ? QStringLiteral("inscrição") : QStringLiteral("inscrições")) + QStringLiteral(" · ") +
           QString::number(messages) + u' ' +
           (messages == 1 ? QStringLiteral("mensagem") : QStringLiteral("mensagens")) +
           QStringLiteral(" em 30 dias");
}

} // namespace corvella::app
