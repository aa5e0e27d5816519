/*
 * Looks a failure code up in up to two tables and returns the sentence found first. The table with
 * Google's wording is consulted for one provider and overrides the general one; a code it lacks
 * falls through to the general table, and a code missing there ends at a fixed sentence. The
 * function keeps no state beyond the two constant tables, so the same code and provider give the
 * same text on each call.
 */
#include "model/accounts/ConnectErrors.h"

#include <map>

namespace corvella::app {

// The order of the lookups is the rule: special wording, general wording, fallback. With
// gmailPassword, "smtp_rejected" stops in the first table, "busy" misses it and is found in the
// second, and "Busy" misses both because the keys are case-sensitive.
QString connectErrorMessage(const QString& code, std::optional<Provider> provider) {
    // An empty optional compares unequal to a provider, so a caller that knows none gets the
    // general wording without a separate check. Provider::gmail doesn't enter here either: the
    // sentences inside speak of an app password, which a browser sign-in has no use for.
    if (provider == Provider::gmailPassword) {
        // Built once, on the first call that gets here, and kept for the rest of the run. Each of
        // these keys also stands in the general table, so deleting an entry here brings back the
        // general sentence, not the fallback.
        static const std::map<QString, QString> gmail = {
            {"password_rejected",
             "O Google recusou a senha de app. Confira se ela foi criada na mesma Conta "
             "Google do e-mail informado. Se precisar, crie outra e cole os 16 caracteres aqui."},
            {"wrong_account", "Este e-mail não corresponde à conta selecionada para reconexão."},
            {"imap_disabled",
             "O Google bloqueou o recebimento de e-mails nesta conta. Se for uma conta de empresa "
             "ou escola, confira a liberação com o administrador."},
            {"smtp_rejected",
             "O Gmail aceitou o acesso para receber e-mails, mas recusou o envio. Confira se a "
             "senha de app pertence ao e-mail informado e tente novamente."},
            {"imap_unreachable",
             "Não foi possível conectar ao Gmail para receber e-mails. Confira sua internet e "
             "tente novamente."},
            {"smtp_unreachable",
             "Não foi possível conectar ao Gmail para enviar e-mails. Confira sua internet e "
             "tente novamente."},
        };
        // The search result is tested before use; a miss leaves the block without returning, which
        // is what lets gmailPassword share sentences such as the one for "cancelled".
        if (auto it = gmail.find(code); it != gmail.end())
            return it->second;
    }
    // Serves the other providers and the codes without Google wording. Keys must stay unique:
    // std::map keeps the first of two equal keys and drops the later one silently, so a second
    // entry for a code would never be shown.
    static const std::map<QString, QString> general = {
        {"google_not_configured", "O login Google não foi configurado nesta versão."},
        {"microsoft_not_configured", "O login da Microsoft não foi configurado nesta versão."},
        {"callback_unavailable", "Não foi possível preparar o retorno do login. Tente novamente."},
        {"authorization_timeout", "O tempo para entrar terminou. Tente novamente."},
        {"authorization_failed", "O login não foi concluído. Tente novamente."},
        {"refresh_missing", "É necessário autorizar o acesso novamente para manter a conta conectada."},
        {"identity_failed", "Não foi possível confirmar a conta escolhida no navegador."},
        {"busy", "Aguarde a operação atual terminar."},
        {"wrong_account",
         "A conta escolhida no navegador não corresponde à conta selecionada para reconexão."},
        {"already_connected", "Esta conta já está conectada. Escolha-a na barra lateral."},
        {"browser_failed", "Não foi possível abrir o navegador padrão. Verifique a configuração do sistema e "
                           "tente novamente."},
        {"cancelled", "Login cancelado. Nenhuma nova conta foi conectada."},
        {"invalid_label", "Informe um nome de até 80 caracteres e escolha uma cor."},
        {"authorization_denied", "A autorização foi recusada. Você pode tentar novamente quando quiser."},
        {"scope_denied",
         "A permissão para acessar os e-mails não foi concedida. Entre novamente e autorize o "
         "acesso."},
        {"gmail_api_disabled",
         "O acesso ao Gmail está indisponível nesta versão. Entre em contato com o suporte "
         "do Corvella."},
        {"gmail_forbidden",
         "O Google restringiu o acesso a esta conta. Confira as permissões da conta ou fale com "
         "o administrador."},
        {"gmail_rate_limited", "O Gmail pediu uma pausa nas consultas. A sincronização será retomada "
                               "automaticamente."},
        {"password_rejected",
         "O servidor recusou o e-mail ou a senha. Confira os dois; em Gmail, iCloud, Yahoo, "
         "Fastmail e Zoho, use uma senha de app, não a senha da conta."},
        {"gmail_app_password_invalid",
         "Cole os 16 caracteres da senha de app criada no Google. Os espaços entre os "
         "grupos são aceitos."},
        {"imap_disabled",
         "O IMAP está desligado nesta conta. Ative o acesso IMAP nas configurações do seu e-mail e "
         "tente de novo."},
        {"invalid_server", "Confira os endereços dos servidores IMAP e SMTP e as portas."},
        {"invalid_address", "Informe um endereço de e-mail válido, sem nome."},
        {"smtp_rejected",
         "O IMAP aceitou o acesso, mas o servidor de envio (SMTP) recusou. Confira o usuário, a "
         "senha e o servidor SMTP."},
        {"smtp_unreachable",
         "Não foi possível falar com o servidor de envio (SMTP). Confira o endereço, a porta e "
         "a proteção (TLS ou STARTTLS)."},
        {"imap_unreachable",
         "Não foi possível falar com o servidor IMAP. Confira a internet, o endereço e a porta."},
        {"unsupported_provider", "Este provedor ainda não conecta pelo Corvella."},
        {"credential_unavailable",
         "Não foi possível acessar o Chaveiro. Verifique se ele está desbloqueado e tente "
         "novamente."},
        {"session_expired", "O acesso a esta conta expirou ou foi revogado. Entre de novo na conta."},
        {"storage_failed", "Não foi possível acessar o armazenamento local. Tente novamente."},
    };
    // Returning the stored QString is cheap, since Qt shares its data until one copy is changed.
    if (auto it = general.find(code); it != general.end())
        return it->second;
    // Reached for an empty code as well. A new engine code therefore shows this sentence, which
    // blames the connection, until it gets an entry above.
    return QStringLiteral(
        "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo.");
}

} // namespace corvella::app
