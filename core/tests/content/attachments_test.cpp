/*
 * Checks how a tree of BodyPart nodes becomes a list of savable attachments, and how their names,
 * section paths and bodies are read. The trees are built by hand with single and multipart, so no
 * mail is parsed here. The functions form a chain: list names each attachment by its section and
 * lower-cased encoding, section_path turns such a section into numbers, and decode or BodyDecoder
 * undoes that encoding. The tests share no state and can run in any order.
 */
#include "message/attachments.h"

#include <gtest/gtest.h>

namespace corvella::message::attachments {
namespace {

// The defaults describe a bare 7-bit part of 100 bytes, so a test spells out just what it is
// about. Upper-case values are kept as given, which lets the tests see list lower-case them.
BodyPart single(std::string type, std::string subtype, BodyPart::Parameters parameters = {},
                std::optional<BodyPart::Disposition> disposition = std::nullopt,
                std::string encoding = "7BIT", std::uint64_t size = 100) {
    BodyPart part;
    part.kind = BodyPart::Kind::single;
    part.type = std::move(type);
    part.subtype = std::move(subtype);
    part.parameters = std::move(parameters);
    part.disposition = std::move(disposition);
    part.encoding = std::move(encoding);
    part.size = size;
    return part;
}

// Encoding, size and disposition stay at BodyPart's defaults, since the tests look at containers
// for their subtype and children alone.
BodyPart multipart(std::string subtype, std::vector<BodyPart> children) {
    BodyPart part;
    part.kind = BodyPart::Kind::multipart;
    part.type = "multipart";
    part.subtype = std::move(subtype);
    part.children = std::move(children);
    return part;
}

TEST(List, SinglePartAttachmentIsSectionOne) {
    // The structure gives the encoded size, and four base64 characters carry three bytes, so 1000
    // is reported as 1000 * 3 / 4 = 750. A message that is itself one part has no parent to number
    // it and takes section 1.
    const auto found =
        list(single("APPLICATION", "PDF", {}, BodyPart::Disposition{"ATTACHMENT", {}}, "BASE64", 1000));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (domain::MailAttachment{"1", "", "application/pdf", 750, "base64", false}));
}

TEST(List, SectionsNamesAndInlineFlags) {
    // A forwarded message is listed as one file. Its inner.png must not appear as well, which is
    // why exactly three entries are expected below.
    BodyPart forwarded = single("MESSAGE", "RFC822");
    forwarded.kind = BodyPart::Kind::message;
    forwarded.children.push_back(single("IMAGE", "PNG", {{"NAME", "inner.png"}}));

    BodyPart cid_image = single("image", "png", {{"name", "logo.png"}});
    cid_image.content_id = "<logo>";
    BodyPart unnamed_cid = single("image", "gif");
    unnamed_cid.content_id = "<x>";

    // Sections are positions counted from 1 at each level: the alternative is 1, its third child
    // is 1.3, the forwarded message 2 and the note 3. The unnamed GIF at 1.4 still takes up a
    // number but is left out. The logo counts as inline through its Content-ID, the note through
    // its disposition.
    const BodyPart root = multipart(
        "mixed",
        {multipart("alternative", {single("text", "plain"), single("text", "html"), cid_image, unnamed_cid}),
         forwarded,
         single("text", "plain", {}, BodyPart::Disposition{"inline", {{"filename", "notes.txt"}}})});
    const auto found = list(root);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (domain::MailAttachment{"1.3", "logo.png", "image/png", 100, "7bit", true}));
    EXPECT_EQ(found[1], (domain::MailAttachment{"2", "mensagem.eml", "message/rfc822", 100, "7bit", false}));
    EXPECT_EQ(found[2], (domain::MailAttachment{"3", "notes.txt", "text/plain", 100, "7bit", true}));
}

// A part the message shows nowhere else (not its text, not an image its HTML names, not one of a
// multipart/alternative's renderings) is listed even without a name, so that it can be saved.
TEST(List, APartShownNowhereElseIsListedWithoutAName) {
    struct Case {
        const char* what;
        BodyPart root;
        std::vector<std::string> sections; // what is listed
    };
    BodyPart cid_only = single("image", "gif");
    cid_only.content_id = "<x>";
    // The root container has no number of its own, so the second child of a mixed is "2". An
    // unknown text type is listed alone or inside a mixed, yet not inside an alternative, even
    // when a related lies in between.
    const std::vector<Case> cases = {
        {"a message that is one part of an unknown type", single("TEXT", "X-ONE"), {"1"}},
        {"a plain text message", single("text", "plain"), {}},
        {"an HTML message", single("TEXT", "HTML"), {}},
        {"an unknown part after the text",
         multipart("mixed", {single("text", "plain"), single("text", "x-one")}),
         {"2"}},
        {"a PDF sent without a name",
         multipart("mixed", {single("text", "plain"), single("application", "pdf")}),
         {"2"}},
        {"an image named by Content-ID", multipart("related", {single("text", "html"), cid_only}), {}},
        {"another rendering of the text",
         multipart("alternative",
                   {single("text", "plain"), single("text", "enriched"), single("text", "html")}),
         {}},
        {"a rendering deep in an alternative",
         multipart("alternative",
                   {single("text", "plain"),
                    multipart("related", {single("text", "html"), single("text", "calendar")})}),
         {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> sections;
        for (const auto& attachment : list(c.root)) {
            sections.push_back(attachment.section);
        }
        EXPECT_EQ(sections, c.sections) << c.what;
    }
    const auto unknown = list(single("TEXT", "X-ONE", {{"charset", "utf-8"}}, std::nullopt, "7BIT", 12));
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0], (domain::MailAttachment{"1", "", "text/x-one", 12, "7bit", false}));
}

TEST(List, DeepStructuresAreBoundedNotRecursive) {
    // Built iteratively: each level wraps the previous one.
    BodyPart root = single("application", "zip", {}, BodyPart::Disposition{"attachment", {}});
    // push_back moves the finished tree into the new wrapper, so a level costs the same however
    // deep the tree already is. An initializer list would copy the whole tree at each step, and
    // that copy would recurse.
    for (int i = 0; i < 10'000; ++i) {
        BodyPart wrapper = multipart("mixed", {});
        wrapper.children.push_back(std::move(root));
        root = std::move(wrapper);
    }
    EXPECT_TRUE(list(root).empty()); // the attachment lies below the depth that is read
    // Destroying the tree recurses through its vectors; take it apart level by level.
    while (!root.children.empty()) {
        // The child has to leave the tree before root is overwritten, because root owns the vector
        // the child lives in. Each assignment then destroys one level that has already been
        // emptied.
        BodyPart child = std::move(root.children.front());
        root = std::move(child);
    }

    BodyPart shallow = single("application", "zip", {}, BodyPart::Disposition{"attachment", {}});
    for (int i = 0; i < 10; ++i) {
        // Ten containers around the zip give ten path components, all 1, which is within the depth
        // that list reads.
        shallow = multipart("mixed", {std::move(shallow)});
    }
    ASSERT_EQ(list(shallow).size(), 1u);
    EXPECT_EQ(list(shallow)[0].section, "1.1.1.1.1.1.1.1.1.1");
}

TEST(Parameter, DecodesContinuationsAndEncodings) {
    // Parameter names match in any case. Numbered pieces are joined as bytes before the charset is
    // applied: %E2%82 in one piece and %AC in the next make one euro sign. A broken escape such as
    // %zz stays as written, an unknown charset leaves the bytes alone, and a value without the two
    // quotes is still percent-decoded. NUL turns into U+FFFD and a line feed into a space. A blank
    // name counts as none.
    const struct {
        BodyPart::Parameters parameters;
        std::optional<std::string> expected;
    } cases[] = {
        {{{"filename*0*", "utf-8''rel%C3%A1t"}, {"filename*1", "orio.pdf"}}, "relátorio.pdf"},
        {{{"FILENAME*", "iso-8859-1'pt'caf%E9.txt"}}, "café.txt"},
        {{{"filename*", "utf-8''100%25%zz.txt"}}, "100%%zz.txt"},
        {{{"filename*", "no-quotes%20here"}}, "no-quotes here"},
        {{{"filename", "=?UTF-8?Q?rela=C3=A7=C3=A3o?=.pdf"}}, "relação.pdf"},
        {{{"filename*0", "part"}, {"filename*1", "two.txt"}}, "parttwo.txt"},
        {{{"filename", "  spaced.txt  "}}, "spaced.txt"},
        {{{"filename", "   "}}, std::nullopt},
        {{{"name", "other"}}, std::nullopt},
        // Charsets other than Latin-1 are converted, and only the starred pieces are percent-decoded.
        {{{"filename*0*", "windows-1252''R%E9sum%E9%20%80"}, {"filename*1", " 100%25.pdf"}},
         "Résumé € 100%25.pdf"},
        {{{"filename*", "koi8-r''%F0%D2%C9%D7%C5%D4.txt"}}, "Привет.txt"},
        {{{"filename*0*", "utf-8''%E2%82"}, {"filename*1*", "%AC.txt"}}, "€.txt"},
        {{{"filename*", "x-unknown''caf%C3%A9"}}, "café"},
        {{{"filename*", "utf-8''a%00b%0Ac"}}, "a\uFFFDb c"},
        // A name sent as two encoded words, one character split across them.
        {{{"filename", "=?UTF-8?B?UmVsYXTDs3Jp?= =?UTF-8?B?byBmaW5hbC5wZGY=?="}}, "Relatório final.pdf"},
        {{{"filename", "=?utf-8?b?YcOn?= =?utf-8?b?w6NvLnBkZg?="}}, "ação.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parameter(c.parameters, "filename"), c.expected) << c.parameters.front().first;
    }
}

TEST(SectionPath, AcceptsOnlyPositiveDecimalPaths) {
    EXPECT_EQ(section_path("1.2.3"), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(section_path("+4"), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(section_path("4294967295"), (std::vector<std::uint32_t>{4294967295u}));
    // One component plus fifteen more makes sixteen, the longest path accepted; the seventeenth,
    // added in the list below, is refused.
    std::string sixteen = "1";
    for (int i = 0; i < 15; ++i) {
        sixteen += ".1";
    }
    EXPECT_TRUE(section_path(sixteen));
    // 4294967296 is one more than 32 bits hold and must be refused rather than wrap to 0. A single
    // plus sign is allowed, a second one is not.
    for (const std::string& bad : std::vector<std::string>{"", "0", "1..2", "1.", ".1", "4294967296", "-1",
                                                           "1.a", "1 ", "++1", sixteen + ".1"}) {
        EXPECT_FALSE(section_path(bad)) << bad;
    }
}

TEST(Decode, ByTransferEncoding) {
    // Line breaks inside base64 are skipped and missing padding is accepted, but a foreign
    // character fails the whole body. Quoted-printable is as strict with =ZZ, unlike the
    // percent-decoding of names. Encodings it does not know, including upper-case BASE64, return
    // the body unchanged.
    EXPECT_EQ(decode("base64", "aGVs\r\nbG8="), "hello");
    EXPECT_EQ(decode("base64", "aGVsbG8"), "hello");
    EXPECT_FALSE(decode("base64", "aGV*bG8="));
    EXPECT_EQ(decode("quoted-printable", "caf=C3=A9 =\r\nok=3D"), "café ok=");
    EXPECT_FALSE(decode("quoted-printable", "bad =ZZ"));
    EXPECT_EQ(decode("8bit", "as is =ZZ"), "as is =ZZ");
    EXPECT_EQ(decode("BASE64", "aGVsbG8="), "aGVsbG8="); // names are stored in lower case
}

// A body decoded piece by piece, cut at every place, answers what decode answers for it whole.
TEST(Decode, PieceByPieceAsWhole) {
    // Malformed bodies belong here too: the decoder has to fail exactly where decode fails. Cuts
    // also land inside =C3 and between CR and LF, so it must carry unfinished input from one feed
    // to the next.
    const std::pair<const char*, const char*> bodies[] = {
        {"base64", "aGVs\r\nbG8gd29y\r\nbGQ="},
        {"base64", "aGVsbG8"},
        {"base64", "aGV*bG8="},
        {"base64", "aGVsbG8=x"},
        {"base64", "aGVsbA==="},
        {"quoted-printable", "caf=C3=A9 =\r\nok=3D\nlinha =  \r\nfim="},
        {"quoted-printable", "bad =ZZ\nmais"},
        {"quoted-printable", "quebra =\r"},
        {"8bit", "as is =ZZ\n"},
    };
    for (const auto& [encoding, body] : bodies) {
        const std::string_view text(body);
        const auto whole = decode(encoding, text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            // Starting at cut and running to the end also gives empty pieces. For a body of 7
            // characters that is 8 * 9 / 2 = 36 ways to split it.
            for (std::size_t second = cut; second <= text.size(); ++second) {
                BodyDecoder decoder(encoding);
                std::string out;
                // The && stops at the first failure, so a decoder that has refused a piece is
                // given nothing more. finish settles what is still pending once the input ends.
                const bool ok = decoder.feed(text.substr(0, cut), out) &&
                                decoder.feed(text.substr(cut, second - cut), out) &&
                                decoder.feed(text.substr(second), out) && decoder.finish(out);
                SCOPED_TRACE(std::string(encoding) + " " + body + " cut at " + std::to_string(cut) + "," +
                             std::to_string(second));
                EXPECT_EQ(ok, whole.has_value());
                // After a failure out may hold the pieces decoded before it, so the bytes are
                // compared for successes alone.
                if (ok && whole) {
                    EXPECT_EQ(out, *whole);
                }
            }
        }
    }
}

} // namespace
} // namespace corvella::message::attachments
