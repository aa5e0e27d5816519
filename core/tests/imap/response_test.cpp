/*
 * Checks how bytes from an IMAP server become typed responses, in two stages. frame() measures the
 * first response in a buffer and gives its length, 0 while bytes are missing, or an error when a
 * literal or line is too large; Framer does the same over a buffer that grows between calls.
 * parse() then turns one response into a variant, from which parse_as picks the expected
 * alternative. The parsing tests mostly hand their strings straight to parse(), so it has to
 * notice damage by itself, while the test of list bounds runs both stages on the same bytes.
 */
#include "imap/response.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace corvella::imap::response {
namespace {

// A failed parse or an unexpected alternative is recorded as a test failure and answered with an
// empty T, so the caller's checks carry on; T must therefore be default constructible. The ASSERT
// macros cannot be used here, because they return without a value.
template <typename T> T parse_as(std::string_view bytes) {
    const auto r = parse(bytes);
    EXPECT_TRUE(r.has_value()) << bytes << " -> " << (r ? "" : r.error());
    if (!r || !std::holds_alternative<T>(*r)) {
        ADD_FAILURE() << "unexpected kind for " << bytes;
        return T{};
    }
    return std::get<T>(*r);
}

TEST(ImapFrame, CountsLiteralsAndWaitsForMissingBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t length; // 0 = incomplete
    };
    // Lengths count every byte up to and including the CRLF that ends the response. For "literal
    // complete" that is 21 bytes through the closing brace, 2 for CRLF, 3 for the literal, 1 for
    // the parenthesis and 2 for the last CRLF: 29. The CRLFs inside a literal are content and must
    // not end the response early.
    const Case cases[] = {
        {"one line", "* OK hi\r\nA1 OK", 9},
        {"no CRLF yet", "* OK hi", 0},
        {"literal complete", "* 1 FETCH (BODY[] {3}\r\nabc)\r\n", 29},
        {"literal missing bytes", "* 1 FETCH (BODY[] {5}\r\nabc", 0},
        {"literal holding CRLF", "* 1 FETCH (BODY[] {4}\r\n\r\n\r\n)\r\n", 30},
        {"two literals", "* LIST () {1}\r\n.{1}\r\nx\r\n", 24},
        {"braces that are no literal", "* OK see {here}\r\n", 17},
    };
    for (const auto& c : cases) {
        const auto f = frame(c.bytes);
        // Missing bytes are reported as a value with length 0, not as an error, so even the
        // incomplete cases must pass this check.
        ASSERT_TRUE(f.has_value()) << c.name;
        EXPECT_EQ(f->length, c.length) << c.name;
    }
    // An oversized literal is refused from its announced size alone, and an overlong line without
    // waiting for its CRLF. Answering 0 instead would tell the caller to go on buffering.
    EXPECT_FALSE(frame("* 1 FETCH (BODY[] {999999999999}\r\n").has_value());
    EXPECT_FALSE(frame(std::string(max_line + 1, 'x')).has_value());
}

// The framer remembers how far it got: bytes handed in any pieces frame exactly as in one go.
TEST(ImapFrame, PiecesFrameAsTheWholeDoes) {
    // Cut at every size, these samples put a boundary between CR and LF, inside a {n}, within a
    // literal made only of CRLFs, next to an empty literal, and beside a literal whose single byte
    // is a closing brace.
    const std::string responses[] = {
        "* OK hi\r\n",
        "* 1 FETCH (BODY[] {3}\r\nabc)\r\n",
        "* 1 FETCH (BODY[] {4}\r\n\r\n\r\n)\r\n",
        "* LIST () {1}\r\n.{1}\r\nx\r\n",
        "* 1 FETCH (X-GM-LABELS ({1}\r\na {1}\r\nb {2}\r\n\r\n))\r\n",
        "* OK see {here}\r\n",
        "* 1 FETCH (BODY[1] {0}\r\n BODY[2] {1}\r\n})\r\n",
    };
    for (const auto& whole : responses) {
        for (std::size_t piece = 1; piece <= whole.size(); ++piece) {
            // The framer's progress belongs to one response, so every piece size starts with a new
            // one.
            Framer framer;
            std::size_t length = 0;
            for (std::size_t end = piece; length == 0; end = std::min(whole.size(), end + piece)) {
                // The view starts at the response's first byte each time and only its end moves:
                // the framer is given everything received so far, not just the new bytes. For the
                // 9 bytes of "* OK hi" with its CRLF and pieces of 4, the ends are 4, 8 and 9.
                const auto framed = framer.frame(std::string_view(whole).substr(0, end));
                ASSERT_TRUE(framed.has_value()) << whole;
                length = framed->length;
                // At the full size end can grow no further, so without this check a framer that
                // still answered 0 would keep the loop running for ever.
                ASSERT_TRUE(length > 0 || end < whole.size()) << whole << " in pieces of " << piece;
            }
            EXPECT_EQ(length, whole.size()) << whole << " in pieces of " << piece;
        }
        // A second response after the first is not this one's business.
        EXPECT_EQ(frame(whole + "* OK next\r\n")->length, whole.size());
    }
}

// Lists far longer than any server sends end the response with a parse error: the memory of a
// response made of tiny items stays bounded.
TEST(ImapParse, ListsOverTheirBoundAreRefused) {
    // By doubling what is there: appending the items one by one took half the case's time.
    const auto repeated = [](std::string_view item, std::size_t count) {
        // Both the final size and the text built so far are whole multiples of the item, so the
        // shortened last copy still ends on an item boundary. Three bytes repeated five times grow
        // as 3, 6, 12 and 15.
        const std::size_t size = item.size() * count;
        std::string out;
        out.reserve(size);
        // A count of 0 has to give an empty string; copying the item first would leave one too
        // many.
        if (count > 0)
            out = item;
        while (out.size() < size)
            out.append(out, 0, std::min(out.size(), size - out.size()));
        return out;
    };
    const auto flags = [&](std::size_t count) {
        std::string list = repeated("\\F ", count);
        // Drops the space after the last flag, so that the closing parenthesis follows it
        // directly. The count must be at least 1, as pop_back needs a non-empty string.
        list.pop_back();
        return list;
    };
    const auto parts = [&](std::size_t count) {
        return "* 1 FETCH (BODYSTRUCTURE (" + repeated("(\"a\" \"b\" NIL NIL NIL \"7BIT\" 1)", count) +
               " \"MIXED\"))\r\n";
    };
    const auto parameters = [&](std::size_t count) {
        std::string list = repeated("\"a\" \"b\" ", count);
        list.pop_back();
        return "* 1 FETCH (BODYSTRUCTURE (\"a\" \"b\" (" + list + ") NIL NIL \"7BIT\" 1))\r\n";
    };
    // The multipart's root counts as a part too, so max_body_parts - 1 children reach the bound
    // and one more exceeds it. Extended searches are bounded by the numbers they spell out, not by
    // their text: 5 to max_search_hits + 4 is exactly max_search_hits numbers, a leading 2 adds
    // one although the range holds it already, and 4294967295:1 would expand a few bytes into more
    // than four billion numbers.
    const struct {
        const char* name;
        std::string at_bound;   // parses
        std::string over_bound; // one more item: refused
    } cases[] = {
        {"flags", "* 1 FETCH (FLAGS (" + flags(max_list_items) + "))\r\n",
         "* 1 FETCH (FLAGS (" + flags(max_list_items + 1) + "))\r\n"},
        {"labels", "* 1 FETCH (X-GM-LABELS (" + flags(max_list_items) + "))\r\n",
         "* 1 FETCH (X-GM-LABELS (" + flags(max_list_items + 1) + "))\r\n"},
        {"labels as literals",
         "* 1 FETCH (X-GM-LABELS (" + repeated("{1}\r\na ", max_list_items - 1) + "{1}\r\na))\r\n",
         "* 1 FETCH (X-GM-LABELS (" + repeated("{1}\r\na ", max_list_items) + "{1}\r\na))\r\n"},
        {"mailbox flags", "* FLAGS (" + flags(max_list_items) + ")\r\n",
         "* FLAGS (" + flags(max_list_items + 1) + ")\r\n"},
        {"capabilities", "* CAPABILITY" + repeated(" X", max_list_items) + "\r\n",
         "* CAPABILITY" + repeated(" X", max_list_items + 1) + "\r\n"},
        {"sections", "* 1 FETCH (" + repeated("BODY[] {1}\r\na ", max_list_items) + "UID 1)\r\n",
         "* 1 FETCH (" + repeated("BODY[] {1}\r\na ", max_list_items + 1) + "UID 1)\r\n"},
        {"parts of a multipart", parts(max_body_parts - 1), parts(max_body_parts)},
        {"parameters", parameters(max_parameters), parameters(max_parameters + 1)},
        {"search hits", "* SEARCH" + repeated(" 1", max_search_hits) + "\r\n",
         "* SEARCH" + repeated(" 1", max_search_hits + 1) + "\r\n"},
        {"extended search hits", "* ESEARCH UID ALL 1:" + std::to_string(max_search_hits) + "\r\n",
         "* ESEARCH UID ALL 2,1:" + std::to_string(max_search_hits) + "\r\n"},
        {"extended search range", "* ESEARCH ALL 5:" + std::to_string(max_search_hits + 4) + "\r\n",
         "* ESEARCH ALL 4294967295:1\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(frame(c.at_bound)->length, c.at_bound.size()) << c.name;
        EXPECT_TRUE(parse(c.at_bound).has_value()) << c.name << ": " << parse(c.at_bound).error();
        // Framing has to accept the longer text as well, so that the refusal checked next can only
        // come from parse().
        ASSERT_EQ(frame(c.over_bound)->length, c.over_bound.size()) << c.name;
        EXPECT_FALSE(parse(c.over_bound).has_value()) << c.name;
    }
}

TEST(ImapParse, StatusResponsesTaggedAndUntagged) {
    auto greeting = parse_as<StatusResponse>("* OK [CAPABILITY IMAP4rev1 IDLE] Dovecot ready.\r\n");
    EXPECT_FALSE(greeting.tag);
    EXPECT_EQ(greeting.status, Status::ok);
    ASSERT_TRUE(greeting.code);
    EXPECT_EQ(greeting.code->name, "CAPABILITY");
    // Only the first word in the brackets is the code's name; the rest is kept as one unsplit
    // string, and text begins after the bracket and its space.
    EXPECT_EQ(greeting.code->arguments, "IMAP4rev1 IDLE");
    EXPECT_EQ(greeting.text, "Dovecot ready.");

    auto no = parse_as<StatusResponse>("a7 NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)\r\n");
    EXPECT_EQ(no.tag, "a7");
    EXPECT_EQ(no.status, Status::no);
    EXPECT_EQ(no.code->name, "AUTHENTICATIONFAILED");
    EXPECT_EQ(no.text, "Invalid credentials (Failure)");

    EXPECT_EQ(parse_as<StatusResponse>("* PREAUTH welcome\r\n").status, Status::preauth);
    // Status words match in any letter case.
    EXPECT_EQ(parse_as<StatusResponse>("* bye closing\r\n").status, Status::bye);
    EXPECT_EQ(parse_as<StatusResponse>("A2 OK\r\n").text, "");
    auto uidnext = parse_as<StatusResponse>("* OK [UIDNEXT 4392] Predicted next UID\r\n");
    EXPECT_EQ(uidnext.code->arguments, "4392");
    auto flags = parse_as<StatusResponse>("* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Limited\r\n");
    // Parentheses and backslashes stay in the arguments as sent; parse() does not split the flags
    // of a response code into a list.
    EXPECT_EQ(flags.code->arguments, "(\\Deleted \\Seen \\*)");

    // The continuation's payload is handed over still encoded.
    EXPECT_EQ(parse_as<Continuation>("+ dGVzdA==\r\n").text, "dGVzdA==");
    EXPECT_EQ(parse_as<Continuation>("+\r\n").text, "");
}

TEST(ImapParse, UntaggedData) {
    EXPECT_EQ(parse_as<Capability>("* CAPABILITY IMAP4rev1 MOVE UIDPLUS X-GM-EXT-1\r\n").names,
              (std::vector<std::string>{"IMAP4rev1", "MOVE", "UIDPLUS", "X-GM-EXT-1"}));
    EXPECT_EQ(parse_as<Search>("* SEARCH 2 84 882\r\n").numbers, (std::vector<std::uint32_t>{2, 84, 882}));
    // A search that matched nothing is a valid answer with an empty list, not an error.
    EXPECT_TRUE(parse_as<Search>("* SEARCH\r\n").numbers.empty());
    // The parenthesised MODSEQ after the hits is passed over and its number must not end up among
    // them.
    EXPECT_EQ(parse_as<Search>("* SEARCH 3 5 (MODSEQ 917162500)\r\n").numbers,
              (std::vector<std::uint32_t>{3, 5}));
    EXPECT_EQ(parse_as<Flags>("* FLAGS (\\Answered \\Flagged $Forwarded)\r\n").flags.size(), 3u);
    auto exists = parse_as<Count>("* 23 EXISTS\r\n");
    EXPECT_EQ(exists.kind, Count::Kind::exists);
    EXPECT_EQ(exists.number, 23u);
    EXPECT_EQ(parse_as<Count>("* 5 EXPUNGE\r\n").kind, Count::Kind::expunge);
    // Untagged data without a type of its own still parses, as Other, so an unfamiliar keyword
    // does not count as malformed.
    EXPECT_EQ(parse_as<Other>("* STATUS blurdybloop (MESSAGES 231 UIDNEXT 44292)\r\n").keyword, "STATUS");
    EXPECT_EQ(parse_as<Other>("* ENABLED CONDSTORE\r\n").keyword, "ENABLED");
}

// RFC 4731's answer to "UID SEARCH RETURN (ALL)": the ALL set spelled out as the numbers it holds,
// whatever else the answer carries; an answer without ALL matched nothing.
TEST(ImapParse, ExtendedSearchAnswers) {
    struct Case {
        const char* wire;
        std::vector<std::uint32_t> numbers;
    };
    const Case cases[] = {
        {"* ESEARCH (TAG \"C5\") UID ALL 1:3,7,9:10\r\n", {1, 2, 3, 7, 9, 10}},
        {"* ESEARCH (TAG \"C5\") UID\r\n", {}},
        {"* ESEARCH\r\n", {}},
        {"* ESEARCH ALL 4\r\n", {4}},
        {"* esearch (tag \"C5\") uid all 5:3\r\n", {3, 4, 5}}, // a range either way round
        {"* ESEARCH (TAG \"C5\") UID MIN 2 MAX 9 COUNT 3 ALL 2,5,9\r\n", {2, 5, 9}},
        {"* ESEARCH UID ALL 4,2 MODSEQ 917162500\r\n", {4, 2}},
    };
    for (const auto& c : cases) {
        auto search = parse_as<Search>(c.wire);
        EXPECT_TRUE(search.extended) << c.wire;
        // Items keep the order of the wire, so 4,2 stays 4 then 2, but each range is spelled out
        // upwards: 5:3 gives 3, 4, 5.
        EXPECT_EQ(search.numbers, c.numbers) << c.wire;
    }
    EXPECT_FALSE(parse_as<Search>("* SEARCH 1 2\r\n").extended);
    // ALL and COUNT need a value once they are named, and a set needs a number on each side of its
    // colon and after each comma. The "*" is refused because an answer has to name actual numbers.
    for (const char* broken :
         {"* ESEARCH UID ALL\r\n", "* ESEARCH UID ALL 1:\r\n", "* ESEARCH UID ALL 1:*\r\n",
          "* ESEARCH UID ALL 1,\r\n", "* ESEARCH UID ALL x\r\n", "* ESEARCH UID COUNT\r\n"})
        EXPECT_FALSE(parse(broken).has_value()) << broken;
}

TEST(ImapParse, ListEntries) {
    struct Case {
        const char* bytes;
        std::vector<std::string> attributes;
        std::optional<char> delimiter;
        std::string name;
    };
    // Quoted strings lose their escapes: the delimiter sent as two backslashes is one, and the
    // name with an escaped quote is a"b. A NIL delimiter becomes nullopt. The literal's 12 bytes
    // stay in modified UTF-7, undecoded, and extended data after the name is accepted without
    // showing up in the entry.
    const Case cases[] = {
        {"* LIST (\\HasNoChildren \\Sent) \".\" \"INBOX.Sent\"\r\n",
         {"\\HasNoChildren", "\\Sent"},
         '.',
         "INBOX.Sent"},
        {"* LIST () \"/\" INBOX\r\n", {}, '/', "INBOX"},
        {"* LIST (\\Noselect) NIL \"\"\r\n", {"\\Noselect"}, std::nullopt, ""},
        {"* LIST () \"\\\\\" \"a\\\"b\"\r\n", {}, '\\', "a\"b"},
        {"* LIST () \"/\" {12}\r\nEntr&AOk-e/x\r\n", {}, '/', "Entr&AOk-e/x"},
        {"* LIST (\\Junk) \"/\" \"[Gmail]/Spam\" (\"CHILDINFO\" (\"SUBSCRIBED\"))\r\n",
         {"\\Junk"},
         '/',
         "[Gmail]/Spam"},
    };
    for (const auto& c : cases) {
        auto e = parse_as<ListEntry>(c.bytes);
        EXPECT_EQ(e.attributes, c.attributes) << c.bytes;
        EXPECT_EQ(e.delimiter, c.delimiter) << c.bytes;
        EXPECT_EQ(e.name, c.name) << c.bytes;
    }
}

TEST(ImapParse, GmailFetchItemsAndLiterals) {
    // The first literal is 21 bytes, 12 for the subject line and 9 for the sender line. The
    // second, ")" with two CRLFs, looks like the end of the response, so it must be taken by its
    // count of 5. ENVELOPE is not checked below, but has to be passed over correctly for BODY[1]
    // to be found.
    const std::string bytes =
        "* 12 FETCH (X-GM-THRID 1278455344230334865 X-GM-MSGID 1278455344230334866 "
        "X-GM-LABELS (\\Inbox \"\\\\Draft\" \"Muy importante\" Work) UID 4807 "
        "FLAGS (\\Seen) INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" RFC822.SIZE 4286 "
        "MODSEQ (12121231000) "
        "BODY[HEADER.FIELDS (FROM SUBJECT)] {21}\r\nSubject: x\r\nFrom: y\r\n "
        "BODY[]<0> {5}\r\n)\r\n\r\n ENVELOPE (NIL \"s\" ((NIL NIL \"a\" \"b\")) NIL NIL "
        "NIL NIL NIL NIL NIL) BODY[1] NIL)\r\n";
    auto f = parse_as<Fetch>(bytes);
    EXPECT_EQ(f.sequence, 12u);
    EXPECT_EQ(f.uid, 4807u);
    EXPECT_EQ(f.gmail_thread_id, 1278455344230334865ull);
    EXPECT_EQ(f.gmail_message_id, 1278455344230334866ull);
    // Labels come both as atoms and as quoted strings; the quoted one has its doubled backslash
    // reduced to one, so both forms compare alike.
    EXPECT_EQ(f.gmail_labels, (std::vector<std::string>{"\\Inbox", "\\Draft", "Muy importante", "Work"}));
    EXPECT_EQ(f.flags, (std::vector<std::string>{"\\Seen"}));
    EXPECT_EQ(f.internal_date, "17-Jul-1996 02:44:25 -0700");
    EXPECT_EQ(f.size, 4286u);
    // This value does not fit in 32 bits, whose largest number is 4294967295; nor do the two Gmail
    // ids.
    EXPECT_EQ(f.modseq, 12121231000ull);
    ASSERT_EQ(f.sections.size(), 3u);
    EXPECT_EQ(f.sections[0].section, "HEADER.FIELDS (FROM SUBJECT)");
    EXPECT_EQ(f.sections[0].data, "Subject: x\r\nFrom: y\r\n");
    EXPECT_FALSE(f.sections[0].origin);
    EXPECT_EQ(f.sections[1].section, "");
    // An origin of 0 is not the same as no origin: it is set only when the answer carries <0>, as
    // the check on the first section shows.
    EXPECT_EQ(f.sections[1].origin, 0u);
    EXPECT_EQ(f.sections[1].data, ")\r\n\r\n");
    EXPECT_EQ(f.sections[2].section, "1");
    // NIL leaves the section in the list without data, which differs from a section holding an
    // empty string.
    EXPECT_FALSE(f.sections[2].data);
}

TEST(ImapParse, BodyStructureMixedWithAttachmentAndEncapsulatedMessage) {
    const std::string bytes =
        "* 1 FETCH (UID 9 BODYSTRUCTURE ((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL \"7bit\" 12 1 "
        "NIL "
        "NIL NIL NIL)(\"application\" \"pdf\" (\"name\" \"a.pdf\") \"<id@x>\" NIL \"base64\" 2048 NIL "
        "(\"attachment\" (\"filename\" \"a.pdf\")) NIL NIL)(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 300 "
        "(NIL \"sub\" NIL NIL NIL NIL NIL NIL NIL NIL) (\"text\" \"html\" NIL NIL NIL \"quoted-printable\" "
        "40 2) "
        "9) \"mixed\" (\"boundary\" \"b1\") NIL NIL NIL))\r\n";
    auto f = parse_as<Fetch>(bytes);
    ASSERT_TRUE(f.body_structure);
    const auto& root = *f.body_structure;
    EXPECT_EQ(root.kind, BodyPart::Kind::multipart);
    EXPECT_EQ(root.subtype, "mixed");
    EXPECT_EQ(root.parameters, (BodyPart::Parameters{{"boundary", "b1"}}));
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].type, "text");
    EXPECT_EQ(root.children[0].size, 12u);
    const auto& pdf = root.children[1];
    EXPECT_EQ(pdf.content_id, "<id@x>");
    EXPECT_EQ(pdf.encoding, "base64");
    ASSERT_TRUE(pdf.disposition);
    EXPECT_EQ(pdf.disposition->type, "attachment");
    EXPECT_EQ(pdf.disposition->parameters, (BodyPart::Parameters{{"filename", "a.pdf"}}));
    const auto& message = root.children[2];
    EXPECT_EQ(message.kind, BodyPart::Kind::message);
    // An enclosed message's body becomes its single child, so code walking children treats it like
    // a multipart. The child has its own encoding, quoted-printable here, while the message around
    // it is 7bit.
    ASSERT_EQ(message.children.size(), 1u);
    EXPECT_EQ(message.children[0].subtype, "html");
    EXPECT_EQ(message.children[0].encoding, "quoted-printable");
}

TEST(ImapParse, BodyStructureDepthIsBounded) {
    // Builds a text part inside depth - 1 multiparts: nested(3) opens three parentheses, closes
    // one after the text part and two after "mixed", so the text part lies two levels below the
    // root.
    auto nested = [](int depth) {
        std::string s = "* 1 FETCH (BODYSTRUCTURE ";
        for (int i = 0; i < depth; ++i)
            s += "(";
        s += "\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)";
        for (int i = 1; i < depth; ++i)
            s += " \"mixed\")";
        return s + ")\r\n";
    };
    // Down to the bound every part is read; below it the part is one opaque leaf, and the answer's
    // other items are still read, however deep the rest goes (no stack overflow).
    const auto leaf_depth = [](const BodyPart& root) {
        int depth = 0;
        const BodyPart* part = &root;
        while (!part->children.empty()) {
            part = &part->children.front();
            ++depth;
        }
        return std::pair{depth, part};
    };
    for (const int depth : {BodyPart::max_depth, BodyPart::max_depth + 1, 100, 500, 100000}) {
        SCOPED_TRACE(depth);
        std::string answer = nested(depth);
        // Goes in before the last three bytes, the closing parenthesis and CRLF, so UID follows
        // the structure. It can be read only if the parser found exactly where the nested part
        // ends.
        answer.insert(answer.size() - 3, " UID 7");
        const auto parsed = parse(answer);
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        const auto& fetch = std::get<Fetch>(*parsed);
        EXPECT_EQ(fetch.uid, 7u);
        ASSERT_TRUE(fetch.body_structure);
        const auto [reached, leaf] = leaf_depth(*fetch.body_structure);
        // The root is at depth 0. With depth equal to max_depth the text part sits at max_depth -
        // 1 and is read in full; one level more puts it at max_depth, where an opaque leaf takes
        // its place and nothing deeper is added.
        EXPECT_EQ(reached, std::min(depth - 1, BodyPart::max_depth));
        EXPECT_EQ(leaf->opaque, depth > BodyPart::max_depth);
        EXPECT_EQ(leaf->subtype, depth > BodyPart::max_depth ? "" : "plain");
    }
    // A message enclosed in messages as deep: the same.
    std::string messages = "* 1 FETCH (UID 9 BODYSTRUCTURE ";
    for (int i = 0; i < 500; ++i)
        messages +=
            "(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 100 (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL) ";
    messages += "(\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)";
    for (int i = 0; i < 500; ++i)
        messages += " 3)";
    const auto parsed = parse(messages + ")\r\n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(leaf_depth(*std::get<Fetch>(*parsed).body_structure).first, BodyPart::max_depth);
    // An opaque part still has to be well formed.
    EXPECT_FALSE(parse(nested(BodyPart::max_depth + 2).substr(0, 200) + ")\r\n").has_value());
}

TEST(ImapParse, RefusesMalformedResponses) {
    // parse() gets these unframed, so it must itself notice a missing CRLF, or a literal that
    // announces 10 bytes when 6 are left. PREAUTH is refused for having a tag, and the UID of
    // eleven digits for exceeding 32 bits. Others leave a list, a section or a quoted string open,
    // or carry something after a complete answer.
    const char* cases[] = {
        "* OK no crlf",
        "A1 PREAUTH x\r\n",
        "A1 MAYBE x\r\n",
        "* 1 FETCH (UID)\r\n",
        "* 1 FETCH (UID 99999999999)\r\n",
        "* 1 FETCH (UID 1\r\n",
        "* 1 FETCH (BODY[1 {1}\r\nx)\r\n",
        "* 1 FETCH (BODY[] {10}\r\nabc)\r\n",
        "* 1 FETCH (X-GM-LABELS (\"open)\r\n",
        "* SEARCH 1 x\r\n",
        "* LIST (\\A \".\" x\r\n",
        "* 3 EXISTS extra\r\n",
    };
    for (const auto* c : cases)
        EXPECT_FALSE(parse(c).has_value()) << c;
}

} // namespace
} // namespace corvella::imap::response
