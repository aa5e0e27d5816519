// The rules of local MCP access without a window or an engine: the strict request check, the
// stored sharing choices, the set-up texts, and the pieces every tool answer is made of.
#include "model/access/MCPAccess.h"
#include "model/access/MCPAnswers.h"
#include "model/access/MCPLocalClient.h"
#include "model/access/MCPReadRequest.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace corvella::app {
namespace {

using Kind = MCPParseFailure::Kind;

// ---- the request check ---------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    std::string text;
    std::optional<Kind> refused; // nothing: accepted
};

// GoogleTest finds this by argument lookup and prints the row's name when a check fails. Without
// it the parameter would be shown as a dump of its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// The query goes into the JSON text as it is, so a caller has to pass it already escaped: " \\n\\t
// " in C++ arrives as the JSON escapes \n and \t, which the parser turns into real white space.
// The request ends with a newline.
std::string search(const std::string& query) {
    return R"({"name":"corvella_search","arguments":{"accountId":"a","query":")" + query + "\"}}\n";
}

// std::string's fill constructor repeats a single char, and the letters needed here take three
// bytes: 170 copies of the euro sign make 510 bytes, 171 make 513, on either side of the 512
// limit.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The rows fix which kind a refusal gets. Text that is not JSON, or a bare string or number at the
// top, is reader. An argument holding a value of the wrong type, such as a text or 1.5 for offset,
// is decoder. The rest is invalid: missing or extra keys, null, values out of range, and also a
// top-level array or a name that is a number. Limits are tested from both sides, so moving one
// breaks a row: offset passes at 0 and 100000 and fails at -1 and 100001, and a search takes no
// offset at all.
const ParseCase parseCases[] = {
    {"accounts with empty arguments", R"({"name":"corvella_accounts","arguments":{}})", std::nullopt},
    {"accounts with an argument", R"({"name":"corvella_accounts","arguments":{"accountId":"a"}})",
     Kind::invalid},
    {"no arguments", R"({"name":"corvella_accounts"})", Kind::invalid},
    {"an extra top-level key", R"({"name":"corvella_accounts","arguments":{},"id":1})", Kind::invalid},
    {"name not a text", R"({"name":1,"arguments":{}})", Kind::invalid},
    {"arguments null", R"({"name":"corvella_accounts","arguments":null})", Kind::invalid},
    {"a tool name in other letter case", R"({"name":"Corvella_Accounts","arguments":{}})", Kind::invalid},
    {"an unknown tool", R"({"name":"corvella_send","arguments":{}})", Kind::invalid},
    {"a top-level array", R"([{"name":"corvella_accounts","arguments":{}}])", Kind::invalid},
    {"not JSON", "corvella_accounts\n", Kind::reader},
    {"a bare text at the top", R"("corvella_accounts")", Kind::reader},
    {"a bare number at the top", "12", Kind::reader},
    {"a query of spaces and line breaks", search(" \\n\\t "), Kind::invalid},
    {"a query of 512 ASCII bytes", search(std::string(512, 'q')), std::nullopt},
    {"a query of 513 ASCII bytes", search(std::string(513, 'q')), Kind::invalid},
    {"a query of 170 three-byte letters (510 bytes)", search(repeated("\xE2\x82\xAC", 170)), std::nullopt},
    {"a query of 171 three-byte letters (513 bytes)", search(repeated("\xE2\x82\xAC", 171)), Kind::invalid},
    {"a search without a query", R"({"name":"corvella_search","arguments":{"accountId":"a"}})",
     Kind::invalid},
    {"a search with offset 0",
     R"({"name":"corvella_search","arguments":{"accountId":"a","query":"x","offset":0}})", Kind::invalid},
    {"offset -1", R"({"name":"corvella_tasks","arguments":{"accountId":"a","offset":-1}})", Kind::invalid},
    {"offset 100001", R"({"name":"corvella_tasks","arguments":{"accountId":"a","offset":100001}})",
     Kind::invalid},
    {"offset 0", R"({"name":"corvella_tasks","arguments":{"accountId":"a","offset":0}})", std::nullopt},
    {"offset 100000", R"({"name":"corvella_tasks","arguments":{"accountId":"a","offset":100000}})",
     std::nullopt},
    {"offset a text", R"({"name":"corvella_tasks","arguments":{"accountId":"a","offset":"10"}})",
     Kind::decoder},
    {"offset 1.5", R"({"name":"corvella_tasks","arguments":{"accountId":"a","offset":1.5}})", Kind::decoder},
    {"offset a Boolean", R"({"name":"corvella_tasks","arguments":{"accountId":"a","offset":true}})",
     Kind::decoder},
    {"accountId a number", R"({"name":"corvella_tasks","arguments":{"accountId":7}})", Kind::decoder},
    {"accountId null", R"({"name":"corvella_tasks","arguments":{"accountId":null}})", Kind::invalid},
    {"accountId missing", R"({"name":"corvella_tasks","arguments":{}})", Kind::invalid},
    {"turn mine", R"({"name":"corvella_turns","arguments":{"accountId":"a","turn":"mine"}})", std::nullopt},
    {"turn theirs", R"({"name":"corvella_turns","arguments":{"accountId":"a","turn":"theirs"}})",
     std::nullopt},
    {"turn Mine", R"({"name":"corvella_turns","arguments":{"accountId":"a","turn":"Mine"}})", Kind::invalid},
    {"turn with a leading space", R"({"name":"corvella_turns","arguments":{"accountId":"a","turn":" mine"}})",
     Kind::invalid},
    {"turns without turn", R"({"name":"corvella_turns","arguments":{"accountId":"a"}})", Kind::invalid},
    {"a conversation without threadId", R"({"name":"corvella_conversation","arguments":{"accountId":"a"}})",
     Kind::invalid},
    {"a conversation with threadId and offset",
     R"({"name":"corvella_conversation","arguments":{"accountId":"a","threadId":"t","offset":20}})",
     std::nullopt},
    {"a well-formed request over 16,384 bytes",
     R"({"name":"corvella_search","arguments":{"accountId":"a","query":"x"}})" + std::string(16400, ' '),
     Kind::invalid},
    {"exactly 16,384 bytes with the newline",
     R"({"name":"corvella_accounts","arguments":{}})" + std::string(16384 - 44 - 1, ' ') + "\n",
     std::nullopt},
};

class RequestCheck : public ::testing::TestWithParam<ParseCase> {};

// The text goes through parse as raw bytes, newline and padding included, because the size limit
// counts those too.
TEST_P(RequestCheck, AcceptsOrRefusesWithItsKind) {
    const auto parsed = MCPReadRequest::parse(QByteArray::fromStdString(GetParam().text));
    if (!GetParam().refused) {
        // The streamed part runs only when the expectation fails, so error() is not asked of a
        // request that was accepted.
        EXPECT_TRUE(parsed) << parsed.error().detail.toStdString();
    } else {
        // This has to stop the test: the next line reads error(), which exists only if the parse
        // was refused.
        ASSERT_FALSE(parsed);
        // Cast to int so that a mismatch prints two readable numbers instead of the bytes of an
        // enum class.
        EXPECT_EQ(int(parsed.error().kind), int(*GetParam().refused)) << parsed.error().detail.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RequestCheck, ::testing::ValuesIn(parseCases));

TEST(RequestCheck, KeepsTheValuesAsTheyCame) {
    const auto parsed = MCPReadRequest::parse(
        R"({"name":"corvella_conversation","arguments":{"accountId":" acc1 ","threadId":"t\u00e9","offset":40}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, "corvella_conversation");
    EXPECT_EQ(parsed->arguments.accountId, QStringLiteral(" acc1 "));
    EXPECT_EQ(parsed->arguments.threadId, QStringLiteral("té"));
    EXPECT_EQ(parsed->arguments.offset, 40);
    EXPECT_FALSE(parsed->arguments.query);
}

// ---- stored choices ------------------------------------------------------------------------------

TEST(SharingChoices, ReadAndWriteTheirStoredForms) {
    // The settings live in a temporary folder that is removed with this object, so the test
    // neither reads nor changes the user's own choices.
    QTemporaryDir dir;
    const QString file = dir.path() + "/settings.ini";
    {
        // The inner scope ends the first UserDefaults before the file is opened again, so the
        // values checked below come from a new object and not from this one's memory. An empty
        // store means access is off and no account is shared.
        UserDefaults defaults(file);
        MCPAccess first(&defaults);
        EXPECT_FALSE(first.enabled());
        EXPECT_TRUE(first.accounts().isEmpty());
        // Written past MCPAccess on purpose, with a duplicate, an empty entry and no order.
        // Reading gives the set of a and b, and the save further down writes it back sorted and
        // without the extras.
        defaults.setValue("mcp.accounts", QStringList{"b", "a", "a", ""});
        defaults.setValue("mcp.enabled", true);
    }
    UserDefaults defaults(file);
    MCPAccess access(&defaults);
    EXPECT_TRUE(access.enabled());
    EXPECT_EQ(access.accounts(), (QSet<QString>{"a", "b"}));
    // Taken before a save that passes the very values already stored, so the comparison below
    // can't be satisfied by a change of content.
    const QUuid before = access.generation();
    access.save(true, access.accounts());
    EXPECT_NE(access.generation(), before); // also when nothing changed
    EXPECT_EQ(defaults.value("mcp.accounts").toStringList(), (QStringList{"a", "b"}));
    access.save(false, {"only"});
    // Opened while the first object is still alive, so the result of save has to be visible to a
    // second reader without waiting for the first to be destroyed.
    UserDefaults reread(file);
    MCPAccess again(&reread);
    EXPECT_FALSE(again.enabled());
    EXPECT_EQ(again.accounts(), QSet<QString>{"only"}); // one item: INI writes it as a text
}

// A number can't be read as a list of ids. The outcome must be that nothing is shared, not an
// account with the id 42.
TEST(SharingChoices, AStoredValueThatIsNoListReadsAsNoAccounts) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + "/settings.ini");
    defaults.setValue("mcp.accounts", 42);
    EXPECT_TRUE(MCPAccess(&defaults).accounts().isEmpty());
}

// ---- set-up texts --------------------------------------------------------------------------------

TEST(SetupTexts, CommandLinesQuotePathsForTheShell) {
    struct Row {
        QString path;
        QString quoted;
    };
    // Single quotes keep spaces, double quotes and backslashes literal in the shell, so the third
    // path needs no escaping. A single quote can't stand inside them: for d'arc the text closes
    // the quote, adds the quote mark within double quotes, and opens it again, giving 'd'"'"'arc'
    // for that part.
    const Row rows[] = {
        {"/opt/Corvella App/corvella-mcp", "'/opt/Corvella App/corvella-mcp'"},
        {"/home/joana d'arc/x", "'/home/joana d'\"'\"'arc/x'"},
        {"/a\"b\\c", "'/a\"b\\c'"},
    };
    for (const auto& row : rows) {
        // The row's path is the command here and the socket in the next check, so quoting is
        // tested in both positions.
        EXPECT_EQ(configuration(MCPLocalClient::claudeCode, row.path, "/s/bridge.sock"),
                  "claude mcp add --transport stdio --scope user corvella -- " + row.quoted +
                      " --socket '/s/bridge.sock'");
        EXPECT_EQ(configuration(MCPLocalClient::codex, "/c", row.path),
                  "codex mcp add corvella -- '/c' --socket " + row.quoted);
    }
}

TEST(SetupTexts, TomlAndJsonBlocksEscapeAsJsonWithPlainSlashes) {
    // Without the C++ escapes the folder reads a "b"\c: a space, two double quotes and one
    // backslash. In the TOML and JSON forms the quotes and the backslash each gain a backslash,
    // while the slashes stay plain.
    const QString command = "/opt/a \"b\"\\c/corvella-mcp";
    const QString socket = "/home/u/.local/share/com.corvella.app/mcp/bridge.sock";
    EXPECT_EQ(tomlString(command), "\"/opt/a \\\"b\\\"\\\\c/corvella-mcp\"");
    EXPECT_EQ(configuration(MCPLocalClient::chatgpt, command, socket),
              "[mcp_servers.corvella]\ncommand = \"/opt/a \\\"b\\\"\\\\c/corvella-mcp\"\n"
              "args = [\"--socket\", \"/home/u/.local/share/com.corvella.app/mcp/bridge.sock\"]");
    const QString block = configuration(MCPLocalClient::claudeDesktop, command, socket);
    // The general choice has no format of its own and must give exactly the same block as
    // claudeDesktop.
    EXPECT_EQ(configuration(MCPLocalClient::other, command, socket), block);
    EXPECT_FALSE(block.contains("\\/"));
    // The order of the keys is part of the expected text, args before command. Parsing the block,
    // as done next, would not reveal a change in it.
    EXPECT_LT(block.indexOf("\"args\""), block.indexOf("\"command\""));
    // Reading the block back proves that the escaping loses nothing: the command must come out
    // equal to the path that went in.
    const auto parsed = QJsonDocument::fromJson(block.toUtf8()).object();
    const auto server = parsed["mcpServers"].toObject()["corvella"].toObject();
    EXPECT_EQ(server["command"].toString(), command);
    EXPECT_EQ(server["args"].toArray(), (QJsonArray{"--socket", socket}));
}

// The raw value is the text form of a client, and turning it back must give the same client. The
// match is exact, so a name in another letter case gives no client instead of the nearest one.
TEST(SetupTexts, RawValuesRoundTrip) {
    for (auto client : allMCPLocalClients)
        EXPECT_EQ(mcpLocalClient(rawValue(client)), client);
    EXPECT_EQ(mcpLocalClient("ClaudeCode"), std::nullopt);
}

// ---- answers -------------------------------------------------------------------------------------

TEST(Answers, ClipCutsByUtf8BytesAndMarksACutLetter) {
    struct Row {
        const char* name;
        QString text;
        QString expected;
    };
    // 511 one-byte letters, so whatever follows starts at byte 512. The two bytes of é would be
    // 512 and 513: the cut falls between them, and the half letter becomes one U+FFFD. A
    // three-byte letter starting at 511 loses its last byte and also leaves a single mark, while
    // one starting at 510 ends at 512 and stays whole.
    const QString a511(511, 'a');
    const Row rows[] = {
        {"600 ASCII", QString(600, 'x'), QString(512, 'x')},
        {"exactly 512", QString(512, 'y'), QString(512, 'y')},
        {"a 2-byte letter at byte 512", a511 + QStringLiteral("éz"), a511 + QChar(0xFFFD)},
        {"a 3-byte letter at byte 511", QString(510, 'a') + QStringLiteral("€z"),
         QString(510, 'a') + QChar(0xFFFD)},
        {"a 3-byte letter ending at 512", QString(509, 'a') + QStringLiteral("€z"),
         QString(509, 'a') + QStringLiteral("€")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(mcp::clip(row.text, 512), row.expected) << row.name;
}

TEST(Answers, TimestampsAreUtcWithWholeSeconds) {
    // São Paulo is three hours behind UTC on this date, so 11:05 becomes 14:05. The 730
    // milliseconds are dropped, not rounded, or the second would read 10.
    const QDateTime at(QDate(2026, 3, 1), QTime(11, 5, 9, 730), QTimeZone("America/Sao_Paulo"));
    EXPECT_EQ(mcp::timestamp(at), "2026-03-01T14:05:09Z");
}

TEST(Answers, PagesStopAtTheEnd) {
    QJsonArray items;
    for (int i = 0; i < 45; ++i)
        items.append(i);
    // With 45 items and pages of 20, offset 0 gives 20 items and the next offset 20, and offset 40
    // gives the last 5 and null. An offset at the end or far past it gives an empty page, not an
    // error.
    struct Row {
        qint64 offset;
        qsizetype count;
        QJsonValue next;
    };
    for (const Row& row : {Row{0, 20, 20}, Row{40, 5, QJsonValue::Null}, Row{45, 0, QJsonValue::Null},
                           Row{1000, 0, QJsonValue::Null}}) {
        const auto page = mcp::page(items, row.offset, 20, "c");
        EXPECT_EQ(page["items"].toArray().size(), row.count) << row.offset;
        // A missing key reads as undefined, which differs from null, so this also requires
        // nextOffset to be present on the last page.
        EXPECT_EQ(page["nextOffset"], row.next) << row.offset;
    }
    QJsonArray twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(i);
    // A full page that ends exactly at the last item must not announce another one, or a client
    // would fetch an empty page.
    EXPECT_EQ(mcp::page(twenty, 0, 20, "c")["nextOffset"], QJsonValue(QJsonValue::Null));
}

// The envelopes are compared as whole texts, so key order and spacing count. The payload of a
// success is carried as a JSON string inside text, which is why its own quotes come out escaped.
TEST(Answers, ErrorAndSuccessEnvelopes) {
    EXPECT_EQ(
        mcp::errorResult(mcp::deniedText),
        R"({"content":[{"text":"Account access is not enabled or was revoked in Corvella.","type":"text"}],"isError":true})");
    EXPECT_EQ(mcp::successEnvelope(R"({"a":1})"),
              R"({"content":[{"text":"{\"a\":1}","type":"text"}],"isError":false})");
}

// The macro has to be a string literal, as it is joined to the slash at compile time. EXPECT is
// used because ASSERT can't return from a function with a result; if the file doesn't open, the
// caller goes on with empty bytes and fails at its own checks.
QByteArray wire(const char* name) {
    QFile file(QStringLiteral(CORVELLA_WIRE_EXAMPLES "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(Answers, TasksDecodeFromTheWireExampleAndBelongOnlyToTheirAccount) {
    const auto examples = QJsonDocument::fromJson(wire("task.json")).object();
    QJsonArray list;
    // This order sets the indexes used below: 0 is routine, 1 is done, 2 is fresh.
    for (const char* key : {"routine", "done", "fresh"})
        list.append(examples[key]);
    const auto tasks = decodeTaskList(QJsonDocument(list).toJson());
    ASSERT_TRUE(tasks) << tasks.error().describe().toStdString();
    // Stops here on a wrong count, since the lines below index the list without a check.
    ASSERT_EQ(tasks->size(), 3u);
    const auto& routine = (*tasks)[0];
    EXPECT_TRUE(mcp::taskBelongs(routine, "acc-imap"));
    EXPECT_FALSE(mcp::taskBelongs(routine, "acc-gmail"));
    EXPECT_FALSE(mcp::taskBelongs((*tasks)[1], "acc-gmail")); // its source names no account
    EXPECT_FALSE(mcp::taskBelongs((*tasks)[2], "acc-imap"));  // made by hand
    // The source alone does not decide: this copy still comes from acc-imap, but its action names
    // another account, and that is enough to keep it out of the answers for acc-imap.
    auto sendsFromElsewhere = routine;
    sendsFromElsewhere.action->accountId = "acc-gmail";
    EXPECT_FALSE(mcp::taskBelongs(sendsFromElsewhere, "acc-imap"));

    const auto item = mcp::taskItem(routine, "acc-imap");
    EXPECT_EQ(item["threadId"], "21c");
    EXPECT_EQ(item["state"], "open");
    EXPECT_EQ(item["dueTime"], "09:00");
    // The fields without a value must be there as null. A key left out would read as undefined and
    // fail isNull.
    const auto fresh = mcp::taskItem((*tasks)[2], "acc-imap");
    for (const char* key : {"dueDate", "dueTime", "remindAt", "threadId"})
        EXPECT_TRUE(fresh[key].isNull()) << key;

    auto notes = routine;
    // 2000 letters is the last length that passes uncut; one more sets the flag and clips the text
    // back to 2000.
    notes.notes = QString(2000, 'n');
    EXPECT_FALSE(mcp::taskItem(notes, "x")["notesTruncated"].toBool());
    notes.notes = QString(2001, 'n');
    const auto clipped = mcp::taskItem(notes, "x");
    EXPECT_TRUE(clipped["notesTruncated"].toBool());
    EXPECT_EQ(clipped["notes"].toString().size(), 2000);
}

TEST(Answers, SearchHitsAndMessagesFromTheWireExamples) {
    // The example file holds single hits by name, while the decoder takes an array, so one hit is
    // wrapped in brackets.
    const auto hit = decodeSearchHits(
        "[" +
        QJsonDocument(QJsonDocument::fromJson(wire("search_hit.json")).object()["inbox"].toObject())
            .toJson() +
        "]");
    ASSERT_TRUE(hit);
    const auto item = mcp::searchItem(hit->front());
    // The control characters U+0002 and U+0003 around fatura must reach the answer unchanged.
    EXPECT_EQ(item["snippet"].toString(), QStringLiteral("sua \u0002fatura\u0003: https://1oja.example/f …"));
    EXPECT_EQ(item["inInbox"], true);

    const QJsonArray one{QJsonDocument::fromJson(wire("message.json")).object()["bill"]};
    auto messages = decodeThreadReply(QJsonDocument(one).toJson());
    ASSERT_TRUE(messages);
    auto message = messages->front();
    // The flag has two causes, tested apart. Here the engine's own mark sets it, whatever the
    // length of the body.
    message.truncated = true;
    EXPECT_TRUE(mcp::messageItem(message)["bodyTruncated"].toBool()); // shortened by the engine
    // Cleared so that from here the length alone decides: 9000 letters are cut to 8000 and
    // flagged, 100 letters are not.
    message.truncated = false;
    message.body = QString(9000, 'b');
    const auto long_ = mcp::messageItem(message);
    EXPECT_TRUE(long_["bodyTruncated"].toBool());
    EXPECT_EQ(long_["body"].toString().size(), 8000);
    message.body = QString(100, 'b');
    EXPECT_FALSE(mcp::messageItem(message)["bodyTruncated"].toBool());
    EXPECT_EQ(mcp::messageItem(message)["senderAddress"], "contas@1oja.example");
}

} // namespace
} // namespace corvella::app
