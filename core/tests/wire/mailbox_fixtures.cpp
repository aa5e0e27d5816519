// The snapshot, the message view and the mailbox replies, as fixture values: each builder here is
// one example of tests/wire/, named after it.

#include "base/json/writer.h"
#include "domain/invite_json.h"
#include "examples.h"
#include "fixtures.h"
#include "wire/replies.h"
#include "wire/snapshot.h"

namespace corvella::wire::examples {

// The file's helpers, apart from those of the files compiled with it.
namespace mailbox_fixtures {
namespace {

using namespace corvella::wire::snapshot;
using domain::MailAddress;

// Takes the value by copy and moves it into the closure, so a fixture is built while the table is
// being built, but its JSON is written only when the closure is called. The captured value is
// const there, so repeated calls start from the same value. Since std::function needs a copyable
// target, T must be copyable. The named namespace around this helper lets result_fixtures.cpp have
// its own writes() even when both are compiled as one translation unit, where their unnamed
// namespaces would be the same one.
template <class T> std::function<std::string()> writes(T value) {
    return [value = std::move(value)] {
        return json::to_text(value);
    };
}

// The message fields every example repeats: everything empty, absent or false.
MailView message(std::string id, std::string account_id, std::string thread_id, std::string at) {
    // All four parameters are strings, so arguments in the wrong order still compile: the order is
    // message id, account id, thread id, time. Whatever is not set here keeps MailView's own
    // default, and message_plain() returns the result untouched, so a default changed here or in
    // MailView shows up in that example too.
    MailView m;
    m.id = std::move(id);
    m.account_id = std::move(account_id);
    m.thread_id = std::move(thread_id);
    m.at = std::move(at);
    return m;
}

// Fills more of the view than the other messages do, and mixes in characters that JSON must
// escape: quotes in the sender, newlines and a tab in the body.
MailView message_bill() {
    auto m = message("4711", "acc-imap", "18c", "2025-03-01T12:00:00Z");
    m.subject = "Fatura de março";
    m.sender = "Loja \"Boa\"";
    m.sender_address = "contas@1oja.example";
    m.to = {MailAddress{"Ana Souza", "ana@trabalho.example"}};
    m.reply_to = {MailAddress{"", "sac@1oja.example"}};
    m.body = "Olá Ana,\nsua fatura: https://1oja.example/f\n\tTotal: R$ 89,90";
    // Joined in order, the three segments give exactly the body, with the newline and tab kept at
    // the edges of the link. The middle one carries its target as second value and the plain ones
    // carry nullopt. An edit to the body has to be repeated here.
    m.segments = {{"Olá Ana,\nsua fatura: ", std::nullopt},
                  {"https://1oja.example/f", "https://1oja.example/f"},
                  {"\n\tTotal: R$ 89,90", std::nullopt}};
    m.signature = "--\nLoja Boa";
    m.layout = "designed";
    // The two booleans at the end of a row are positional and of one type, so a swap compiles.
    // These rows cover false/true and true/true; the attachment of message_own() covers
    // false/false. The second size is 1024 * 1024.
    m.attachments = {{"2", "fatura-03.pdf", "application/pdf", 52311, false, true},
                     {"1.2", "logo.png", "image/png", 1048576, true, true}};
    // The first value is the domain of sender_address, spelled with the digit 1, and the second is
    // the same name with the letter l. A change to the sender's domain must reach this line, the
    // list key, the reply address and the links.
    m.lookalike = Lookalike{"1oja.example", "loja.example", "brand"};
    m.list_key = "from:contas@1oja.example";
    // Fills the last two members and leaves the middle three absent. The alert of message_quota()
    // does the reverse, so the two together give every member a value.
    m.alert =
        Alert{"attention", "invoiceDue", std::nullopt, std::nullopt, std::nullopt, "2025-03-10", "R$ 89,90"};
    m.unread = true;
    m.sender_auth = "verified";
    m.category = "updates";
    m.bill_source = "pdf";
    m.bill_pdf_candidate = true;
    m.ai_folder = FolderHint{"folder:Contas/Casa", "Casa"};
    return m;
}

MailView message_quota() {
    auto m = message("4720", "acc-gmail", "19a", "2025-03-02T08:15:00Z");
    m.subject = "Seu armazenamento está quase cheio";
    m.sender = "Nuvem";
    m.sender_address = "avisos@nuvem.example";
    m.to = {MailAddress{"", "ana@gmail.example"}};
    m.body = "Você usou 14,3 GB de 15 GB (95%).";
    // Reads m.body, so it must follow the assignment above; placed before it, the segment would
    // hold an empty text. The same order matters in the other messages that reuse their body as a
    // single segment without a link.
    m.segments = {{m.body, std::nullopt}};
    // The amounts stay text with their decimal comma, while the percentage is a number: 14.3 / 15
    // is about 0.953, given as 95, as in the body.
    m.alert = Alert{"urgent", "usage", "14,3 GB", "15 GB", 95, std::nullopt, std::nullopt};
    m.category = "primary";
    return m;
}

MailView message_code() {
    auto m = message("4731", "acc-gmail", "19f", "2025-03-02T09:41:07Z");
    m.subject = "Seu código de acesso";
    m.sender = "Banco Azul";
    m.sender_address = "nao-responda@bancoazul.example";
    m.to = {MailAddress{"Ana", "ana@gmail.example"}};
    m.body = "Use o código 482913 para entrar. Ele vale por 10 minutos.";
    m.segments = {{m.body, std::nullopt}};
    // The code is the one quoted in the body and is held as text, so a leading zero or a letter
    // would survive.
    m.sign_in = SignIn{"482913", true};
    m.unread = true;
    m.sender_auth = "failed";
    m.category = "primary";
    return m;
}

MailView message_meeting() {
    auto m = message("4740", "acc-imap", "20b", "2025-03-03T10:00:00Z");
    m.subject = "Convite: Revisão do orçamento";
    m.sender = "Bia Lima";
    m.sender_address = "bia@cliente.example";
    m.to = {MailAddress{"Ana Souza", "ana@trabalho.example"}, MailAddress{"Caio", "caio@trabalho.example"}};
    m.body = "Vamos revisar o orçamento.";
    m.segments = {{m.body, std::nullopt}};
    m.attachments = {{"2", "invite.ics", "text/calendar", 1432, false, true}};
    m.unread = true;
    // Embeds the same invite that invite.json writes alone as "meeting", so a change to
    // invite_meeting() alters both examples.
    m.invite = invite_meeting();
    return m;
}

MailView message_deadline() {
    auto m = message("4752", "acc-imap", "21c", "2025-03-04T13:20:00Z");
    m.subject = "Documentos para o contrato";
    m.sender = "Carla";
    m.sender_address = "carla@cliente.example";
    m.to = {MailAddress{"Ana Souza", "ana@trabalho.example"}};
    m.cc = {MailAddress{"Caio", "caio@trabalho.example"}};
    m.body = "Preciso dos documentos até sexta, 07/03, às 14h.";
    m.segments = {{m.body, std::nullopt}};
    m.flagged = true;
    // Shows a deadline split into date, time and evidence: "07/03" becomes 2025-03-07, with the
    // year of the message's own date, and "14h" becomes 14:00. The third value is copied word for
    // word from the body, so the two must be edited together.
    m.deadline = Deadline{"2025-03-07", "14:00", "até sexta, 07/03, às 14h"};
    return m;
}

// Answers message_deadline(): same account and thread "21c", later time, and the sender is the
// account's own address, which goes with author_self. The quoted text and the signature stand in
// their own fields, so body and segments leave them out.
MailView message_own() {
    auto m = message("4760", "acc-imap", "21c", "2025-03-04T15:02:00Z");
    m.subject = "Re: Documentos para o contrato";
    m.sender = "Ana Souza";
    m.sender_address = "ana@trabalho.example";
    m.author_self = true;
    m.to = {MailAddress{"Carla", "carla@cliente.example"}};
    m.cc = {MailAddress{"Caio", "caio@trabalho.example"}};
    m.body = "Carla, seguem os documentos. Pode confirmar o recebimento?";
    m.segments = {{m.body, std::nullopt}};
    m.quoted = "Em 04/03, Carla escreveu:\n> Preciso dos documentos até sexta.";
    m.signature = "Ana Souza\nFinanceiro";
    m.truncated = true;
    m.attachments = {{"2", "contrato.exe", "application/octet-stream", 4096, false, false}};
    m.flagged = true;
    // A fraction such as 0.82 has no exact binary form, so the expected text depends on how the
    // JSON writer rounds it. The evidence below is the last sentence of the body, word for word.
    m.ai_awaits = 0.82;
    m.ai_awaits_evidence = "Pode confirmar o recebimento?";
    return m;
}

MailView message_plain() {
    return message("4770", "acc-gmail", "22d", "2025-03-05T07:00:00Z");
}

// Both hosts are strings and both ports numbers, so each port must stay behind its own host: 993
// for IMAP, then 587 for SMTP with STARTTLS. The Gmail account in snapshot_filled() passes nullopt
// in place of this whole server block.
AccountView account_imap() {
    return AccountView{
        "acc-imap",
        "imap",
        "Trabalho",
        "ana@trabalho.example",
        "blue",
        "connected",
        ServerView{"imap.trabalho.example", 993, "smtp.trabalho.example", 587, "starttls", "ana.souza"}};
}

OutboxView outbox_held() {
    OutboxView o;
    o.id = "op-5f2c";
    o.account_id = "acc-imap";
    o.thread_id = "21c";
    o.body = "Carla, seguem os documentos.\n\nAna";
    o.to = {"Carla <carla@cliente.example>"};
    o.cc = {"caio@trabalho.example"};
    o.subject = "Re: Documentos para o contrato";
    o.state = "queued";
    o.created_at = "2025-03-04T15:02:00Z";
    o.attachments = {{"contrato.pdf", 204800}, {"anexo sem nome", 0}};
    o.held = true;
    // Ten seconds after created_at. The two other outbox builders set neither held nor hold_until,
    // so this is the example that shows them filled.
    o.hold_until = "2025-03-04T15:02:10Z";
    return o;
}

OutboxView outbox_sent() {
    OutboxView o;
    o.id = "op-6a01";
    o.account_id = "acc-gmail";
    // A mail that starts a conversation has no thread to name, so the id is "new:" followed by the
    // item's own id. Change both together.
    o.thread_id = "new:op-6a01";
    o.body = "Oi!";
    o.to = {"bia@cliente.example"};
    o.bcc = {"arquivo@trabalho.example"};
    o.subject = "Olá";
    o.state = "sent";
    o.created_at = "2025-03-04T16:00:00Z";
    o.sent_at = "2025-03-04T16:00:03Z";
    return o;
}

// Stands between queued and sent: it has an error and the checked flag, but no sent_at, because
// the outcome of the send is not known.
OutboxView outbox_uncertain() {
    OutboxView o;
    o.id = "op-7b12";
    o.account_id = "acc-imap";
    o.thread_id = "20b";
    o.body = "Confirmado.";
    o.to = {"bia@cliente.example"};
    o.subject = "Re: Convite: Revisão do orçamento";
    o.state = "uncertain";
    o.error = "a conexão caiu durante o envio";
    o.checked = true;
    o.created_at = "2025-03-03T10:30:00Z";
    return o;
}

// Most rows point at the messages built above, such as "4711" for the bill and "4760" for the own
// reply. Those ids are plain text here, so renaming a message means changing its rows by hand.
StatusSnapshot snapshot_filled() {
    StatusSnapshot s;
    s.configured = true;
    s.phase = "refreshing";
    // Accounts, and every per-account list, in account id order.
    s.accounts = {
        AccountView{"acc-gmail", "gmail", "Pessoal", "ana@gmail.example", "green", "reconnect", std::nullopt},
        account_imap()};
    s.selected_account_id = "acc-imap";
    // A full copy of the second row of accounts, matching selected_account_id. Calling the same
    // builder for both keeps them equal.
    s.account = account_imap();
    s.messages = {message_code()};
    s.outbox = {outbox_held()};
    s.turns = {{"acc-imap", "21c", "theirs", "4760"}};
    s.subscriptions = {{"acc-imap", "list:novidades.loja.example", true, false}};
    s.archived = {{"acc-imap", "18c", "4711", "folder"}};
    // The two rows cover both shapes: a move with a target folder and the server's answer, and a
    // star with an empty target and no error text.
    s.failed_actions = {
        {"act-31", "acc-imap", "18c", "move", "Contas/Casa", "Fatura de março",
         "NO [TRYCREATE] pasta inexistente"},
        {"act-32", "acc-gmail", "19a", "star", "", "Seu armazenamento está quase cheio", std::nullopt}};
    s.muted = {{"muted", "acc-gmail", "22d"}};
    s.paid_bills = {{"acc-imap", "4711", "2025-03-05T11:00:00Z"}};
    // The second value is the uid set in invite_meeting(), which ties the answer to that invite.
    s.invite_answers = {{"acc-imap", "rev-2025-03@cliente.example", "maybe"}};
    s.snoozes = {{"acc-gmail", "19a", "4720", "2025-03-08T09:00:00Z"}};
    // The first time is that of message_own() and the second is exactly three days later, from 4
    // March 15:02 to 7 March 15:02.
    s.followups = {{"acc-imap", "4760", "21c", "2025-03-04T15:02:00Z", "2025-03-07T15:02:00Z",
                    "Re: Documentos para o contrato"}};
    // Ordered by name without regard to case, not by id: "casa" comes before "Trabalho", while a
    // bytewise sort would put the capital T first.
    s.tags = {{"tag-2", "casa"}, {"tag-1", "Trabalho"}};
    s.conversation_tags = {{"tag-1", "acc-imap", "21c"}};
    s.ai = {{"acc-imap", "4752", 0.91, 0.35, "Preciso dos documentos até sexta"},
            {"acc-gmail", "4720", 0.0, 0.6, std::nullopt}};
    s.coverage = {{"acc-gmail", 0, 0, std::nullopt, {}},
                  {"acc-imap", 1204, 388, "2024-09-01T08:00:00Z", {310, 96, 71, 20, 5}}};
    s.sync = {{"acc-imap", "live", "2025-03-05T12:00:00Z", std::nullopt},
              {"acc-gmail", "reconnect", std::nullopt, "auth_failed"}};
    s.report = Report{"proof-1", "sent", true, true, true, false, false};
    return s;
}

// Apart from one flag everything keeps its default, which shows how the absent and empty parts are
// written. The move and classification replies below embed this snapshot, so a change here reaches
// all of those examples as well.
StatusSnapshot snapshot_empty() {
    StatusSnapshot s;
    s.outlook_configured = true;
    return s;
}

} // namespace
} // namespace mailbox_fixtures

// Defined outside the unnamed namespace, as are the other two invites, so other files can call it
// too.
domain::invite::Invite invite_meeting() {
    domain::invite::Invite i;
    i.method = "REQUEST";
    i.uid = "rev-2025-03@cliente.example";
    i.sequence = 2;
    i.summary = "Revisão do orçamento";
    // In UTC, while the raw lines below hold local time: 14:00 in São Paulo, three hours behind,
    // is 17:00Z, and the end at 15:30 is 18:30Z. Move one form and the other must follow.
    i.start = "2025-03-10T17:00:00Z";
    i.end = "2025-03-10T18:30:00Z";
    i.time_zone = "America/Sao_Paulo";
    i.location = "Sala 3, Av. Paulista 1000";
    i.description = "Pauta:\n1. números de março\n2. próximos passos";
    i.conference = "https://meet.example/abc-defg-hij";
    i.organizer = domain::invite::Person{"Bia Lima", "bia@cliente.example"};
    i.attendees = {{"Ana Souza", "ana@trabalho.example", "NEEDS-ACTION"},
                   {"", "caio@trabalho.example", "ACCEPTED"}};
    i.recurring = true;
    // Four fixed places: start, end, organizer, recurrence id. The builders below put nullopt
    // where a line is absent, so that later lines keep their place.
    i.lines = {"DTSTART;TZID=America/Sao_Paulo:20250310T140000",
               "DTEND;TZID=America/Sao_Paulo:20250310T153000",
               "ORGANIZER;CN=Bia Lima:mailto:bia@cliente.example",
               "RECURRENCE-ID;TZID=America/Sao_Paulo:20250310T140000"};
    return i;
}

domain::invite::Invite invite_all_day() {
    domain::invite::Invite i;
    i.method = "PUBLISH";
    i.uid = "feriado-2025-04-21";
    i.summary = "Tiradentes";
    i.start = "2025-04-21";
    // In iCalendar the end date of an all-day event is exclusive, so 21 to 22 April covers the
    // 21st alone. Start and end are plain dates, without time or zone.
    i.end = "2025-04-22";
    i.all_day = true;
    i.lines = {"DTSTART;VALUE=DATE:20250421", "DTEND;VALUE=DATE:20250422", std::nullopt, std::nullopt};
    return i;
}

domain::invite::Invite invite_bare() {
    domain::invite::Invite i;
    i.method = "CANCEL";
    i.uid = "x1";
    // The largest unsigned 32-bit value, 2^32 - 1. Passing through a signed 32-bit integer on the
    // way to the JSON would typically turn it into -1.
    i.sequence = 4294967295u;
    i.start = "2025-05-01T12:00:00Z";
    i.organizer = domain::invite::Person{"", "agenda@cliente.example"};
    i.lines = {"DTSTART:20250501T120000Z", std::nullopt, "ORGANIZER:mailto:agenda@cliente.example",
               std::nullopt};
    return i;
}

std::vector<Example> mailbox_examples() {
    using namespace mailbox_fixtures;
    using commands::ClassificationPass;
    using commands::FolderReply;
    using commands::MoveReply;
    using commands::SearchHit;
    using commands::ServerSearchReply;
    // Invites need a closure of their own because their text comes from
    // domain::invite::json::to_text, not from the json::to_text that writes() calls.
    auto invite = [](domain::invite::Invite i) {
        return [i = std::move(i)] {
            return domain::invite::json::to_text(i);
        };
    };
    // A row gives the JSON file, the example's name in it and the function that writes the text.
    // In the "inbox" search hit the literal is split after \x02 on purpose: a hex escape takes
    // every hex digit that follows, so "\x02fatura" would be read as \x02fa and then "tura". After
    // \x03 comes a colon, which ends the escape by itself.
    return {
        {"snapshot.json", "filled", writes(snapshot_filled())},
        {"snapshot.json", "empty", writes(snapshot_empty())},
        {"message.json", "bill", writes(message_bill())},
        {"message.json", "quota", writes(message_quota())},
        {"message.json", "code", writes(message_code())},
        {"message.json", "meeting", writes(message_meeting())},
        {"message.json", "deadline", writes(message_deadline())},
        {"message.json", "own", writes(message_own())},
        {"message.json", "plain", writes(message_plain())},
        {"invite.json", "meeting", invite(invite_meeting())},
        {"invite.json", "all_day", invite(invite_all_day())},
        {"invite.json", "bare", invite(invite_bare())},
        {"outbox_item.json", "held", writes(outbox_held())},
        {"outbox_item.json", "sent", writes(outbox_sent())},
        {"outbox_item.json", "uncertain", writes(outbox_uncertain())},
        {"move_reply.json", "queued", writes(MoveReply{"act-33", snapshot_empty()})},
        {"move_reply.json", "nothing_queued", writes(MoveReply{std::nullopt, snapshot_empty()})},
        {"classification_pass.json", "done",
         writes(ClassificationPass{snapshot_empty(), 12, false, std::nullopt})},
        {"classification_pass.json", "busy",
         writes(ClassificationPass{snapshot_empty(), 0, true, std::nullopt})},
        {"classification_pass.json", "failed",
         writes(ClassificationPass{snapshot_empty(), 3, false, "ai_unreachable"})},
        {"folder_reply.json", "partial",
         writes(FolderReply{"trash", {message_plain()}, {"acc-gmail"}})},
        {"folder_reply.json", "empty", writes(FolderReply{"folder:Contas/Casa", {}, {}})},
        {"server_search_reply.json", "found", writes(ServerSearchReply{{message_deadline()}, {}})},
        {"server_search_reply.json", "failed",
         writes(ServerSearchReply{{}, {"acc-imap", "acc-gmail"}})},
        {"server_search_reply.json", "partial",
         writes(ServerSearchReply{{message_plain()}, {"imap:pessoal@example.org"}})},
        {"search_hit.json", "inbox",
         writes(SearchHit{"acc-imap", "18c", "4711", "2025-03-01T12:00:00Z", "Fatura de março",
                          "Loja \"Boa\"",
                          "sua \x02"
                          "fatura\x03: https://1oja.example/f …",
                          true})},
        {"search_hit.json", "archived",
         writes(SearchHit{"acc-gmail", "22d", "4770", "2025-03-05T07:00:00Z", "", "", "", false})},
        {"mail_rich.json", "cleaned",
         writes(domain::MailRich{"<div style=\"font-family: sans-serif\"><p>Olá Ana,</p><p><a "
                                 "href=\"https://1oja.example/f\">Ver fatura</a></p></div>",
                                 {"pixel.1oja.example", "t.mailer.example"},
                                 3})},
        {"mail_rich.json", "untouched", writes(domain::MailRich{"<p>Vamos revisar o orçamento.</p>", {}, 0})},
        {"folder_hint.json", "nested", writes(FolderHint{"folder:Contas/Casa", "Casa"})},
        {"folder_hint.json", "top", writes(FolderHint{"folder:Projetos", "Projetos"})},
    };
}

} // namespace corvella::wire::examples
