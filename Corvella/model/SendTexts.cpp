/*
 * Maps a send-failure code to the Portuguese phrase shown to the user, through one constant table.
 */
#include "model/SendTexts.h"

#include <QHash>

namespace corvella::app {

QString sendFailureReason(const QString& code) {
    // Built on the first call and shared by later ones. "timeout" and "no_confirmation"
    // deliberately read the same: both tell the user that the connection dropped during sending.
    static const QHash<QString, QString> reasons{
        {QStringLiteral("rejected"), QStringLiteral("o provedor recusou (confira os destinatários)")},
        {QStringLiteral("temporary"), QStringLiteral("o provedor pediu para tentar mais tarde")},
        {QStringLiteral("invalid"), QStringLiteral("a mensagem não pôde ser montada")},
        {QStringLiteral("auth_failed"), QStringLiteral("o provedor recusou o acesso da conta")},
        {QStringLiteral("session_expired"), QStringLiteral("entre de novo na conta")},
        {QStringLiteral("credential_unavailable"), QStringLiteral("o Chaveiro não respondeu")},
        {QStringLiteral("not_connected"), QStringLiteral("a conta não está conectada")},
        {QStringLiteral("timeout"), QStringLiteral("a conexão caiu durante o envio")},
        {QStringLiteral("no_confirmation"), QStringLiteral("a conexão caiu durante o envio")},
        {QStringLiteral("invalid_recipient"), QStringLiteral("um endereço não é válido")},
        {QStringLiteral("attachment_missing"),
         QStringLiteral("um anexo sumiu do disco antes do envio; nada saiu")},
    };
    // The lookup is exact and case-sensitive, so "Timeout" or an empty code gets the fallback
    // phrase instead of an empty text.
    return reasons.value(code, QStringLiteral("motivo desconhecido"));
}

} // namespace corvella::app
