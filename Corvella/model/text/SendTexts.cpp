/*
 * Turns failure codes into the Portuguese text shown to the user, mostly through constant tables
 * with a fallback for codes they do not list. Each function serves one situation, and the same
 * code can read differently in each: "attachment_missing" says that nothing was sent, asks to
 * attach the file again, or says that the received message lacks it. For that reason the tables
 * are kept apart, and a new code needs an entry in each situation where it can occur.
 */
#include "model/text/SendTexts.h"

#include "model/text/FileSize.h"

#include <QHash>

namespace corvella::app {

// Gives phrases rather than sentences, with no capital at the start and no full stop, unlike the
// other functions here. New entries should keep that form.
QString sendFailureReason(const QString& code) {
    // Built on the first call and only read afterwards. Different codes may share a text, as
    // "timeout" and "no_confirmation" do; a key listed twice would keep the later text.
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
    return reasons.value(code, QStringLiteral("motivo desconhecido"));
}

// Looks in three places in order: the table, the "attachment_" family, then the storage sentence.
// No key in the table has that prefix today; one added there would take precedence over
// `attachmentErrorMessage`.
QString sendErrorMessage(const QString& code) {
    // The limits of 100 recipients, 500 characters and 512 KB are typed into the sentences, not
    // taken from constants, so a changed limit has to be changed here by hand. "refresh_failed"
    // speaks of the network here but of expired access in `downloadErrorMessage`.
    static const QHash<QString, QString> sentences{
        {QStringLiteral("invalid_recipient"),
         QStringLiteral("Confira os endereços: um deles não é um e-mail válido.")},
        {QStringLiteral("no_recipient"), QStringLiteral("Informe ao menos um destinatário.")},
        {QStringLiteral("too_many_recipients"),
         QStringLiteral("Um e-mail vai para no máximo 100 destinatários.")},
        {QStringLiteral("invalid_subject"),
         QStringLiteral("O assunto não pode ter quebra de linha nem passar de 500 caracteres.")},
        {QStringLiteral("empty_body"), QStringLiteral("Escreva a mensagem antes de enviar.")},
        {QStringLiteral("body_too_large"), QStringLiteral("O texto passa de 512 KB.")},
        {QStringLiteral("session_expired"),
         QStringLiteral("O acesso a esta conta expirou ou foi revogado. Entre de novo na conta.")},
        {QStringLiteral("not_connected"), QStringLiteral("Conecte uma conta de e-mail para continuar.")},
        {QStringLiteral("message_moved"),
         QStringLiteral(
             "A mensagem mudou de lugar no servidor. Aguarde a próxima sincronização e tente de novo.")},
        {QStringLiteral("verify_before_send"),
         QStringLiteral(
             "Há um envio sem recebimento confirmado. Verifique o recebimento antes de enviar novamente.")},
        {QStringLiteral("verify_unavailable"),
         QStringLiteral("Não foi possível confirmar em Enviados. Confira pelo site ou app do seu e-mail "
                        "antes de enviar de novo.")},
        {QStringLiteral("credential_unavailable"),
         QStringLiteral(
             "Não foi possível acessar o Chaveiro. Verifique se ele está desbloqueado e tente novamente.")},
        {QStringLiteral("network_failed"),
         QStringLiteral(
             "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo.")},
        {QStringLiteral("refresh_failed"),
         QStringLiteral(
             "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo.")},
    };
    // A find instead of a lookup with a default, because a miss must still go on to the prefix
    // test.
    if (const auto found = sentences.constFind(code); found != sentences.constEnd())
        return *found;
    if (code.startsWith(QLatin1String("attachment_")))
        return attachmentErrorMessage(code);
    // Any other code is presented as a local storage failure, so a new code of another nature
    // needs its own entry above.
    return QStringLiteral("Não foi possível acessar o armazenamento local. Tente novamente.");
}

// Also called directly, so a code without the "attachment_" prefix can arrive; it gets the general
// sentence at the end.
QString attachmentErrorMessage(const QString& code) {
    // The figure comes from the constant, 18 * 1024 * 1024 = 18874368 bytes, so text and limit
    // change together. It is the sum of all attachments, not the size of one file.
    if (code == QLatin1String("attachment_too_large"))
        return QStringLiteral("Os anexos passam de ") + fileSizeText(attachmentLimitBytes) +
               QStringLiteral(" somados. Tire algum ou mande um link.");
    if (code == QLatin1String("attachment_blocked"))
        return QStringLiteral("Este tipo de arquivo não pode ser anexado (programas e scripts são "
                              "bloqueados pelos provedores).");
    if (code == QLatin1String("attachment_empty"))
        return QStringLiteral("O arquivo está vazio.");
    if (code == QLatin1String("attachment_missing"))
        return QStringLiteral("Um anexo sumiu do disco. Anexe de novo.");
    // Codes that `sendErrorMessage` forwards for their prefix alone end here when none of the four
    // above matches.
    return QStringLiteral("Não foi possível anexar este arquivo. Tente de novo.");
}

// Concerns files received, not files being attached: here "attachment_blocked" refuses to open the
// file but points to saving it instead.
QString downloadErrorMessage(const QString& code) {
    // The 50 MB is fixed text and has nothing to do with `attachmentLimitBytes`, which concerns
    // outgoing messages.
    static const QHash<QString, QString> sentences{
        {QStringLiteral("attachment_missing"),
         QStringLiteral(
             "Este anexo não foi encontrado na mensagem. Aguarde a próxima sincronização e tente de novo.")},
        {QStringLiteral("attachment_too_large"),
         QStringLiteral("O arquivo passa de 50 MB. Baixe-o pelo site ou app do seu e-mail.")},
        {QStringLiteral("attachment_blocked"),
         QStringLiteral("Por segurança, arquivos que executam programas não são abertos pelo Corvella. "
                        "Use \u201cSalvar em Downloads\u201d.")},
        {QStringLiteral("message_moved"),
         QStringLiteral(
             "A mensagem mudou de lugar no servidor. Aguarde a próxima sincronização e tente de novo.")},
        {QStringLiteral("file_failed"),
         QStringLiteral("Não foi possível gravar ou abrir o arquivo neste computador.")},
        {QStringLiteral("credential_unavailable"),
         QStringLiteral(
             "Não foi possível acessar o Chaveiro. Verifique se ele está desbloqueado e tente novamente.")},
        {QStringLiteral("session_expired"),
         QStringLiteral("O acesso a esta conta expirou ou foi revogado. Entre de novo na conta.")},
        {QStringLiteral("refresh_failed"),
         QStringLiteral("O acesso a esta conta expirou ou foi revogado. Entre de novo na conta.")},
        {QStringLiteral("not_connected"), QStringLiteral("Conecte uma conta de e-mail para continuar.")},
        {QStringLiteral("storage_failed"),
         QStringLiteral("Não foi possível acessar o armazenamento local. Tente novamente.")},
    };
    // The fallback blames the connection, where `sendErrorMessage` blames local storage; that is
    // why "storage_failed" has its own entry in this table. An empty code lands here as well.
    return sentences.value(
        code, QStringLiteral("Não foi possível baixar o arquivo. Verifique a internet e tente de novo."));
}

} // namespace corvella::app
