// The drafts a routine sends once its message is answered.
#include "outbox/reply_message.h"

#include <gtest/gtest.h>

namespace corvella::outbox::reply_message {
namespace {

using domain::task::OnReply;
using domain::task::ReplyMode;

domain::SendFile file(std::string name, std::string mime) {
    return {std::move(name), std::move(mime), 1, "/tmp/x"};
}

// A forward takes its subject from the answered message, so the one set here must never show up in
// a draft.
OnReply forward_to(std::string body = "") {
    OnReply on;
    on.mode = ReplyMode::forward;
    on.to = {"contador@exemplo.com.br"};
    on.subject = "ignored";
    on.body = std::move(body);
    return on;
}

domain::MailRecord answer() {
    domain::MailRecord m;
    m.subject = "Re: Nota fiscal";
    m.sender_name = "Ana";
    m.sender_address = "ana@exemplo.com.br";
    m.sent_at = "2025-03-10T09:00:00Z";
    m.body = "Segue a nota.";
    return m;
}

TEST(ReplyMessage, PdfTest) {
    // Either sign is enough: a name ending in .pdf in any case, or the PDF type, whose case,
    // surrounding spaces and parameters do not matter. In the last case .pdf stands in the middle
    // of the name and does not count.
    EXPECT_TRUE(is_pdf(file("NOTA.PDF", "application/octet-stream")));
    EXPECT_TRUE(is_pdf(file("nota", " APPLICATION/PDF ; name=x")));
    EXPECT_FALSE(is_pdf(file("nota.pdf.txt", "text/plain")));
}

TEST(ReplyMessage, MatchesAndAttachments) {
    PendingReply with_pdf{
        {file("a.txt", "text/plain"), file("b.pdf", "application/pdf")}, "2025-03-10", "pt-BR"};
    PendingReply with_text{{file("a.txt", "text/plain")}, "2025-03-10", "pt-BR"};
    PendingReply none{{}, "2025-03-10", "pt-BR"};
    OnReply on;
    on.only_with_pdf = true;
    on.only_with_attachment = true;
    EXPECT_TRUE(matches(on, with_pdf));
    EXPECT_FALSE(matches(on, with_text)); // the PDF test alone decides
    on.only_with_pdf = false;
    EXPECT_TRUE(matches(on, with_text));
    EXPECT_FALSE(matches(on, none));
    on.only_with_attachment = false;
    // With both filters off, even an answer without files matches.
    EXPECT_TRUE(matches(on, none));

    on.only_with_pdf = true;
    on.include_attachments = true;
    // The PDF filter also narrows what is attached: of the two files only b.pdf goes along, and
    // a.txt is dropped.
    ASSERT_EQ(attachments(on, with_pdf).size(), 1u);
    EXPECT_EQ(attachments(on, with_pdf)[0].name, "b.pdf");
    on.include_attachments = false;
    EXPECT_TRUE(attachments(on, with_pdf).empty());
}

TEST(ReplyMessage, ForwardSubjects) {
    struct Case {
        std::string subject, expected;
    };
    // Only a forward prefix at the very start is recognised, FW: and Enc: included, and then
    // nothing is added. "Re: Fwd: Nota" starts with Re:, so it gets a new prefix. An empty subject
    // leaves the prefix with its trailing space.
    for (const auto& c : std::vector<Case>{{"FW: Nota", "FW: Nota"},
                                           {"Enc: Nota", "Enc: Nota"},
                                           {"Re: Fwd: Nota", "Fwd: Re: Fwd: Nota"},
                                           {"", "Fwd: "}}) {
        auto m = answer();
        m.subject = c.subject;
        auto made = draft(forward_to("x"), {{}, "2025-03-10", "pt-BR"}, m);
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(made->subject, c.expected);
    }
}

TEST(ReplyMessage, ForwardBodies) {
    auto m = answer();
    // A note of nothing but spaces counts as no note, so the body opens directly with the
    // separator line.
    auto plain = draft(forward_to("   "), {{}, "2025-03-10", "pt-BR"}, m);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->body, "---------- Mensagem encaminhada ----------\nDe: Ana <ana@exemplo.com.br>\n"
                           "Data: 2025-03-10T09:00:00Z\nAssunto: Re: Nota fiscal\n\nSegue a nota.");
    EXPECT_TRUE(plain->bcc.empty());

    // A sender name equal to the address is not printed twice; the From line below shows the
    // address alone, without angle brackets.
    m.sender_name = m.sender_address;
    m.to = {{"", "eu@exemplo.com.br"}, {"Bia", "bia@exemplo.com.br"}};
    m.cc = {{"Caio", "caio@exemplo.com.br"}};
    m.body = "";
    // With an empty body the quoted text takes its place, so the forward still carries what the
    // answer contained.
    m.quoted = "> antes";
    auto english = draft(forward_to("Veja abaixo"), {{}, "2025-03-10", "en-US"}, m);
    ASSERT_TRUE(english);
    EXPECT_EQ(english->body,
              "Veja abaixo\n\n---------- Forwarded message ----------\nFrom: ana@exemplo.com.br\n"
              "Date: 2025-03-10T09:00:00Z\nSubject: Re: Nota fiscal\n"
              "To: eu@exemplo.com.br, Bia <bia@exemplo.com.br>\nCc: Caio <caio@exemplo.com.br>\n\n> antes");
    // The locale is compared with its case: "EN-us" does not count as "en-US" and gets the
    // Portuguese header, as the empty locale does.
    for (const std::string locale : {"EN-us", "pt-BR", ""}) {
        auto other = draft(forward_to(), {{}, "2025-03-10", locale}, answer());
        ASSERT_TRUE(other);
        EXPECT_TRUE(other->body.starts_with("---------- Mensagem encaminhada")) << locale;
    }
}

TEST(ReplyMessage, Failures) {
    // A forward needs the answered message, both for its subject and for its body.
    EXPECT_EQ(draft(forward_to(), {}, std::nullopt).error(), "message_moved");
    auto cut = answer();
    // A message stored only in part is refused, so an incomplete text is never forwarded as if it
    // were whole.
    cut.truncated = true;
    EXPECT_EQ(draft(forward_to(), {}, cut).error(), "message_truncated");
    // The mode keeps its default here. Such a draft is written from its own subject and body, so a
    // missing message is no error and the empty body is the first thing refused.
    OnReply fresh;
    fresh.to = {"a@x.org"};
    fresh.subject = "Oi";
    fresh.body = "";
    EXPECT_EQ(draft(fresh, {}, std::nullopt).error(), "empty_body");
    auto nobody = forward_to();
    nobody.to = {};
    EXPECT_EQ(draft(nobody, {}, answer()).error(), "no_recipient");
    fresh.body = "Olá";
    auto made = draft(fresh, {{}, "2025-03-10", "pt-BR"}, std::nullopt);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->subject, "Oi");
    EXPECT_EQ(made->body, "Olá");
}

} // namespace
} // namespace corvella::outbox::reply_message
