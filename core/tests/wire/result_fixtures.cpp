// The result records of drafts, the outbox, identities, rules, subscriptions and tasks, as fixture
// values: each builder here is one example of tests/wire/, named after it.

#include "ai/signin_notices.h"
#include "base/json/writer.h"
#include "domain/identity.h"
#include "domain/outbox.h"
#include "domain/rule.h"
#include "domain/subscription.h"
#include "domain/task.h"
#include "examples.h"

namespace corvella::wire::examples {

// The file's helpers, apart from those of the files compiled with it.
namespace result_fixtures {
namespace {

using namespace corvella::domain;

// Holds its own copy of the value and calls json::to_text on each call, so later changes to a
// builder's local or to a shared constant cannot reach an example already in the table.
template <class T> std::function<std::string()> writes(T value) {
    return [value = std::move(value)] {
        return json::to_text(value);
    };
}

// A monthly task in mid-course: two occurrences are behind it, on 5 February and 5 March, and the
// due date is the next one, 5 April. Shifting the schedule means changing the due date, both UTC
// times, the repeat and the runs together.
task::MailTask task_routine() {
    task::MailTask t;
    t.id = "task-9";
    t.title = "Enviar relatório mensal";
    t.notes = "Anexar o PDF do mês.\nConferir os totais.";
    t.state = "open";
    t.due_date = "2025-04-05";
    t.due_time = "09:00";
    t.time_zone = "America/Sao_Paulo";
    // Derived from the due time: 09:00 in São Paulo is 12:00Z, the value of action_at, and the
    // reminder comes 15 minutes before it. reminded_at below still holds the reminder of the March
    // occurrence.
    t.remind_at = "2025-04-05T11:45:00Z";
    t.reminded_at = "2025-03-05T11:45:00Z";
    t.source = task::TaskSource{"acc-imap",
                                "21c",
                                "4752",
                                "Documentos para o contrato",
                                "Preciso dos documentos até sexta, 07/03, às 14h.",
                                "2025-03-04T13:20:00Z"};
    t.created_at = "2025-01-02T10:00:00Z";
    t.updated_at = "2025-03-05T12:00:01Z";
    // The 5 is the day of the month seen in the due date, and the empty list before it is the one
    // that the weekly repeat in task_done() fills. The last two values, an end date and a count,
    // are absent there.
    t.repeat = task::Repeat{"monthly", 1, {}, 5, "2025-12-05", 12};
    t.occurrences = 2;
    // Filled by name because it has several booleans in a row, which would be easy to swap in a
    // positional list. It must be complete before the TaskAction below takes it in.
    task::OnReply on_reply;
    on_reply.mode = task::ReplyMode::forward;
    on_reply.to = {"contabil@escritorio.example"};
    on_reply.subject = "Fwd: Relatório de {mes}";
    on_reply.body = "Para arquivo.";
    on_reply.only_with_attachment = true;
    on_reply.only_with_pdf = true;
    on_reply.include_attachments = true;
    on_reply.auto_send = false;
    // The text {mes} is kept as it stands, so the example shows the template itself. The prepared
    // mail "prep-41" in the table below has the same recipients and wording with "março" in its
    // place.
    t.action = task::TaskAction{"acc-imap",
                                {"diretoria@trabalho.example"},
                                {"caio@trabalho.example"},
                                "Relatório de {mes}",
                                "Segue o relatório de {mes}.",
                                "pt-BR",
                                on_reply};
    t.action_at = "2025-04-05T12:00:00Z";
    t.prepared_id = "prep-41";
    // Newest run first, whereas the events below run oldest first. The March run names its outbox
    // item and its prepared mail, which is also the task's prepared_id. The February run failed
    // before either existed, so those places are nullopt and the fourth holds the reason.
    t.runs = {{"2025-03-05", "op-8c30", "sent", std::nullopt, "2025-03-05T12:00:00Z", "forwarded",
               std::nullopt, "prep-41", "queued"},
              {"2025-02-05", std::nullopt, "failed", "not_connected", "2025-02-05T12:00:00Z", std::nullopt,
               std::nullopt, std::nullopt, std::nullopt}};
    t.events = {{"2025-01-02T10:00:00Z", "created", std::nullopt},
                {"2025-02-05T12:00:00Z", "late", "2025-02-05"}};
    return t;
}

task::MailTask task_done() {
    task::MailTask t;
    t.id = "task-3";
    t.title = "Pagar a fatura";
    t.state = "done";
    t.due_date = "2025-03-10";
    t.time_zone = "UTC";
    // Keeps absent and empty apart: account, message and time are nullopt, while the excerpt is an
    // empty string.
    t.source = task::TaskSource{std::nullopt, "18c", std::nullopt, "Fatura de março", "", std::nullopt};
    t.created_at = "2025-03-01T12:05:00Z";
    // emplace() returns a reference to the string it has just stored, so one literal sets both
    // fields and the two times cannot drift apart. This relies on completed_at being an optional.
    t.updated_at = t.completed_at.emplace("2025-03-05T11:00:00Z");
    t.repeat = task::Repeat{"weekly", 2, {1, 3}, std::nullopt, std::nullopt, std::nullopt};
    t.action =
        task::TaskAction{"acc-gmail", {"bia@cliente.example"}, {}, "Lembrete", "Oi Bia", "en", std::nullopt};
    t.events = {{"2025-03-05T11:00:00Z", "done", std::nullopt}};
    return t;
}

task::MailTask task_fresh() {
    task::MailTask t;
    t.id = "task-12";
    t.title = "Ligar para a Carla";
    t.state = "open";
    t.time_zone = "America/Sao_Paulo";
    // Assigns from right to left: updated_at first, then created_at from it, so a task never
    // edited has equal times. Due date, source, repeat and action stay unset, which makes this the
    // example of their absence.
    t.created_at = t.updated_at = "2025-03-06T08:00:00Z";
    return t;
}

subscription::Subscription subscription_unsubscribed() {
    subscription::Subscription s;
    s.account_id = "acc-imap";
    // Built as "list:" plus the list_id below. subscription_sender_only() has no list id, and its
    // key is "from:" plus the sender's address.
    s.key = "list:novidades.loja.example";
    s.list_id = "novidades.loja.example";
    s.list_name = "Novidades da Loja";
    s.sender = "Loja \"Boa\"";
    s.sender_address = "novidades@loja.example";
    s.total = 48;
    s.last_30_days = 6;
    s.last_at = "2025-03-04T18:00:00Z";
    // Newest first, so the time of the first row is also last_at. These are sample threads and
    // need not add up to the total of 48.
    s.threads = {{"30a", "Ofertas da semana", "2025-03-04T18:00:00Z"},
                 {"2ff", "Só hoje: frete grátis", "2025-02-27T18:00:00Z"}};
    s.one_click = true;
    s.mailto = true;
    s.page = "https://loja.example/descadastrar?u=ana";
    s.organized = true;
    // Goes with the detail below: a 302 is a redirect, which by itself neither confirms nor denies
    // the request, so the state is neither done nor failed.
    s.unsubscribe_state = "uncertain";
    s.unsubscribe_method = "oneClick";
    s.unsubscribe_at = "2025-03-05T09:00:00Z";
    s.unsubscribe_detail = "http_302";
    return s;
}

subscription::Subscription subscription_sender_only() {
    subscription::Subscription s;
    s.account_id = "acc-gmail";
    s.key = "from:avisos@nuvem.example";
    s.sender = "Nuvem";
    s.sender_address = "avisos@nuvem.example";
    s.total = 3;
    s.last_at = "2025-01-20T08:15:00Z";
    s.not_newsletter = true;
    return s;
}

// Eleven positional values, among them runs of strings and booleans that would still compile if
// swapped. The rule below gives each boolean the opposite value: true, false, true here and false,
// true, false there, so both forms of every flag are written.
rule::RuleView rule_folder() {
    return rule::RuleView{"rule-2", "Faturas", "acc-imap", "contas@",     "fatura", "vencimento",
                          true,     false,     "folder",   "Contas/Casa", true};
}

rule::RuleView rule_every_account() {
    // nullopt in the third place leaves the rule without an account, the case the builder is named
    // for. The three match texts are empty, and so is the folder, since the action is "read" and
    // not "folder".
    return rule::RuleView{"rule-5", "Newsletters lidas", std::nullopt, "", "", "", false, true, "read", "",
                          false};
}

// Shared by several rows of the table, so an edit here changes the staged file, returned send,
// prepared mail and forward examples at once. As namespace-scope objects they may be constructed
// at program start, so result_examples() must not be called from a static initialiser in another
// file.
const outbox::StagedFile staged_pdf{"stg-a1", "contrato.pdf", "application/pdf", 204800};
const outbox::StagedFile staged_unnamed{"stg-b2", "", "image/jpeg", 0};

} // namespace
} // namespace result_fixtures

// The order of the using directives matters: the first also brings in corvella::domain, through
// the directive inside that namespace, and this lets the next two name identity and outbox without
// a prefix.
std::vector<Example> result_examples() {
    using namespace result_fixtures;
    using namespace identity;
    using namespace outbox;
    // 2^64 - 1, the largest value of the type, used as the last number of the empty draft input.
    // It guards against a detour through double, which would round it up to 18446744073709551616,
    // and against a signed type, which cannot hold it.
    const std::uint64_t most = 18446744073709551615ull;
    // Rows with empty braces, such as SignInPrefs{} and ForwardFiles{}, write the defaults of the
    // type, so changing a default in the struct changes the expected text. The byte count
    // 5368709120 in the AI status is 5 * 1024^3, too large for 32 bits. The alias of the first
    // returned send is the address of the "full" mail alias, and the second has nullopt there
    // because it went out from the account's own address.
    return {
        {"task.json", "routine", writes(task_routine())},
        {"task.json", "done", writes(task_done())},
        {"task.json", "fresh", writes(task_fresh())},
        {"subscription.json", "unsubscribed", writes(subscription_unsubscribed())},
        {"subscription.json", "sender_only", writes(subscription_sender_only())},
        {"rule.json", "folder", writes(rule_folder())},
        {"rule.json", "every_account", writes(rule_every_account())},
        {"contact.json", "named", writes(ContactView{"Bia Lima", "bia@cliente.example"})},
        {"contact.json", "unnamed", writes(ContactView{"", "caio@trabalho.example"})},
        {"mail_alias.json", "full",
         writes(MailAlias{"acc-imap", "financeiro@trabalho.example", "Financeiro", "contas@trabalho.example",
                          "Equipe Financeira\nRamal 204"})},
        {"mail_alias.json", "plain",
         writes(MailAlias{"acc-gmail", "ana.souza@gmail.example", "Ana", "", ""})},
        {"reply_template.json", "thanks",
         writes(ReplyTemplate{"tpl-1", "Agradecimento", "Obrigada pelo retorno!\n\nAna"})},
        {"signature.json", "replies", writes(Signature{"acc-imap", "Ana Souza\nFinanceiro", true})},
        {"signature.json", "new_only", writes(Signature{"acc-gmail", "", false})},
        {"signin_event.json", "copied", writes(ai::signin::SignInEvent{"acc-imap", "4752", "482913", true})},
        {"signin_event.json", "not_copied",
         writes(ai::signin::SignInEvent{"acc-gmail", "18c2f0", "7Q4K2", false})},
        {"signin_prefs.json", "defaults", writes(SignInPrefs{})},
        {"signin_prefs.json", "changed", writes(SignInPrefs{true, false})},
        {"ai_status.json", "configured",
         writes(AiStatus{true, "Pelk (Lintwell), pelo Corvella", 214, 5368709120ull})},
        {"ai_status.json", "unconfigured", writes(AiStatus{false, "Pelk (Lintwell)", 0, 0})},
        {"staged_file.json", "pdf", writes(staged_pdf)},
        {"staged_file.json", "unnamed", writes(staged_unnamed)},
        {"draft_input.json", "reply",
         writes(DraftInput{"acc-imap",
                           "21c",
                           "Carla, ainda estou reunindo os documentos.",
                           "replyAll",
                           {"carla@cliente.example"},
                           {"caio@trabalho.example"},
                           {"arquivo@trabalho.example"},
                           "Re: Documentos para o contrato",
                           7})},
        {"draft_input.json", "empty",
         writes(DraftInput{"acc-gmail", "22d", "", "reply", {}, {}, {}, "", most})},
        {"draft.json", "reply",
         writes(Draft{"acc-imap",
                      "thread:21c",
                      "Carla, ainda estou reunindo os documentos.",
                      "replyAll",
                      {"carla@cliente.example"},
                      {"caio@trabalho.example"},
                      {},
                      "Re: Documentos para o contrato",
                      3,
                      "2025-03-04T14:10:00Z"})},
        {"returned_send.json", "alias",
         writes(ReturnedSend{"acc-imap",
                             "21c",
                             "replyAll",
                             {"Carla <carla@cliente.example>"},
                             {"caio@trabalho.example"},
                             {"arquivo@trabalho.example"},
                             "Re: Documentos para o contrato",
                             "Carla, seguem os documentos.\n\nAna",
                             {staged_pdf},
                             "financeiro@trabalho.example"})},
        {"returned_send.json", "own_address",
         writes(ReturnedSend{"acc-gmail",
                             "new:op-6a01",
                             "reply",
                             {"bia@cliente.example"},
                             {},
                             {},
                             "Olá",
                             "Oi!",
                             {},
                             std::nullopt})},
        {"prepared_mail.json", "with_files",
         writes(PreparedMail{"prep-41",
                             "acc-imap",
                             {"diretoria@trabalho.example"},
                             {"caio@trabalho.example"},
                             "Relatório de março",
                             "Segue o relatório de março.",
                             {staged_pdf, staged_unnamed}})},
        {"prepared_mail.json", "bare", writes(PreparedMail{"prep-42", "acc-gmail", {}, {}, "", "", {}})},
        {"remote_drafts_reply.json", "found",
         writes(
             RemoteDraftsReply{{{"acc-imap",
                                 "5001",
                                 "21c",
                                 true,
                                 "Re: Documentos para o contrato",
                                 {"carla@cliente.example"},
                                 {"caio@trabalho.example"},
                                 "Rascunho do celular",
                                 "2025-03-04T14:30:00Z"},
                                {"acc-gmail", "r-77", "31b", false, "", {}, {}, "", "2025-03-01T00:00:00Z"}},
                               {"Pessoal: sem conexão com o servidor"}})},
        {"remote_drafts_reply.json", "none", writes(RemoteDraftsReply{})},
        {"forward_files.json", "partial",
         writes(ForwardFiles{{staged_pdf}, {"instalador.exe", "video-grande.mov"}})},
        {"forward_files.json", "nothing", writes(ForwardFiles{})},
    };
}

} // namespace corvella::wire::examples
