/*
 * Makes mail views from hand-built records and checks what they show: body segments, attachments,
 * sign-in code, alert, deadline, marks and names. Most tests start from message(), change the
 * fields under test and pass the record to view_of or straight to MailView::make. The readers run
 * on the Portuguese text of the bodies and subjects, so the wording is part of each fixture. The
 * last two tests cover the findings that the engine keeps per account and message id between
 * views. That state outlives a single view, so those tests depend on which ids have been used and
 * in what order.
 */
#include "base/json/writer.h"
#include "readers/deadline.h"
#include "wire/findings.h"
#include "wire/snapshot.h"

#include <date/tz.h>
#include <gtest/gtest.h>

namespace corvella::wire::snapshot {
namespace {

using domain::MailAttachment;
using domain::MailRecord;
using readers::lookalike::Guard;
using readers::signin::Verdicts;
using storage::ai_facts::AiFactKind;
using storage::ai_facts::AiFactRecord;

// The six digits must stay equal to the answer that the sign-in cases put in their facts: a
// verdict for another code does not confirm this one.
constexpr const char* kCodeBody = "Seu código de verificação é 482913. Ele expira em 10 minutos.";
constexpr const char* kPaymentBody =
    "Não conseguimos processar o pagamento da sua assinatura. Atualize seu cartão.";
// The deadline is given as a weekday, so the expected date depends on the record's sent_at as well
// as on this text.
constexpr const char* kDeadlineBody = "Pode me mandar o contrato até sexta?";

// Fields not set here keep their defaults, which makes this plain personal mail with no list data,
// invitation or attachments. Tests add the one thing that should change the outcome.
MailRecord message(std::string id, std::string subject, std::string body) {
    MailRecord record;
    record.id = std::move(id);
    record.thread_id = "t1";
    record.subject = std::move(subject);
    record.sender_name = "Ana";
    record.sender_address = "ana@exemplo.org";
    // Noon UTC is still 10 March in zones from UTC-12 to just short of UTC+12. view_of passes no
    // zone, so the process's own applies, and this hour keeps the expected weekday the same on
    // nearly every machine.
    record.sent_at = "2025-03-10T12:00:00Z";
    record.body = std::move(body);
    return record;
}

// The id is that of the message judged, not of the fact. An empty answer stands for a verdict that
// the message holds no code, which differs from having no fact at all.
AiFactRecord signin_fact(std::string id, std::optional<std::string> answer, double score,
                         bool dismissed = false) {
    return AiFactRecord{std::move(id), AiFactKind::signin, std::move(answer), score, "pelk-latest", 10,
                        dismissed};
}

// This guard is given the account's own address, with its other two arguments empty. The static
// builds it on first use and keeps it alive for the references handed out.
const Guard& no_guard() {
    static const Guard guard = Guard::build("eu@exemplo.com.br", {}, {});
    return guard;
}

// The three sets hold message ids, and a message is marked when its id is in the set. The verdicts
// come second here but last in the call to make, so take care with the order when adding an
// argument.
MailView view_of(MailRecord record, const Verdicts& verdicts = {}, const std::set<std::string>& copied = {},
                 const std::set<std::string>& unread = {}, const std::set<std::string>& flagged = {}) {
    return MailView::make("a1", std::move(record), no_guard(), copied, unread, flagged, verdicts);
}

TEST(MailViewSegments, FallBackToTheWholeBody) {
    struct Case {
        std::string stored;
        std::vector<Segment> expected;
    };
    // An empty array is a valid stored value and gives no segments, although the body has text.
    // Anything else that cannot be read in full is dropped whole: in the unclosed array, the first
    // element is well formed and still the body becomes the single segment. The same holds for
    // trailing characters, a bare object and an element without text.
    const std::vector<Case> cases = {
        {"[]", {}},
        {" [] ", {}},
        {"", {{"corpo", std::nullopt}}},
        {R"([{"text":"a"})", {{"corpo", std::nullopt}}},
        {R"([{"text":"a"}] x)", {{"corpo", std::nullopt}}},
        {R"({"text":"a"})", {{"corpo", std::nullopt}}},
        {R"([{"href":"https://x"}])", {{"corpo", std::nullopt}}},
        {R"([{"text":"a"},{"text":"site","href":"https://x.org"}])",
         {{"a", std::nullopt}, {"site", "https://x.org"}}},
    };
    for (const auto& c : cases) {
        auto segments = segments_of(c.stored, "corpo");
        // This has to be an ASSERT: the loop below indexes the expected list by the position in
        // the actual one and would run past its end if there were more segments than expected.
        ASSERT_EQ(segments.size(), c.expected.size()) << c.stored;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].text, c.expected[i].text) << c.stored;
            EXPECT_EQ(segments[i].href, c.expected[i].href) << c.stored;
        }
    }
}

TEST(MailViewAttachments, PdfByTypeOrNameButNeverInline) {
    struct Case {
        MailAttachment attachment;
        bool pdf;
    };
    // The last flag of each attachment says whether it is inline, and it overrides both signs of a
    // PDF. Letter case does not matter in the name or the type. The name must end in the extension
    // with its dot, so "fatura.pdf.zip" and a file called just "pdf" do not count.
    const std::vector<Case> cases = {
        {{"2", "FATURA.PDF", "application/octet-stream", 10, "base64", false}, true},
        {{"2", "FATURA.PDF", "application/octet-stream", 10, "base64", true}, false},
        {{"2", "fatura", "Application/PDF", 10, "base64", false}, true},
        {{"2", "fatura.pdf.zip", "application/zip", 10, "base64", false}, false},
        {{"2", "pdf", "text/plain", 10, "base64", false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_pdf({c.attachment}), c.pdf) << c.attachment.name;

    // The view keeps the attachments in the order of the record. The program is the one that
    // cannot be opened; the inline image can be, even with an empty name.
    auto record = message("m1", "Arquivos", "Seguem.");
    record.attachments = {{"2", "setup.exe", "application/octet-stream", 5, "base64", false},
                          {"3", "nota.pdf", "application/pdf", 7, "base64", false},
                          {"4", "", "image/png", 1, "base64", true}};
    auto view = view_of(record);
    ASSERT_EQ(view.attachments.size(), 3u);
    EXPECT_FALSE(view.attachments[0].openable);
    EXPECT_TRUE(view.attachments[1].openable);
    EXPECT_TRUE(view.attachments[2].openable);
    EXPECT_EQ(view.attachments[1].section, "3");
    EXPECT_EQ(view.attachments[1].size, 7u);
}

TEST(MailViewSignIn, ShownOnlyWhenTheVerdictConfirmsIt) {
    struct Case {
        std::string name;
        std::optional<AiFactRecord> fact;
        bool list_id;
        bool unsubscribe_only;
        bool shown;
    };
    // The scores pin the threshold from both sides: 0.9 confirms and 0.89 does not. A List-Id
    // rules the code out even at 0.99, while an unsubscribe link alone does no harm. With no
    // verdict, the code found in the text is not enough for the view.
    const std::vector<Case> cases = {
        {"confirmed", signin_fact("m1", "482913", 0.9), false, false, true},
        {"confirmed, unsubscribe link only", signin_fact("m1", "482913", 0.95), false, true, true},
        {"confirmed, but List-Id mail", signin_fact("m1", "482913", 0.99), true, false, false},
        {"score 0.89", signin_fact("m1", "482913", 0.89), false, false, false},
        {"dismissed", signin_fact("m1", "482913", 0.99, true), false, false, false},
        {"another code", signin_fact("m1", "111111", 0.99), false, false, false},
        {"judged no code", signin_fact("m1", std::nullopt, 0.99), false, false, false},
        {"no verdict", std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        // The mail holds both a code and a failed payment, so each case shows which of the two
        // wins: the code when it is confirmed, otherwise the alert.
        auto record = message("m1", "Pagamento recusado", std::string(kCodeBody) + " " + kPaymentBody);
        if (c.list_id)
            record.list = domain::MailList{{"https://x.org/u"}, "<avisos.x.org>", std::nullopt, false};
        // No case sets both flags. If one did, this assignment would replace the list above and
        // drop its List-Id.
        if (c.unsubscribe_only)
            record.list = domain::MailList{{"https://x.org/u"}, std::nullopt, std::nullopt, false};
        Verdicts verdicts(c.fact ? std::vector<AiFactRecord>{*c.fact} : std::vector<AiFactRecord>{});
        auto view = view_of(record, verdicts, {"m1"});
        EXPECT_EQ(view.sign_in.has_value(), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(view.sign_in->code, "482913");
            // The copied mark comes from the id set given to view_of, which holds "m1" in every
            // case.
            EXPECT_TRUE(view.sign_in->copied);
            EXPECT_FALSE(view.alert) << c.name; // a shown code silences the alert
        } else {
            ASSERT_TRUE(view.alert) << c.name; // the detectors run as usual
            EXPECT_EQ(view.alert->kind, "paymentFailed");
        }
    }
}

TEST(MailViewDeadline, OnlyForPlainPersonalMailWithoutAlert) {
    struct Case {
        std::string name;
        std::string body;
        bool list = false;
        bool invite = false;
        bool own = false;
        bool deadline;
    };
    // Each case after the first changes one condition of the plain request, so a failure points at
    // the rule that broke.
    const std::vector<Case> cases = {
        {"plain request", kDeadlineBody, false, false, false, true},
        {"with an alert", std::string(kDeadlineBody) + " " + kPaymentBody, false, false, false, false},
        {"list data", kDeadlineBody, true, false, false, false},
        {"invitation", kDeadlineBody, false, true, false, false},
        {"own message", kDeadlineBody, false, false, true, false},
    };
    for (const auto& c : cases) {
        // The alert case is recognised by its name, so renaming it in the table alone would also
        // change its subject to "Contrato".
        auto record = message("m1", c.name == "with an alert" ? "Pagamento recusado" : "Contrato", c.body);
        record.author_self = c.own;
        if (c.list)
            record.list = domain::MailList{{"mailto:sair@x.org"}, std::nullopt, std::nullopt, false};
        // A default-built invitation is enough, since its mere presence rules the deadline out.
        if (c.invite)
            record.invite = domain::invite::Invite{};
        auto view = view_of(record);
        EXPECT_EQ(view.deadline.has_value(), c.deadline) << c.name;
        if (c.deadline) {
            // 10 March 2025 is a Monday, so "até sexta" means Friday of the same week, the 14th.
            EXPECT_EQ(view.deadline->date, "2025-03-14");
            EXPECT_EQ(view.deadline->excerpt, kDeadlineBody);
        }
    }
}

TEST(MailViewDeadline, MessageDayIsTakenInTheZoneGiven) {
    // 02:00 UTC on Thursday 13 March is still Wednesday evening in São Paulo.
    struct Case {
        const char* zone; // null: UTC
        const char* date;
    };
    // The text says "tomorrow", so the date is the local day plus one. In São Paulo, at UTC-3, the
    // message was sent at 23:00 on the 12th, which gives the 13th. In Tokyo, at UTC+9, it was
    // 11:00 on the 13th, which gives the 14th, the same as in UTC.
    const std::vector<Case> cases = {
        {"America/Sao_Paulo", "2025-03-13"},
        {"Asia/Tokyo", "2025-03-14"},
        {nullptr, "2025-03-14"},
    };
    // Both "ate" and "amanha" are written without their accents, as people often type them, and
    // must still be read.
    auto record = message("m1", "Contrato", "Pode enviar ate amanha?");
    record.sent_at = "2025-03-13T02:00:00Z";
    for (const auto& c : cases) {
        // locate_zone throws when the time zone database has no such name, so this test needs a
        // database on the machine that runs it.
        const date::time_zone* zone = c.zone ? date::locate_zone(c.zone) : nullptr;
        auto view = MailView::make("a1", record, no_guard(), {}, {}, {}, Verdicts{}, zone);
        ASSERT_TRUE(view.deadline) << (c.zone ? c.zone : "UTC");
        EXPECT_EQ(view.deadline->date, c.date) << (c.zone ? c.zone : "UTC");
    }
    // Without a zone the view takes the process's own, as the deadline reader does.
    auto local = view_of(record);
    // No fixed date can be expected here because the process's zone differs between machines. The
    // two views are compared with each other instead.
    auto given =
        MailView::make("a1", record, no_guard(), {}, {}, {}, Verdicts{}, readers::deadline::local_zone());
    ASSERT_TRUE(local.deadline && given.deadline);
    EXPECT_EQ(local.deadline->date, given.deadline->date);
}

TEST(MailViewMarks, OwnMessagesKeepOnlyTheirFlag) {
    const Guard guard = Guard::build("eu@exemplo.com.br", {}, {});
    for (bool own : {false, true}) {
        auto record = message("m1", "Oi", "Tudo bem?");
        // The "rn" in the domain imitates the "m" of the account's own domain. The spaces and
        // capitals are there to show that the list key is trimmed and lower-cased.
        record.sender_address = " Avisos@Exernplo.com.br ";
        record.author_self = own;
        record.list = domain::MailList{{"https://x.org/u"}, std::nullopt, std::nullopt, false};
        // The id is in both the unread and the flagged set, so an own message that is not unread
        // has had that mark taken away by the view.
        auto view = MailView::make("a1", record, guard, {}, {"m1"}, {"m1"}, Verdicts{});
        EXPECT_EQ(view.unread, !own);
        EXPECT_TRUE(view.flagged);
        EXPECT_EQ(view.lookalike.has_value(), !own);
        if (own) {
            EXPECT_FALSE(view.list_key);
        } else {
            // The list data has no List-Id here, so the key falls back to the sender's address,
            // with the prefix "from:".
            EXPECT_EQ(view.list_key, "from:avisos@exernplo.com.br");
            EXPECT_EQ(view.lookalike->reason, "own");
        }
    }
}

// A display name that shows an address or a domain is not shown as the sender: the real address
// is, and a name that names another domain than the sender's warns.
TEST(MailViewSender, ANameThatShowsAnAddressOrDomainGivesWayToTheRealAddress) {
    const Guard guard = Guard::build("eu@exemplo.com.br", {}, {});
    // Three outcomes are possible once a name shows a domain. One that belongs to a known brand or
    // to the account gives a lookalike warning. Another foreign one, such as banco-x.example,
    // gives no lookalike but sets sender_auth to "failed". The sender's own domain, or a subdomain
    // of it such as mail.x.org for x.org, gives neither, though the address still replaces the
    // name. A dot alone does not make a domain: "Dr. Silva" and "Versão 2.0" stay as they are.
    const struct {
        const char* name;
        const char* address;
        const char* shown;
        std::optional<std::string> resembles; // of the lookalike warning
        std::optional<std::string> reason;
        std::optional<std::string> sender_auth;
    } cases[] = {
        {"PayPal <service@paypal.com>", "noreply@evil.example", "noreply@evil.example", "paypal.com", "brand",
         std::nullopt},
        {"Suporte help@banco-x.example", "a@evil.example", "a@evil.example", std::nullopt, std::nullopt,
         "failed"},
        {"Equipe www.Exemplo.com.br", "x@evil.example", "x@evil.example", "exemplo.com.br", "own",
         std::nullopt},
        {"Amazon.com", "store-news@amazon.com", "store-news@amazon.com", std::nullopt, std::nullopt,
         std::nullopt},
        {"Ana (ana@mail.x.org)", "ana@x.org", "ana@x.org", std::nullopt, std::nullopt, std::nullopt},
        {"Ana Lima", "ana@x.org", "Ana Lima", std::nullopt, std::nullopt, std::nullopt},
        {"Dr. Silva", "s@x.org", "Dr. Silva", std::nullopt, std::nullopt, std::nullopt},
        {"Versão 2.0", "s@x.org", "Versão 2.0", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto record = message("m1", "Conta", "Confirme seus dados.");
        record.sender_name = c.name;
        record.sender_address = c.address;
        auto view = MailView::make("a1", record, guard, {}, {}, {}, Verdicts{});
        EXPECT_EQ(view.sender, c.shown) << c.name;
        EXPECT_EQ(view.sender_address, c.address) << c.name;
        // Wrapping the field in an optional lets one comparison cover both whether there is a
        // warning and what it says.
        EXPECT_EQ(view.lookalike ? std::optional(view.lookalike->resembles) : std::nullopt, c.resembles)
            << c.name;
        EXPECT_EQ(view.lookalike ? std::optional(view.lookalike->reason) : std::nullopt, c.reason) << c.name;
        // The warning carries the domain that the mail really came from, while resembles holds the
        // one it imitates. Every case that warns is sent from evil.example.
        if (view.lookalike) {
            EXPECT_EQ(view.lookalike->domain, "evil.example") << c.name;
        }
        EXPECT_EQ(view.sender_auth, c.sender_auth) << c.name;
    }
    // The account's own mail keeps its name.
    auto own = message("m2", "Oi", "Tudo bem?");
    own.sender_name = "eu@exemplo.com.br";
    own.sender_address = "eu@exemplo.com.br";
    own.author_self = true;
    EXPECT_EQ(MailView::make("a1", own, guard, {}, {}, {}, Verdicts{}).sender, "eu@exemplo.com.br");
}

// Hostile names, read as they show: a dot look-alike, fullwidth letters or an invisible character
// does not get a domain past the check, a name made only of what draws nothing does not leave the
// sender blank, and controls decoded from an encoded word do not break the line. What is stored
// stays as it came.
TEST(MailViewSender, HostileNamesShowTheAddressOrAWarning) {
    const Guard guard = Guard::build("eu@exemplo.com.br", {}, {});
    const struct {
        const char* label;
        // This is a std::string rather than a C string because one name contains a NUL. That case
        // passes its length of 6 explicitly; without it the name would end at "Ban".
        std::string name;
        const char* address;
        // Names that survive are cleaned one character at a time. CR and LF each become a space,
        // hence the two spaces in "Banco  Seguro", and U+0085, U+2028 and U+2029 become one each.
        // Other controls, such as ESC and NUL, turn into U+FFFD, and a zero-width space disappears
        // without leaving a gap.
        std::string shown;
        // Brand matching works on the domain after its look-alike characters are folded, so each
        // disguised form of paypal.com names the brand. The other foreign domains are no known
        // brand and show up in sender_auth instead.
        std::optional<std::string> resembles;
        std::optional<std::string> sender_auth;
    } cases[] = {
        {"one dot leader", "Banco Seguro bancoseguro\u2024com", "aviso@evil.example", "aviso@evil.example",
         std::nullopt, "failed"},
        {"ideographic full stop", "PayPal service@paypal\u3002com", "x@evil.example", "x@evil.example",
         "paypal.com", std::nullopt},
        {"halfwidth ideographic full stop", "paypal\uFF61com", "x@evil.example", "x@evil.example",
         "paypal.com", std::nullopt},
        {"small full stop", "paypal\uFE52com", "x@evil.example", "x@evil.example", "paypal.com",
         std::nullopt},
        {"fullwidth", "\uFF50\uFF41\uFF59\uFF50\uFF41\uFF4C\uFF0E\uFF43\uFF4F\uFF4D", "x@evil.example",
         "x@evil.example", "paypal.com", std::nullopt},
        {"zero-width space in the domain", "paypal\u200B.com", "x@evil.example", "x@evil.example",
         "paypal.com", std::nullopt},
        {"Hangul filler alone", "\u3164", "x@evil.example", "x@evil.example", std::nullopt, std::nullopt},
        {"Hangul fillers", "\u115F\u1160\uFFA0", "x@evil.example", "x@evil.example", std::nullopt,
         std::nullopt},
        {"tag characters alone", "\U000E0041\U000E0042", "x@evil.example", "x@evil.example", std::nullopt,
         std::nullopt},
        {"zero-width spaces alone", "\u200B\u200C\u2060", "x@evil.example", "x@evil.example", std::nullopt,
         std::nullopt},
        {"braille blanks", "\u2800\u2800", "x@evil.example", "x@evil.example", std::nullopt, std::nullopt},
        {"CR LF", "Banco\r\nBcc: x@y", "x@evil.example", "x@evil.example", std::nullopt, "failed"},
        {"CR LF without an address", "Banco\r\nSeguro", "x@evil.example", "Banco  Seguro", std::nullopt,
         std::nullopt},
        {"ANSI colour", "\x1b[31mBanco\x1b[0m", "x@evil.example", "\uFFFD[31mBanco\uFFFD[0m", std::nullopt,
         std::nullopt},
        {"NUL", std::string("Ban\0co", 6), "x@evil.example", "Ban\uFFFDco", std::nullopt, std::nullopt},
        {"next line", "Banco\u0085Seguro", "x@evil.example", "Banco Seguro", std::nullopt, std::nullopt},
        {"line separator", "Banco\u2028Seguro", "x@evil.example", "Banco Seguro", std::nullopt, std::nullopt},
        {"paragraph separator", "Banco\u2029Seguro", "x@evil.example", "Banco Seguro", std::nullopt,
         std::nullopt},
        {"zero-width space in a name", "Ana\u200BLima", "ana@x.org", "AnaLima", std::nullopt, std::nullopt},
        {"the sender's own domain in dots that look alike", "x\u3002org", "ana@x.org", "ana@x.org",
         std::nullopt, std::nullopt},
        {"Portuguese name", "Conceição Ávila", "c@x.org", "Conceição Ávila", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto record = message("m1", "Conta", "Confirme seus dados.");
        record.sender_name = c.name;
        record.sender_address = c.address;
        // The copy is taken before the view is made, so the last check of the loop can tell
        // whether making it altered the record.
        const auto stored = record;
        auto view = MailView::make("a1", record, guard, {}, {}, {}, Verdicts{});
        EXPECT_EQ(view.sender, c.shown) << c.label;
        EXPECT_EQ(view.sender_address, c.address) << c.label;
        EXPECT_EQ(view.lookalike ? std::optional(view.lookalike->resembles) : std::nullopt, c.resembles)
            << c.label;
        EXPECT_EQ(view.sender_auth, c.sender_auth) << c.label;
        EXPECT_EQ(record.sender_name, stored.sender_name) << c.label;
    }
}

// Recipients too: a name that shows an address or a domain, or nothing at all, gives way to the
// address, whole; other names are shown on one line.
TEST(MailViewSender, RecipientNamesThatFakeAnAddressGiveWayToIt) {
    auto record = message("m1", "Oi", "Tudo bem?");
    record.to = {{"alice@example.org", "attacker@evil.example"},
                 {"Eu", "eu@exemplo.com.br"},
                 {"Banco bancoseguro\u2024com", "b@evil.example"},
                 {"\u3164", "c@evil.example"},
                 {"", "d@x.org"},
                 {"Bia\r\nCosta", "bia@x.org"}};
    record.cc = {{"\uFF42\uFF4F\uFF42\uFF20\uFF58\uFF0E\uFF4F\uFF52\uFF47", "f@evil.example"},
                 {"Caio", "caio@x.org"}};
    record.reply_to = {{"suporte@paypal\u3002com", "g@evil.example"}};
    const auto view = view_of(record);
    // Where a name gives way, the address stands in both fields. A name that was empty in the
    // record stays empty, unlike the one made of a Hangul filler, which is replaced.
    const std::vector<domain::MailAddress> to = {{"attacker@evil.example", "attacker@evil.example"},
                                                 {"Eu", "eu@exemplo.com.br"},
                                                 {"b@evil.example", "b@evil.example"},
                                                 {"c@evil.example", "c@evil.example"},
                                                 {"", "d@x.org"},
                                                 {"Bia  Costa", "bia@x.org"}};
    const std::vector<domain::MailAddress> cc = {{"f@evil.example", "f@evil.example"},
                                                 {"Caio", "caio@x.org"}};
    const std::vector<domain::MailAddress> reply_to = {{"g@evil.example", "g@evil.example"}};
    EXPECT_EQ(view.to, to);
    EXPECT_EQ(view.cc, cc);
    EXPECT_EQ(view.reply_to, reply_to);
}

TEST(MailViewMarks, ListIdKeysAndCopiedFields) {
    auto record = message("m1", "Boletim", "Novidades");
    // This list has an id but no unsubscribe link, and the id is preferred to the sender's address
    // as the key.
    record.list = domain::MailList{{}, "<news.x.org>", "News", false};
    record.quoted = "> antes";
    record.category = "promotions";
    record.truncated = true;
    record.to = {{"Eu", "eu@exemplo.com.br"}};
    auto view = view_of(record);
    EXPECT_EQ(view.list_key, "list:<news.x.org>");
    EXPECT_EQ(view.id, "m1");
    EXPECT_EQ(view.account_id, "a1");
    EXPECT_EQ(view.thread_id, "t1");
    EXPECT_EQ(view.sender, "Ana");
    EXPECT_EQ(view.at, "2025-03-10T12:00:00Z");
    EXPECT_EQ(view.quoted, "> antes");
    EXPECT_EQ(view.category, "promotions");
    EXPECT_TRUE(view.truncated);
    EXPECT_EQ(view.to, record.to);
    EXPECT_FALSE(view.bill_source);
    EXPECT_FALSE(view.ai_awaits);
    EXPECT_FALSE(view.ai_folder);
}

TEST(MailViewPredicates, FollowTheViewsRulesWithoutVerdicts) {
    // sign_in_of looks at the record alone, with no verdict, so it finds a code that the view
    // would not yet show. Own mail and mail with a List-Id are ruled out here already.
    auto code_mail = message("m1", "Seu código de acesso", kCodeBody);
    EXPECT_EQ(sign_in_of(code_mail)->code, "482913");
    auto own = code_mail;
    own.author_self = true;
    EXPECT_FALSE(sign_in_of(own));
    auto listed = code_mail;
    listed.list = domain::MailList{{}, "<x.org>", std::nullopt, false};
    EXPECT_FALSE(sign_in_of(listed));
    // Clearing the id leaves the list data itself in place, which shows that it is the List-Id
    // that blocks the code and not the presence of a list.
    listed.list->id.reset();
    EXPECT_TRUE(sign_in_of(listed));

    auto payment = message("m2", "Pagamento recusado", kPaymentBody);
    EXPECT_EQ(service_alert(payment, false)->kind, readers::alert::AlertKind::paymentFailed);
    // With the second argument true there is no alert, whatever the text says; bill_candidate
    // below treats its own second argument the same way.
    EXPECT_FALSE(service_alert(payment, true));
    payment.author_self = true;
    EXPECT_FALSE(service_alert(payment, false));

    EXPECT_FALSE(service_alert(message("m4", "Oi", "Tudo bem?"), false));
    auto bill = message("m3", "Sua fatura chegou", "Segue a fatura de março.");
    bill.attachments = {{"2", "fatura.pdf", "application/pdf", 100, "base64", false}};
    EXPECT_EQ(service_alert(bill, false)->kind, readers::alert::AlertKind::invoiceDue);
    EXPECT_TRUE(bill_candidate(bill, false));
    EXPECT_FALSE(bill_candidate(bill, true));

    auto view = view_of(bill);
    EXPECT_TRUE(view.bill_pdf_candidate);
    // Only the inline flag changes, so the candidate is lost because of the attachment and not the
    // wording.
    bill.attachments[0].is_inline = true;
    EXPECT_FALSE(view_of(bill).bill_pdf_candidate);
}

// One message through changes of what the readers look at, step by step.
struct ReadingStep {
    std::string name;
    MailRecord record;
    bool code_confirmed = false;
};

std::vector<ReadingStep> reading_steps() {
    // The record is taken by value, so each step changes its own copy and the shared base records
    // stay as they are for later steps.
    auto with = [](MailRecord record, auto change) {
        change(record);
        return record;
    };
    // The ids are left blank because each test gives the same step several ids of its own.
    const MailRecord payment = message("", "Pagamento recusado", kPaymentBody);
    const MailRecord request = message("", "Contrato", kDeadlineBody);
    const MailRecord code = message("", "Pagamento recusado", std::string(kCodeBody) + " " + kPaymentBody);
    // The order matters, since a message id used for all steps carries findings over from the step
    // before. The repeated payment is the case where nothing changed. A week later the words are
    // the same but "sexta" moves from 14 to 21 March, so the sending time must count as a change.
    // The two code steps hold the same record and differ in the verdict alone. The last step
    // returns to the first record after others have been read.
    return {
        {"payment", payment},
        {"payment again", payment},
        {"request", request},
        {"request a week later", with(request, [](MailRecord& r) { r.sent_at = "2025-03-17T12:00:00Z"; })},
        {"request, new subject", with(request, [](MailRecord& r) { r.subject = "Pagamento recusado"; })},
        {"confirmed code", code, true},
        {"the same code, verdict gone", code},
        {"own message", with(payment, [](MailRecord& r) { r.author_self = true; })},
        {"list mail",
         with(request,
              [](MailRecord& r) {
                  r.list = domain::MailList{{"mailto:sair@x.org"}, std::nullopt, std::nullopt, false};
              })},
        {"invitation", with(request, [](MailRecord& r) { r.invite = domain::invite::Invite{}; })},
        {"bill PDF", with(message("", "Sua fatura chegou", "Segue a fatura do mês em anexo."),
                          [](MailRecord& r) {
                              r.attachments = {MailAttachment{"2", "fatura.pdf", "application/pdf", 1000,
                                                              "base64", false}};
                          })},
        {"bill PDF made inline", with(message("", "Sua fatura chegou", "Segue a fatura do mês em anexo."),
                                      [](MailRecord& r) {
                                          r.attachments = {MailAttachment{"2", "fatura.pdf", "application/pdf",
                                                                          1000, "base64", true}};
                                      })},
        {"payment once more", payment},
    };
}

// Each id needs its own fact, because one verdict covers one message. The score of 0.95 is above
// the 0.9 that confirms a code, and a step without a confirmed code gets an empty set.
Verdicts verdicts_for(const ReadingStep& step, std::vector<std::string> ids) {
    std::vector<AiFactRecord> facts;
    if (step.code_confirmed)
        for (auto& id : ids)
            facts.push_back(signin_fact(std::move(id), "482913", 0.95));
    return Verdicts(facts);
}

TEST(MailViewFindings, AMessageMadeAgainReadsLikeAFirstReading) {
    // Each step made under one message id (whose findings the engine may have kept) and under an
    // id never made before: the two views must be the same, byte for byte once the id is the same.
    int fresh = 0;
    for (const auto& step : reading_steps()) {
        const std::string again_id = "m-again";
        // The counter gives every step an id of its own, so nothing kept from an earlier step can
        // reach this view.
        const std::string fresh_id = "m-fresh-" + std::to_string(fresh++);
        const Verdicts verdicts = verdicts_for(step, {again_id, fresh_id});
        MailRecord again = step.record;
        again.id = again_id;
        MailRecord first = step.record;
        first.id = fresh_id;
        auto view_again = view_of(again, verdicts);
        auto view_first = view_of(first, verdicts);
        // The id is the one field meant to differ, so it is made equal before the texts are
        // compared.
        view_first.id = again_id;
        EXPECT_EQ(json::to_text(view_again), json::to_text(view_first)) << step.name;
    }
}

TEST(MailViewFindings, FindingsReadAheadGiveTheViewAFirstReadingGives) {
    // Each step read ahead under one id, as a pass does before storing it, then made: the view
    // reads nothing again and is the view of the same message under an id never read before. The
    // findings kept for the id last time are then stale, and what was read ahead replaces them.
    int fresh = 0;
    for (const auto& step : reading_steps()) {
        SCOPED_TRACE(step.name);
        const std::string ahead_id = "m-ahead";
        // The prefix differs from the one in the test before, whose ids may already have findings
        // kept when both run in one process.
        const std::string fresh_id = "m-ahead-fresh-" + std::to_string(fresh++);
        const Verdicts verdicts = verdicts_for(step, {ahead_id, fresh_id});
        MailRecord ahead = step.record;
        ahead.id = ahead_id;
        MailRecord first = step.record;
        first.id = fresh_id;
        // The account must be the one that view_of uses, since findings read for another account
        // do not serve this view.
        read_ahead("a1", {ahead});
        const auto read_before = findings_read();
        auto view_ahead = view_of(ahead, verdicts);
        // This check has to come before the second view is made: that one has a new id, is read
        // for the first time and raises the count.
        EXPECT_EQ(findings_read(), read_before);
        auto view_first = view_of(first, verdicts);
        view_first.id = ahead_id;
        EXPECT_EQ(json::to_text(view_ahead), json::to_text(view_first));
    }
    // Read ahead for another account, the message is still read when this account's view is made.
    MailRecord other = message("m-other-account", "Pagamento recusado", kPaymentBody);
    read_ahead("a2", {other});
    const auto read_before = findings_read();
    (void)view_of(other);
    // Exactly one more reading shows that findings are kept by account and message id together, so
    // equal ids in two accounts do not share them.
    EXPECT_EQ(findings_read(), read_before + 1);
}

} // namespace
} // namespace corvella::wire::snapshot
