// Composition: the checks before queuing, the Message-ID, and the built message read back with GMime.
#include "content/compose/message.h"
#include "support/mail_reader.h"

#include <algorithm>
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <mutex>

namespace corvella::content::compose {
namespace {

using Lists = std::vector<std::string>;

std::vector<std::string> addresses(std::size_t n, const std::string& domain) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back("p" + std::to_string(i) + "@" + domain);
    return out;
}

TEST(Recipients, TrimSkipBlankAndReadDisplayNames) {
    // Blank entries vanish without an error, so four strings give three mailboxes. The comma in
    // "Silva, J" is inside quotes and must not split the entry in two.
    auto read =
        recipients({"  ", " Ana Souza <ana@exemplo.com.br> ", "bob@example.org", "\"Silva, J\" <j@x.org>"});
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0], (Mailbox{"Ana Souza", "ana@exemplo.com.br"}));
    EXPECT_EQ((*read)[1], (Mailbox{"", "bob@example.org"}));
    EXPECT_EQ((*read)[2], (Mailbox{"Silva, J", "j@x.org"}));
    // Each bad form goes in alone, so its own refusal is what is seen. They cover a missing part
    // on either side of the @, an unclosed bracket, a space in the local part and empty brackets.
    for (const std::string bad : {"ana", "ana@", "@x.org", "Ana <ana@x.org", "a b@x.org", "<>"})
        EXPECT_EQ(recipients({bad}).error(), "invalid_recipient") << bad;
    // Duplicates stay.
    EXPECT_EQ(recipients({"a@x.org", "a@x.org"})->size(), 2u);
}

TEST(Validate, ChecksInOrderAndAtTheirLimits) {
    // é takes two bytes in UTF-8, so this subject is 500 characters but 1000 bytes. That it
    // passes, and fails with one more letter, shows that the limit counts characters.
    const std::string subject500 = [] {
        std::string s;
        for (int i = 0; i < 500; ++i)
            s += "é";
        return s;
    }();
    struct Case {
        Lists to, cc, bcc;
        std::string subject, body, expected;
    };
    const std::string ok = "";
    // Where a case breaks several rules, the expected code tells which check runs first: "ruim"
    // comes with a bad subject and an empty body and still reports the recipient. The recipient
    // limit covers the three lists together, 40 + 30 + 30 = 100 passing and 101 not. A line break
    // in the subject is refused, since it would end the header line. The body limit is 524288
    // bytes, or 512 KiB, inclusive, and a body of whitespace counts as empty.
    const std::vector<Case> cases = {
        {{"ana@x.org"}, {}, {}, "Oi", "Olá", ok},
        {{"ruim"}, {}, {}, "Oi\n", "", "invalid_recipient"}, // the recipient check comes first
        {{" ", ""}, {" "}, {}, "Oi", "Olá", "no_recipient"},
        {addresses(40, "a.org"), addresses(30, "b.org"), addresses(30, "c.org"), "", "x", ok},
        {addresses(40, "a.org"), addresses(30, "b.org"), addresses(31, "c.org"), "", "x",
         "too_many_recipients"},
        {{"ana@x.org"}, {}, {}, subject500, "x", ok},
        {{"ana@x.org"}, {}, {}, subject500 + "a", "x", "invalid_subject"},
        {{"ana@x.org"}, {}, {}, "a\r\nb", "x", "invalid_subject"},
        {{"ana@x.org"}, {}, {}, "", " \n\t ", "empty_body"},
        {{"ana@x.org"}, {}, {}, "", std::string(524'288, 'a'), ok},
        {{"ana@x.org"}, {}, {}, "", std::string(524'289, 'a'), "body_too_large"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto result = validate(c.to, c.cc, c.bcc, c.subject, c.body);
        EXPECT_EQ(result ? std::string() : result.error(), c.expected) << "case " << i;
    }
}

TEST(MessageIds, DomainAndBrackets) {
    EXPECT_EQ(new_message_id("u1", "ana@exemplo.com.br"), "u1@exemplo.com.br");
    EXPECT_EQ(new_message_id("u1", "a@b@c.org"), "u1@c.org");
    EXPECT_EQ(new_message_id("u1", "semarroba"), "u1@localhost");
    // Outer spaces and any brackets come off first and one pair goes back on, so applying it to an
    // id that already has them changes nothing.
    EXPECT_EQ(angle_id("  <a@b>  "), "<a@b>");
    EXPECT_EQ(angle_id("a@b"), "<a@b>");
    EXPECT_EQ(angle_id("<<a@b>>"), "<a@b>");
}

TEST(Parts, SplitAndInlineImages) {
    const std::string cid = "corvella-image-0f8e7d6c-5b4a-4321-8765-0123456789ab.png";
    // The fourth field marks a part that the program made itself. up.html has the type of an
    // alternative but not the mark, so it has to end up among the files.
    std::vector<OutgoingPart> parts = {{"a.pdf", "application/pdf", "x"},
                                       {"mensagem.html", "text/html; charset=UTF-8", "<p>", true},
                                       {"invite.ics", "text/calendar; method=REPLY", "BEGIN", true},
                                       {"up.html", "TEXT/HTML", "<p>"},
                                       {cid, "image/png", "png"},
                                       {"other.png", "image/png", "png"}};
    // Both lists point into parts rather than hold copies, so parts must outlive them. The input
    // order is kept within each list.
    auto [alternatives, others] = split_parts(parts);
    ASSERT_EQ(alternatives.size(), 2u);
    EXPECT_EQ(alternatives[0]->name, "mensagem.html");
    EXPECT_EQ(alternatives[1]->name, "invite.ics");
    ASSERT_EQ(others.size(), 4u);
    // A file of the same types that the person gave is no alternative: it goes as a file.
    const std::vector<OutgoingPart> files = {{"pagina.html", "text/html; charset=UTF-8", "<p>"},
                                             {"convite.ics", "text/calendar", "BEGIN"}};
    EXPECT_TRUE(split_parts(files).first.empty());
    EXPECT_EQ(split_parts(files).second.size(), 2u);
    // An image becomes inline when its name is among the cids the body uses; other.png has the
    // same type and stays a file. The order holds here as well, which puts other.png last, at
    // index 2.
    auto [images, attachments] = used_inline_images(others, {cid});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->name, cid);
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(attachments[2]->name, "other.png");
}

TEST(GmailThreadIds, DecimalBecomesHex) {
    // 255 is 15 * 16 + 15, hence ff. Zero and text that is no number give no id, and neither does
    // 18446744073709551616, which is 2^64 and one more than 64 bits hold.
    EXPECT_EQ(gmail_thread_id("255"), "ff");
    EXPECT_EQ(gmail_thread_id("+16"), "10");
    EXPECT_EQ(gmail_thread_id("0"), std::nullopt);
    EXPECT_EQ(gmail_thread_id("new:abc"), std::nullopt);
    EXPECT_EQ(gmail_thread_id("18446744073709551616"), std::nullopt);
}

// The tree of a built message, as "type(child,child)"; and its header values.
class Parsed {
public:
    // Parses the raw bytes with GMime, so that the assertions look at what a reader would see and
    // not at how the builder put it together.
    explicit Parsed(const std::string& raw) {
        static std::once_flag once;
        // GMime has to be initialised before any other call to it. The static flag makes that
        // happen once per process, however many Parsed objects the tests create.
        std::call_once(once, [] { g_mime_init(); });
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        message_ = g_mime_parser_construct_message(parser, nullptr);
        // The parser and the stream were needed only to construct the message. Dropping these
        // references leaves message_ as the one that the destructor must give back.
        g_object_unref(parser);
        g_object_unref(stream);
    }
    ~Parsed() {
        // The message is null when parsing failed, and g_object_unref must not be given null.
        if (message_)
            g_object_unref(message_);
    }
    // The shape test asserts this before it asks for the tree, because the accessors hand message_
    // to GMime without a null check.
    bool ok() const { return message_ != nullptr; }
    // A missing header comes back from GMime as null, and a std::string cannot be built from null.
    // Tests that care whether the header exists at all use has_header.
    std::string header(const char* name) const {
        const char* value = g_mime_object_get_header(GMIME_OBJECT(message_), name);
        return value ? value : "";
    }
    bool has_header(const char* name) const {
        return g_mime_object_get_header(GMIME_OBJECT(message_), name) != nullptr;
    }
    std::string shape() const { return shape_of(g_mime_message_get_mime_part(message_)); }
    // Text of the first part of `type`, decoded.
    std::string text_of(const char* type) const { return find(g_mime_message_get_mime_part(message_), type); }

private:
    // Parameters such as charset or method are left out, so "text/calendar; method=REPLY" shows as
    // text/calendar. The content type belongs to the object and is not released here.
    static std::string type_of(GMimeObject* object) {
        GMimeContentType* type = g_mime_object_get_content_type(object);
        return std::string(g_mime_content_type_get_media_type(type)) + "/" +
               g_mime_content_type_get_media_subtype(type);
    }
    // Walks the tree depth first, so a mixed with a text and a PDF reads
    // multipart/mixed(text/plain,application/pdf). Child order is part of the string: swapping two
    // parts changes the shape. The children are borrowed from their multipart, so none is
    // unreferenced.
    static std::string shape_of(GMimeObject* object) {
        std::string out = type_of(object);
        if (GMIME_IS_MULTIPART(object)) {
            out += "(";
            const int n = g_mime_multipart_get_count(GMIME_MULTIPART(object));
            for (int i = 0; i < n; ++i)
                out += (i ? "," : "") + shape_of(g_mime_multipart_get_part(GMIME_MULTIPART(object), i));
            out += ")";
        }
        return out;
    }
    // Searches depth first and returns the first match that has text. An empty result stands for
    // "not found", so a matching part with no content is passed over and the search goes on to its
    // siblings.
    static std::string find(GMimeObject* object, const char* type) {
        if (GMIME_IS_MULTIPART(object)) {
            const int n = g_mime_multipart_get_count(GMIME_MULTIPART(object));
            for (int i = 0; i < n; ++i)
                if (auto found = find(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), type);
                    !found.empty())
                    return found;
            return "";
        }
        // GMIME_IS_PART also rules out embedded messages, which are a different GMime class and
        // have no content wrapper to read.
        if (type_of(object) != type || !GMIME_IS_PART(object))
            return "";
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
        GMimeStream* out = g_mime_stream_mem_new();
        // This undoes the base64 or quoted-printable transfer encoding but converts no charset, so
        // the caller gets the bytes in the charset they were sent in.
        g_mime_data_wrapper_write_to_stream(content, out);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        // The byte array belongs to the stream, so its content is copied before the stream is
        // released. The explicit length keeps any NUL bytes.
        std::string text(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(out);
        return text;
    }

    GMimeMessage* message_ = nullptr;
};

// A complete send that builds without changes; tests alter single fields. Each recipient list
// holds a different address, so a test can tell in the envelope and in the headers which list an
// address came from.
domain::SendOperation send_of(std::string body) {
    domain::SendOperation send;
    send.id = "0f8e7d6c-5b4a-4321-8765-0123456789ab";
    send.account_id = "a1";
    send.conversation_id = "thread:255";
    send.body = std::move(body);
    send.to = {"Ana <ana@exemplo.com.br>"};
    send.cc = {"carla@exemplo.com.br"};
    send.bcc = {"oculto@exemplo.com.br"};
    send.subject = "Relatório de março";
    send.message_id = "0f8e7d6c-5b4a-4321-8765-0123456789ab@exemplo.com.br";
    return send;
}

// Used both as the cid in a body and as the name of an image part. That equality is what ties the
// image to its place in the text.
const std::string kCid = "corvella-image-11111111-2222-4333-8444-555555555555.png";

TEST(Build, TheFourBodyShapes) {
    const OutgoingPart html{"mensagem.html", "text/html; charset=UTF-8", "<p><b>Oi</b></p>", true};
    // The length is given because the data contains a NUL: 4 letters plus the bytes 0 and 1 make
    // 6. Without it the string would stop after %PDF.
    const OutgoingPart pdf{"a.pdf", "application/pdf", std::string("%PDF\0\1", 6)};
    const OutgoingPart image{kCid, "image/png", "\x89PNG"};
    const OutgoingPart calendar{"invite.ics", "text/calendar; method=REPLY; charset=UTF-8",
                                "BEGIN:VCALENDAR\r\n", true};
    // Files the person attached, of the types of the program's own alternatives.
    const OutgoingPart page{"pagina.html", "text/html", "<p>Outra coisa</p>"};
    const OutgoingPart event{"reuniao.ics", "text/calendar", "BEGIN:VCALENDAR\r\n"};
    struct Case {
        std::string body;
        std::vector<OutgoingPart> parts;
        std::string shape;
    };
    // The containers nest in a fixed order: images join the HTML in a related, that joins the
    // plain text in an alternative, and files surround it all in a mixed. A container appears only
    // when it has something to add, so a bare text stays text/plain. In the case with four parts
    // the PDF is given first and still follows the body, while the files keep their order among
    // themselves. A type that cannot be parsed goes out as application/octet-stream.
    const std::vector<Case> cases = {
        {"Oi", {}, "text/plain"},
        {"Oi", {pdf}, "multipart/mixed(text/plain,application/pdf)"},
        {"**Oi**", {html}, "multipart/alternative(text/plain,text/html)"},
        {"**Oi** ![](cid:" + kCid + ")",
         {html, image},
         "multipart/alternative(text/plain,multipart/related(text/html,image/png))"},
        {"**Oi** ![](cid:" + kCid + ")",
         {pdf, html, image, {"b.txt", "text/plain", "texto"}},
         "multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html,image/"
         "png)),application/pdf,text/plain)"},
        {"Oi", {calendar}, "multipart/alternative(text/plain,text/calendar)"},
        {"Oi", {page}, "multipart/mixed(text/plain,text/html)"},
        {"Oi", {event}, "multipart/mixed(text/plain,text/calendar)"},
        {"**Oi**", {page, html}, "multipart/mixed(multipart/alternative(text/plain,text/html),text/html)"},
        // An image the body no longer refers to goes as an attachment; inline images never leave
        // without an alternative.
        {"Oi", {image}, "multipart/mixed(text/plain,image/png)"},
        {"Oi", {{"x.bin", "not a type", "x"}}, "multipart/mixed(text/plain,application/octet-stream)"},
    };
    for (const auto& c : cases) {
        auto built = build(send_of(c.body), "eu@exemplo.com.br", "Eu Mesmo", c.parts);
        ASSERT_TRUE(built) << built.error();
        // The shape is read back from the bytes that would be sent, so an error in writing the
        // message shows up here as well as one in choosing the containers.
        Parsed parsed(built->raw);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.shape(), c.shape) << c.body;
        // CRLF everywhere.
        for (std::size_t at = built->raw.find('\n'); at != std::string::npos;
             at = built->raw.find('\n', at + 1))
            ASSERT_EQ(built->raw[at - 1], '\r');
    }
}

TEST(Build, HeadersEnvelopeAndPlainText) {
    auto send = send_of("**Oi** tudo bem?");
    // The ids are given in mixed form, bare, bracketed and padded with spaces. All of them have to
    // leave with exactly one pair of brackets, and the references separated by one space.
    send.in_reply_to = "pai@exemplo.com.br";
    send.references = {" <avo@exemplo.com.br> ", "pai@exemplo.com.br"};
    const std::vector<OutgoingPart> parts = {
        {"mensagem.html", "text/html; charset=UTF-8", "<p>Oi</p>", true}};
    auto built = build(send, "eu@exemplo.com.br", "Eu Mesmo", parts);
    ASSERT_TRUE(built) << built.error();
    Parsed parsed(built->raw);
    EXPECT_EQ(parsed.header("In-Reply-To"), "<pai@exemplo.com.br>");
    EXPECT_EQ(parsed.header("References"), "<avo@exemplo.com.br> <pai@exemplo.com.br>");
    EXPECT_EQ(parsed.header("Message-Id"), "<0f8e7d6c-5b4a-4321-8765-0123456789ab@exemplo.com.br>");
    // The hidden recipient has to be missing from the whole raw message, not just from a Bcc
    // header, and yet be present in the envelope, or the copy would not be delivered.
    EXPECT_FALSE(parsed.has_header("Bcc"));
    EXPECT_FALSE(parsed.has_header("Reply-To"));
    EXPECT_TRUE(parsed.has_header("Date"));
    EXPECT_EQ(built->raw.find("oculto@"), std::string::npos);
    EXPECT_NE(parsed.header("From").find("eu@exemplo.com.br"), std::string::npos);
    EXPECT_NE(parsed.header("From").find("Eu Mesmo"), std::string::npos);
    // The envelope holds bare addresses without display names, in the order to, cc, bcc.
    EXPECT_EQ(built->envelope,
              (Envelope{"eu@exemplo.com.br",
                        {"ana@exemplo.com.br", "carla@exemplo.com.br", "oculto@exemplo.com.br"}}));
    // The plain alternative is the markup reduced to text.
    EXPECT_EQ(parsed.text_of("text/plain").find("**"), std::string::npos);
    // The id comes from the conversation "thread:255": the number after the prefix, written in
    // hexadecimal. The "thread:new:" conversation further down has no such number and gives none.
    EXPECT_EQ(built->thread_id, "ff");

    auto fresh = send_of("Oi");
    fresh.conversation_id = "thread:new:0f8e7d6c5b4a432187650123456789ab";
    auto plain = build(fresh, "eu@exemplo.com.br", std::nullopt, {});
    ASSERT_TRUE(plain);
    Parsed plain_parsed(plain->raw);
    EXPECT_FALSE(plain_parsed.has_header("In-Reply-To"));
    EXPECT_FALSE(plain_parsed.has_header("References"));
    EXPECT_EQ(plain->thread_id, std::nullopt);
    // The body has no line end of its own; the built part closes with one CRLF.
    EXPECT_EQ(plain_parsed.text_of("text/plain"), "Oi\r\n");
}

// The plain text goes out as the UTF-8 it is, labelled so, in a 7-bit transfer encoding, whether
// or not every character would also fit in Latin-1, and in every body shape; a second MIME reader
// decodes it back to the very text.
TEST(Build, PlainTextStaysUtf8InEveryShape) {
    const OutgoingPart pdf{"a.pdf", "application/pdf", std::string("%PDF\0\1", 6)};
    const OutgoingPart calendar{"invite.ics", "text/calendar; method=REPLY; charset=UTF-8",
                                "BEGIN:VCALENDAR\r\n", true};
    std::vector<std::string> bodies = testing::portuguese_bodies();
    // Mostly letters beyond ASCII: GMime picks base64 rather than quoted-printable for these.
    std::string dense;
    // 100 accented letters, 200 bytes in UTF-8, with nothing in ASCII between them.
    for (int i = 0; i < 20; ++i)
        dense += "çãéàõ";
    bodies.push_back(dense);
    // The text is the whole message, then a child of a mixed, then a child of an alternative, so
    // its labelling is checked in each of these places.
    const std::vector<std::vector<OutgoingPart>> shapes = {{}, {pdf}, {calendar}};
    for (const auto& body : bodies) {
        for (const auto& parts : shapes) {
            auto built = build(send_of(body), "eu@exemplo.com.br", "José", parts);
            ASSERT_TRUE(built) << built.error();
            SCOPED_TRACE(body + " with " + std::to_string(parts.size()) + " part(s)");
            // Checks the whole raw message, so the name José in the From header has to be encoded
            // too. The cast matters where char is signed: there a byte such as 0xC3 is negative
            // and would pass as less than 0x80.
            EXPECT_TRUE(
                std::ranges::all_of(built->raw, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
            Parsed parsed(built->raw);
            // The decoded content is the UTF-8 bytes themselves, not a conversion of them.
            std::string content = parsed.text_of("text/plain");
            // Takes off the one line end that building adds, so that what is left can be compared
            // with the body as it was given.
            if (content.ends_with("\r\n"))
                content.resize(content.size() - 2);
            EXPECT_EQ(content, body);
            // GMime also wrote the message, so a mistake it made both ways would cancel out. The
            // separate reader checks the charset label and the text on its own.
            const auto plain = testing::plain_text_of(testing::read_text_parts_of(built->raw));
            EXPECT_EQ(plain.charset, "utf-8");
            EXPECT_EQ(plain.text, body);
        }
    }
}

TEST(Build, SendAsIdentity) {
    const auto send = send_of("Oi");
    struct Case {
        domain::SenderIdentity identity;
        std::optional<std::string> account_name;
        std::string from_has, from_lacks, reply_to;
    };
    const std::vector<Case> cases = {
        {{"vendas@exemplo.com.br", "Vendas", ""}, "Eu", "Vendas", "Eu", ""},
        {{"vendas@exemplo.com.br", "", "resposta@exemplo.com.br"},
         "Eu Mesmo",
         "Eu Mesmo",
         "Vendas",
         "resposta@exemplo.com.br"},
        {{"vendas@exemplo.com.br", "", ""}, "   ", "vendas@exemplo.com.br", "\"", ""},
    };
    for (const auto& c : cases) {
        auto built = build_as(send, "eu@exemplo.com.br", c.account_name, {}, c.identity);
        ASSERT_TRUE(built) << built.error();
        Parsed parsed(built->raw);
        const std::string from = parsed.header("From");
        EXPECT_NE(from.find("vendas@exemplo.com.br"), std::string::npos) << from;
        EXPECT_NE(from.find(c.from_has), std::string::npos) << from;
        EXPECT_EQ(from.find(c.from_lacks), std::string::npos) << from;
        // find reports a match at position 0 for an empty reply address, so for such identities it
        // is the has_header check that decides.
        EXPECT_EQ(parsed.header("Reply-To").find(c.reply_to) != std::string::npos, true);
        EXPECT_EQ(parsed.has_header("Reply-To"), !c.reply_to.empty());
        // The identity changes what the reader sees in From, while the envelope keeps the
        // account's own address as the sender.
        EXPECT_EQ(built->envelope.reverse_path, "eu@exemplo.com.br");
    }
    auto bad =
        build_as(send, "eu@exemplo.com.br", std::nullopt, {}, domain::SenderIdentity{"v@x.org", "", "nada"});
    // The address of this identity is valid and its reply address is not. It is refused under the
    // same code as a bad recipient.
    EXPECT_EQ(bad.error(), "invalid_recipient");
}

TEST(Build, RefusesWhatCannotGoOut) {
    // The body names an image that is not among the parts. Building stops instead of sending a
    // message that shows a broken image.
    auto missing = build(send_of("Veja ![](cid:" + kCid + ")"), "eu@exemplo.com.br", std::nullopt,
                         {{"mensagem.html", "text/html", "<p>", true}});
    EXPECT_EQ(missing.error(), "attachment_missing");
    auto no_from = build(send_of("Oi"), "não é endereço", std::nullopt, {});
    // The sender's own address goes through the same check as recipients and reports the same
    // code.
    EXPECT_EQ(no_from.error(), "invalid_recipient");
    auto send = send_of("Oi");
    send.to = {};
    send.cc = {};
    send.bcc = {};
    // validate is not called here, so this shows that build itself insists on at least one
    // recipient.
    EXPECT_EQ(build(send, "eu@exemplo.com.br", std::nullopt, {}).error(), "no_recipient");
}

} // namespace
} // namespace corvella::content::compose
