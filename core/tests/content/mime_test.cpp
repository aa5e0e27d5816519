// Reading received messages: encoded words, display names, bodies and the parts that are shown.
#include "ingest/record.h"
#include "message/encoded_words.h"
#include "message/mime.h"

#include <gtest/gtest.h>

namespace corvella::message {
namespace {

using namespace std::string_literals;

// Each row runs one header text through decode_encoded_words. Many rows turn on the order of work:
// adjacent words of one charset have their bytes joined first and are converted to UTF-8
// afterwards. In the split row the first word ends in D0 and the second starts with B8; converted
// one by one both halves would be invalid, joined they are "и". Whitespace between two adjacent
// words is dropped, while whitespace next to ordinary text stays. A word that cannot be decoded is
// copied out unchanged.
TEST(EncodedWords, DecodeEachWordAndJoinAdjacentWordsOfOneCharset) {
    const struct {
        const char* name;
        // Control characters do not survive, whether they come from a word or from raw text: =00
        // and =07 turn into U+FFFD, while a line feed (=0A) or a tab turns into a space. The last
        // row splits its literal after \x01 because a hex escape swallows every hex digit that
        // follows, and "c" is one.
        std::string value;
        std::string expected;
    } cases[] = {
        {"two padded base64 words", "=?utf-8?b?SGVsbG8=?= =?utf-8?b?V29ybGQ=?=", "HelloWorld"},
        {"a padded word then a Q word", "=?utf-8?b?SGVsbG8=?= =?UTF-8?q?_World?=", "Hello World"},
        // "Привет, мир!" cut in the middle of "и" (D0 B8): the two halves are one character.
        {"a character split across two words",
         "=?utf-8?b?0J/RgNC40LLQtdGCLCDQvNA=?= =?utf-8?b?uNGAIQ==?=", "Привет, мир!"},
        {"a file name in two words",
         "=?UTF-8?B?UmVsYXTDs3Jp?=\r\n =?UTF-8?B?byBmaW5hbC5wZGY=?=", "Relatório final.pdf"},
        {"an unpadded word", "=?utf-8?b?dmk?=", "vi"},
        {"padded pieces inside one word", "=?utf-8?b?YQ==Yg==?=", "ab"},
        {"Q with underscores and hex", "=?iso-8859-1?q?Jo=E3o_e_Z=E9?=", "João e Zé"},
        {"words of two charsets", "=?iso-8859-1?q?=E9?= =?utf-8?q?=C3=A9?=", "éé"},
        // ISO-2022-JP words each end back in ASCII (RFC 1468): joined, one word's closing escape
        // meets the next one's opening escape.
        {"two complete ISO-2022-JP words",
         "=?ISO-2022-JP?B?GyRCO0obKEI=?= =?ISO-2022-JP?B?GyRCMnEbKEI=?=", "司会"},
        {"one ISO-2022-JP word with back-to-back escapes",
         "=?ISO-2022-JP?B?GyRCO0obKEIbJEIycRsoQg==?=", "司会"},
        {"an ISO-2022-JP character split across two words",
         "=?ISO-2022-JP?B?GyRCOw==?= =?ISO-2022-JP?B?ShsoQg==?=", "司"},
        {"ISO-2022-JP then ASCII in one word", "=?iso-2022-jp?B?GyRCO0obKEJhYg==?=", "司ab"},
        {"a language after the charset", "=?utf-8*pt?q?ol=C3=A1?=", "olá"},
        {"text around words keeps its spaces", "Re: =?utf-8?q?caf=C3=A9?= agora", "Re: café agora"},
        {"a word inside a word", "x=?utf-8?q?y?=z", "xyz"},
        {"an invalid base64 word stays as written", "=?utf-8?b?!!!?= ok", "=?utf-8?b?!!!?= ok"},
        {"an unknown encoding stays as written", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
        {"an empty charset stays as written", "=??q?abc?=", "=??q?abc?="},
        {"an unclosed word stays as written", "=?utf-8?q?abc", "=?utf-8?q?abc"},
        {"an unknown charset reads as UTF-8", "=?x-nothing?q?=C3=A9?=", "é"},
        {"a control character from a word", "=?utf-8?q?a=00b=07c=0Ad?=", "a\uFFFDb\uFFFDc d"},
        {"a C1 control from a Latin-1 word", "=?iso-8859-1?q?a=85b?=", "a\uFFFDb"},
        {"raw 8-bit text that is not UTF-8", "caf\xe9", "café"},
        {"raw UTF-8 text", "café", "café"},
        {"a tab and a raw control byte",
         "a\tb\x01"
         "c",
         "a b\uFFFDc"},
    };
    for (const auto& c : cases) {
        // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the row's
        // name tells which one failed.
        EXPECT_EQ(decode_encoded_words(c.value), c.expected) << c.name;
    }
}

// The caller's headers come first and must end with a line feed, or the last one would run into
// MIME-Version. The double line feed after Content-Type is the empty line that ends the headers.
// Since a Content-Type is added here, messages that need another type are written out in full in
// the tests below.
std::string mail(const std::string& headers, const std::string& body = "Hello.\n") {
    return headers + "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\n" + body;
}

// The same decoding seen through a whole message. Unfolding removes the line break but keeps the
// whitespace that begins the next line, outer spaces are trimmed, and of two Subject fields the
// later one wins. The Cyrillic row is folded between its two words, so the fold counts as
// whitespace between adjacent words and disappears.
TEST(ReadMessage, SubjectsAreDecodedByOurOwnReader) {
    const struct {
        std::string header;
        std::string subject;
    } cases[] = {
        {"Subject: =?utf-8?b?SGVsbG8=?= =?utf-8?b?V29ybGQ=?=\n", "HelloWorld"},
        {"Subject: =?utf-8?b?0J/RgNC40LLQtdGCLCA=?=\n =?utf-8?b?0LzQuNGAIQ==?=\n", "Привет, мир!"},
        {"Subject: =?utf-8?b?dmk?=\n", "vi"},
        {"Subject: first\nSubject: second\n", "second"},
        {"Subject:    padded   \n", "padded"},
        {"Subject: long\n folded\n\tline\n", "long folded\tline"},
    };
    for (const auto& c : cases) {
        auto message = read_message(mail("From: a@x.example\n" + c.header));
        // A row that gives no message ends the whole test here, because the next check
        // dereferences the result.
        ASSERT_TRUE(message) << c.header;
        // A tab inside a subject becomes a space.
        EXPECT_EQ(message->subject, c.subject == "long folded\tline" ? "long folded line" : c.subject)
            << c.header;
    }
}

// Mailboxes come out in header order as one flat list: a second From field adds to the first, a
// group contributes its members without its own name, and an empty group contributes nothing. A
// missing display name is taken from a trailing comment when there is one and is otherwise empty.
// Unlike decoded text above, a raw control byte in a name becomes a space rather than U+FFFD, and
// bidirectional controls are removed with nothing in their place.
TEST(ReadMessage, DisplayNamesAndAddresses) {
    const struct {
        const char* name;
        std::string header;
        std::vector<Mailbox> from;
    } cases[] = {
        {"a folded display name",
         "From: John\r\n Smith <js@example.com>\r\n",
         {{"John Smith", "js@example.com"}}},
        {"a quoted name folded inside the quotes",
         "From: \"John\r\n Smith\" <js@example.com>\r\n",
         {{"John Smith", "js@example.com"}}},
        {"a raw control byte in the name",
         "From: John\x01Smith <js@example.com>\n",
         {{"John Smith", "js@example.com"}}},
        {"empty angle brackets", "From: MAILER DAEMON <>\n", {{"MAILER DAEMON", ""}}},
        {"a name in two encoded words",
         "From: =?utf-8?b?Sm/Do28g?= =?utf-8?b?U2lsdmE=?= <j@x.example>\n",
         {{"João Silva", "j@x.example"}}},
        {"an encoded word in quotes",
         "From: \"=?utf-8?q?Jo=C3=A3o?=\" <j@x.example>\n",
         {{"João", "j@x.example"}}},
        {"a name from the comment", "From: ana@x.example (Ana Lima)\n", {{"Ana Lima", "ana@x.example"}}},
        {"a bare address", "From: ana@x.example\n", {{"", "ana@x.example"}}},
        {"a local address alone", "From: MAILER-DAEMON\n", {{"", "MAILER-DAEMON"}}},
        {"a source route", "From: Ana <@relay.example:ana@x.example>\n", {{"Ana", "ana@x.example"}}},
        {"an escaped quote in a name",
         "From: \"Ana \\\"A\\\" Lima\" <a@x.example>\n",
         {{"Ana \"A\" Lima", "a@x.example"}}},
        {"two headers and a list",
         "From: a@x.example, B <b@x.example>\nFrom: c@x.example\n",
         {{"", "a@x.example"}, {"B", "b@x.example"}, {"", "c@x.example"}}},
        {"a group",
         "From: team: a@x.example, B <b@x.example>;, c@x.example\n",
         {{"", "a@x.example"}, {"B", "b@x.example"}, {"", "c@x.example"}}},
        {"an empty group", "From: undisclosed-recipients:;\n", {}},
        {"raw Latin-1 in the name", "From: Jos\xe9 <j@x.example>\n", {{"José", "j@x.example"}}},
        {"a right-to-left override in an encoded name",
         "From: =?utf-8?q?Banco_=E2=80=AEodar=C3=A7?= <b@x.example>\n",
         {{"Banco odarç", "b@x.example"}}},
        {"isolates and marks in a raw name",
         "From: \"Ana \xE2\x81\xA7Lima\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C\" <a@x.example>\n",
         {{"Ana Lima", "a@x.example"}}},
    };
    for (const auto& c : cases) {
        auto message = read_message(mail(c.header));
        ASSERT_TRUE(message) << c.name;
        EXPECT_EQ(message->from.size(), c.from.size()) << c.name;
        // The size check above does not stop the test, so the loop runs to the shorter of the two
        // lists; a missing or extra mailbox is then reported without reading past either end.
        for (std::size_t i = 0; i < std::min(c.from.size(), message->from.size()); ++i) {
            EXPECT_EQ(message->from[i].name, c.from[i].name) << c.name;
            EXPECT_EQ(message->from[i].address, c.from[i].address) << c.name;
        }
    }
}

// A From without a usable address must still give a record that carries the name, with the address
// left empty. The second half is the reverse risk: an odd byte in the name must not cost the
// address, which later decides who the sender is.
TEST(ReadMessage, TheSenderThatCanBeReadIsKept) {
    ingest::FetchedMessage fetched;
    fetched.raw = mail("From: MAILER DAEMON <>\n");
    auto record = ingest::record(fetched, "me@corvella.test");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sender_name, "MAILER DAEMON");
    EXPECT_EQ(record->sender_address, "");

    fetched.raw = mail("From: John\x01Smith <js@example.com>\n");
    record = ingest::record(fetched, "me@corvella.test");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sender_address, "js@example.com");
    EXPECT_EQ(record->sender_name, "John Smith");
}

// text_body holds indexes into parts, so the result points into the message and is valid only
// while that message lives unchanged. Null means that no part or more than one part is shown as
// text, which lets the caller report the wrong count instead of checking an arbitrary part.
const Part* only_text(const Message& message) {
    return message.text_body.size() == 1 ? &message.parts[message.text_body.front()] : nullptr;
}

// Malformed messages fall back to plain text instead of being refused. A type that is missing,
// incomplete or unreadable gives text/plain, and type names come out in lower case. When the empty
// line after the headers is missing, the first line that is neither a field nor a folded
// continuation ends the headers and is itself the first line of the body, so no text is lost.
TEST(ReadMessage, TextBodies) {
    const struct {
        const char* name;
        // The rows with a NUL byte need the s suffix: without it the string would be built from a
        // plain literal and end at the first \0, and the text after it would never reach the
        // reader.
        std::string raw;
        std::string type, subtype, body;
    } cases[] = {
        {"a type without subtype is text/plain",
         "From: a@x.example\nContent-Type: text; charset=iso-8859-1\n\nol\xe1\n", "text", "plain", "olá\n"},
        {"a type without subtype or parameters", "From: a@x.example\nContent-Type: TEXT\n\nhello\n", "text",
         "plain", "hello\n"},
        {"an unreadable type is text/plain", "From: a@x.example\nContent-Type: garbage\n\nhello\n", "text",
         "plain", "hello\n"},
        {"a NUL byte is read past", "From: a@x.example\nContent-Type: text/plain\n\nbefore\0after\n"s, "text",
         "plain", "before\uFFFDafter\n"},
        {"a NUL byte in a converted body",
         "From: a@x.example\nContent-Type: text/plain; charset=windows-1252\n\n\x93q\x94\0z\n"s, "text",
         "plain", "\u201Cq\u201D\uFFFDz\n"},
        {"a missing empty line keeps the first body line",
         "From: a@x.example\nSubject: s\nHello there\nsecond\n", "text", "plain", "Hello there\nsecond\n"},
        {"a folded field before the missing empty line", "Subject: a\n b\nHello there\n", "text", "plain",
         "Hello there\n"},
        {"only body text", "Just a line of text\nand another\n", "text", "plain",
         "Just a line of text\nand another\n"},
    };
    for (const auto& c : cases) {
        auto message = read_message(c.raw);
        ASSERT_TRUE(message) << c.name;
        const Part* part = only_text(*message);
        ASSERT_NE(part, nullptr) << c.name;
        EXPECT_EQ(part->type, c.type) << c.name;
        EXPECT_EQ(part->subtype, c.subtype) << c.name;
        EXPECT_EQ(part->body, c.body) << c.name;
    }
    // The table checks only the body of this input. Here the header side is checked too: " b"
    // belongs to the folded subject although the text after it has no empty line before it.
    auto folded = read_message("Subject: a\n b\nHello there\n");
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->subject, "a b");
}

// A charset name reads the same on every path: an encoded word in a header, an RFC 2231 file name
// and a body all look it up in ICU's aliases, which ignore case and punctuation.
TEST(ReadMessage, CharsetAliasesReadTheSameInHeadersParametersAndBodies) {
    // The "ü" is what tells the charsets apart: it is the single byte FC in the Latin-1 rows, 81
    // in ibm850, 9F on the Mac and the pair C3 BC in UTF-8. A name resolved to the wrong table
    // would therefore give a different letter or an invalid byte.
    const struct {
        const char* charset;
        std::string bytes; // "Für" in that charset
    } cases[] = {
        {"latin-1", "F\xFCr"},      {"Latin_1", "F\xFCr"},    {"LATIN1", "F\xFCr"},
        {"ISO_8859-1", "F\xFCr"},   {"iso8859-15", "F\xFCr"}, {"cp1252", "F\xFCr"},
        {"windows-1252", "F\xFCr"}, {"ibm850", "F\x81r"},     {"UTF_8", "F\xC3\xBCr"},
        {"utf8", "F\xC3\xBCr"},     {"mac", "F\x9Fr"},        {"x-mac-roman", "F\x9Fr"},
        {"iso-8859-16", "F\xFCr"}, // known to iconv only
    };
    // Each byte as "<lead>HH": "=FC" for an encoded word, "%FC" for an RFC 2231 value.
    auto escaped = [](const std::string& bytes, char lead) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out;
        // The loop variable must be unsigned: with a signed char FC would be negative, and the
        // shift would index before the start of digits. For FC the high half is 15, giving "F",
        // and the low half is 12, giving "C".
        for (unsigned char c : bytes) {
            out += lead;
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
        return out;
    };
    for (const auto& c : cases) {
        const std::string charset = c.charset;
        // Plain letters are escaped as well, so the latin-1 row becomes "=?latin-1?q?=46=FC=72?=".
        const std::string word = "=?" + charset + "?q?" + escaped(c.bytes, '=') + "?=";
        EXPECT_EQ(decode_encoded_words(word), "Für") << charset;
        // One message carries the same bytes along three paths: Q-encoded in the subject,
        // unencoded in the text part and percent-encoded in the file name. The line feed before
        // "--b" belongs to the delimiter, which is why the body is expected without a line end.
        const std::string raw = "From: a@x.example\nSubject: " + word +
                                "\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                                "Content-Type: text/plain; charset=\"" +
                                charset + "\"\n\n" + c.bytes +
                                "\n--b\nContent-Type: application/pdf\n"
                                "Content-Disposition: attachment; filename*=" +
                                charset + "''" + escaped(c.bytes, '%') + ".pdf\n\nxx\n--b--\n";
        auto message = read_message(raw);
        ASSERT_TRUE(message) << charset;
        EXPECT_EQ(message->subject, "Für") << charset;
        ASSERT_EQ(message->parts.size(), 2u) << charset;
        EXPECT_EQ(message->parts[0].body, "Für") << charset;
        EXPECT_EQ(message->parts[1].filename, "Für.pdf") << charset;
    }
    // Here just the byte outside ASCII is escaped and the letters around it stand as they are, a
    // mix that the loop above never produces.
    EXPECT_EQ(decode_encoded_words("=?latin-1?q?F=FCr?="), "Für");
}

// A header field longer than the library is given is cut, its tail dropped; the fields after it
// and the body still read. Fields of a part are read in the library's strict encoded-word mode,
// which is linear in a field of "=?" openings that never close.
TEST(ReadMessage, AFieldOfAMegabyteIsCutAndTheRestReads) {
    // Each copy is seven bytes that open a word and never close it, since "?=" occurs nowhere even
    // across the joins. The loop stops at 149,797 copies, or 1,048,579 bytes, just over a
    // megabyte.
    std::string hostile;
    while (hostile.size() < 1024 * 1024) {
        hostile += "=?a?q?x";
    }
    for (const char* eol : {"\r\n", "\n"}) {
        const std::string e = eol;
        // The long field stands before Message-ID and the multipart type, so both are found only
        // if reading resumes at the right line after the cut. The second copy sits in the name
        // parameter of a part, whose file name must still come from its disposition.
        const std::string raw =
            "From: a@x.example" + e + "Subject: " + hostile + e + " folded tail" + e +
            "Message-ID: <after@x.example>" + e + "Content-Type: multipart/mixed; boundary=b" + e + e +
            "--b" + e + "Content-Type: text/plain; charset=utf-8" + e + e + "the body" + e + "--b" + e +
            "Content-Type: application/pdf; name=\"" + hostile + "\"" + e +
            "Content-Disposition: attachment; filename=r.pdf" + e + e + "xx" + e + "--b--" + e;
        auto message = read_message(raw);
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->subject.starts_with("=?a?q?x=?a?q?x"));
        // The two bounds together show a cut and not a loss: at most 65,536 bytes are kept, yet
        // more than 61,440. The continuation line lies beyond the cut, so its "tail" must be gone.
        EXPECT_LE(message->subject.size(), 64u * 1024);
        EXPECT_GT(message->subject.size(), 60u * 1024);
        EXPECT_EQ(message->subject.find("tail"), std::string::npos);
        EXPECT_EQ(message->message_id, "after@x.example");
        ASSERT_EQ(message->parts.size(), 2u);
        EXPECT_EQ(message->parts[0].body, "the body");
        EXPECT_EQ(message->parts[1].filename, "r.pdf");
    }
}

// Nothing in the headers says "png", so the subtype has to come from the signature at the start of
// the decoded bytes. The 13 bytes include CR LF and a lone LF, and the exact comparison fails if
// line ends are normalized as they might be for text.
TEST(ReadMessage, AnImageWithoutSubtypeIsAnImageOfItsBytes) {
    const std::string png = "\x89PNG\r\n\x1a\n rest";
    const std::string raw =
        "From: a@x.example\nContent-Type: multipart/related; boundary=b\n\n"
        "--b\nContent-Type: text/html\n\n<table><tr><td><img src=\"cid:logo\"></td></tr></table>\n"
        "--b\nContent-Type: image\nContent-ID: <logo>\nContent-Transfer-Encoding: base64\n\n"
        "iVBORw0KGgogcmVzdA==\n--b--\n";
    auto message = read_message(raw);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->parts.size(), 2u);
    EXPECT_EQ(message->parts[1].type, "image");
    EXPECT_EQ(message->parts[1].subtype, "png");
    EXPECT_EQ(message->parts[1].body, png);
    EXPECT_TRUE(message->parts[1].binary);
}

// The disposition's name is preferred and the type's name is the fallback. In the RFC 2231 row
// filename*0* ends in a star, so its percent escapes are decoded as windows-1252 (E9 is "é", 80 is
// "€"), while filename*1 has none and keeps "%25" literally.
TEST(ReadMessage, FileNamesAreDecodedByOurOwnReaders) {
    const struct {
        const char* name;
        std::string headers;
        // An empty optional means that there is no name at all; a name that consists solely of
        // bidirectional controls ends up here too, not as an empty string.
        std::optional<std::string> filename;
    } cases[] = {
        {"two encoded words",
         "Content-Disposition: attachment; filename=\"=?UTF-8?B?UmVsYXTDs3Jp?= "
         "=?UTF-8?B?byBmaW5hbC5wZGY=?=\"",
         "Relatório final.pdf"},
        {"an RFC 2231 name in windows-1252",
         "Content-Disposition: attachment;\n filename*0*=windows-1252''R%E9sum%E9%20%80;\n filename*1=\" "
         "100%25.pdf\"",
         "Résumé € 100%25.pdf"},
        {"the type's name when the disposition has none",
         "Content-Type: application/pdf; name=\"=?utf-8?q?a=C3=A7=C3=A3o.pdf?=\"\nContent-Disposition: "
         "attachment",
         "ação.pdf"},
        {"a right-to-left override in an encoded name",
         "Content-Disposition: attachment; filename=\"=?utf-8?q?fatura=E2=80=AEfdp.exe?=\"", "faturafdp.exe"},
        {"embeddings in an RFC 2231 name",
         "Content-Disposition: attachment; filename*=utf-8''%E2%80%ABnota%E2%80%AC%E2%80%AD.pdf", "nota.pdf"},
        {"nothing but bidirectional controls", "Content-Disposition: attachment; filename=\"\xE2\x80\xAE\"",
         std::nullopt},
        {"no name", "Content-Disposition: attachment", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string raw =
            std::string("From: a@x.example\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                        "Content-Type: text/plain\n\nbody\n--b\n") +
            (c.headers.starts_with("Content-Type") ? "" : "Content-Type: application/pdf\n") + c.headers +
            "\n\nxx\n--b--\n";
        auto message = read_message(raw);
        ASSERT_TRUE(message) << c.name;
        ASSERT_EQ(message->parts.size(), 2u) << c.name;
        EXPECT_EQ(message->parts[1].filename, c.filename) << c.name;
    }
}

// The multipart itself is not counted, so the parts are numbered 0 to 5 as written. Part 3 has no
// disposition but does have a name, which makes it a file, and part 4 is marked as an attachment;
// the PDF is part 1. That leaves 0, 2 and 5.
TEST(ReadMessage, LaterInlineTextPartsAreShownAfterTheFirst) {
    const std::string raw =
        "From: list@x.example\nSubject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: text/plain\n\nThe message.\n"
        "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n\nxx\n"
        "--b\nContent-Type: text/plain\nContent-Disposition: inline\n\nThe list footer.\n"
        "--b\nContent-Type: text/plain; name=notes.txt\n\nA file, not text to show.\n"
        "--b\nContent-Type: text/plain\nContent-Disposition: attachment\n\nAn attached text.\n"
        "--b\nContent-Type: text/html\n\n<p>An <b>HTML</b> part.</p>\n"
        "--b--\n";
    auto message = read_message(raw);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text_body, (std::vector<std::size_t>{0, 2, 5}));

    ingest::FetchedMessage fetched;
    fetched.raw = raw;
    auto record = ingest::record(fetched, "me@corvella.test");
    ASSERT_TRUE(record);
    // The shown parts are joined with one empty line between them, after their outer line ends are
    // trimmed and the HTML part is reduced to its text.
    EXPECT_EQ(record->body, "The message.\n\nThe list footer.\n\nAn HTML part.");

    // A body that is empty alone is no longer an empty message.
    fetched.raw = "From: a@x.example\nContent-Type: multipart/mixed; boundary=b\n\n"
                  "--b\nContent-Type: text/plain\n\n\n--b\nContent-Type: text/plain\n\nThe report.\n--b--\n";
    record = ingest::record(fetched, "me@corvella.test");
    ASSERT_TRUE(record);
    // The empty first part adds neither text nor a separator, so the body does not start with
    // blank lines.
    EXPECT_EQ(record->body, "The report.");
}

// With a List-Id and a table the message gets a rich view, and the plain text part after it has to
// appear in that same HTML. Its characters must be escaped there: the angle brackets around the
// link would otherwise be read as a tag and vanish from view.
TEST(ReadMessage, LaterInlinePartsFollowADesignedBody) {
    ingest::FetchedMessage fetched;
    fetched.raw =
        "From: news@x.example\nList-Id: <l.x.example>\nContent-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: text/html\n\n<table><tr><td>Offers</td></tr></table>\n"
        "--b\nContent-Type: text/plain\n\nUnsubscribe: <https://u.example/1> & more\n--b--\n";
    auto record = ingest::record(fetched, "me@corvella.test");
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->rich);
    const std::string& html = record->rich->html;
    const auto offers = html.find("Offers");
    const auto footer = html.find("Unsubscribe: &lt;https://u.example/1&gt; &amp; more");
    // Both positions are asserted before they are compared, because npos is the largest value and
    // a missing footer would pass the order check below.
    ASSERT_NE(offers, std::string::npos) << html;
    ASSERT_NE(footer, std::string::npos) << html;
    EXPECT_LT(offers, footer);
    EXPECT_NE(html.find("<hr"), std::string::npos) << html;
}

} // namespace
} // namespace corvella::message
