// The socket exchange of one tool call against a scripted application end on a temporary socket.
#include "bridge/limits.h"
#include "bridge/request.h"
#include "socket_peer.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvella_mcp::bridge {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::SocketPeer;
using testing::TempFolder;

const json search_request = {{"name", "corvella_search"},
                             {"arguments", {{"query", "fatura"}, {"accountId", "a1"}}}};
const std::string search_line =
    R"({"arguments":{"accountId":"a1","query":"fatura"},"name":"corvella_search"})"
    "\n";

// Short time-outs, so that the time-out cases take milliseconds.
constexpr Timeouts quick{.receive = 300ms, .send = 150ms};

SocketPeer::Script answer(std::string bytes) {
    return {.read_request = true, .reply = {{std::move(bytes)}}};
}

// A JSON string value whose line, "\n" included, is exactly `line_bytes` long.
std::string string_reply_of(std::size_t line_bytes) {
    return '"' + std::string(line_bytes - 3, 'x') + "\"\n";
}

struct ReplyCase {
    const char* name;
    SocketPeer::Script script;
    std::optional<json> expected; // nullopt: the exchange fails
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, SendsTheRequestLineAndReadsOneReply) {
    TempFolder folder;
    const std::string path = folder.path() + "/bridge.sock";
    SocketPeer peer(path, GetParam().script);

    const auto reply = request(path, search_request, quick);
    peer.finish();

    EXPECT_EQ(peer.received(), search_line);
    if (GetParam().expected) {
        ASSERT_TRUE(reply.has_value()) << reply.error().message();
        EXPECT_EQ(*reply, *GetParam().expected);
    } else {
        EXPECT_FALSE(reply.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(
        ReplyCase{"ToolResult",
                  answer(R"( {"isError": true, "content": [{"type": "text", "text": "não"}]} )"
                         "\r\n"),
                  json{{"content", {{{"text", "não"}, {"type", "text"}}}}, {"isError", true}}},
        ReplyCase{"ArrayPassesThrough", answer("[3, {\"b\": 1, \"a\": 2}]\n"),
                  json::array({3, {{"a", 2}, {"b", 1}}})},
        ReplyCase{"NumberPassesThrough", answer("42\n"), json(42)},
        ReplyCase{"OnlyTheFirstLineCounts", answer("{}\n{\"second\":1}\n"), json::object()},
        ReplyCase{
            "InPiecesWithShortPauses",
            {.reply = {{"{\"content\"", 80ms}, {":[],", 80ms}, {"\"isError\"", 80ms}, {":false}\n", 80ms}}},
            json{{"content", json::array()}, {"isError", false}}},
        ReplyCase{"LongestLine", answer(string_reply_of(max_line_bytes)),
                  json(std::string(max_line_bytes - 3, 'x'))},
        ReplyCase{"OneByteTooLong", answer(string_reply_of(max_line_bytes + 1)), std::nullopt},
        ReplyCase{"ClosesWithoutAnswer", answer(""), std::nullopt},
        ReplyCase{"ClosesInsideTheLine", answer(R"({"content":[])"), std::nullopt},
        ReplyCase{"Junk", answer("not json\n"), std::nullopt},
        ReplyCase{"TwoValuesOnOneLine", answer("{} {}\n"), std::nullopt},
        ReplyCase{"EmptyLine", answer("\n"), std::nullopt},
        ReplyCase{"InvalidUtf8", answer("\"\xC3\x28\"\n"), std::nullopt},
        ReplyCase{"TooDeep", answer(std::string(129, '[') + std::string(129, ']') + "\n"), std::nullopt},
        ReplyCase{"AnswerAfterTheReceiveTimeout", {.reply = {{"{}\n", 900ms}}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeRequest, RequestTooLongIsNeverWritten) {
    TempFolder folder;
    const std::string path = folder.path() + "/bridge.sock";
    SocketPeer peer(path, answer("{}\n"));
    // {"arguments":{"text":"…"},"name":"corvella_search"} and "\n": the text makes the line one byte
    // too long, or exactly long enough.
    const std::size_t overhead =
        std::string(R"({"arguments":{"text":""},"name":"corvella_search"})").size() + 1;
    const auto with_text = [](std::size_t length) {
        return json{{"name", "corvella_search"}, {"arguments", {{"text", std::string(length, 'x')}}}};
    };

    EXPECT_FALSE(request(path, with_text(max_line_bytes - overhead + 1), quick).has_value());
    peer.finish();
    EXPECT_EQ(peer.received(), "");

    SocketPeer second(path + "2", answer("{}\n"));
    EXPECT_TRUE(request(path + "2", with_text(max_line_bytes - overhead), quick).has_value());
    second.finish();
    EXPECT_EQ(second.received().size(), max_line_bytes);
}

TEST(BridgeRequest, SendTimeoutWhenTheApplicationDoesNotRead) {
    TempFolder folder;
    const std::string path = folder.path() + "/bridge.sock";
    SocketPeer peer(path, {.read_request = false, .reply = {}});
    // Larger than the socket buffers, so the write has to wait for a reader that never comes.
    const json big = {{"name", "corvella_search"}, {"arguments", {{"query", std::string(500'000, 'q')}}}};

    EXPECT_FALSE(request(path, big, quick).has_value());
    peer.finish();
}

TEST(BridgeRequest, NoListener) {
    TempFolder folder;
    // No file at all.
    EXPECT_FALSE(request(folder.path() + "/bridge.sock", search_request, quick).has_value());
    // A socket file left behind by an application that is gone.
    const std::string stale = folder.path() + "/stale.sock";
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    EXPECT_FALSE(request(stale, search_request, quick).has_value());
    // A regular file.
    const std::string regular = folder.path() + "/regular";
    ::close(::creat(regular.c_str(), 0600));
    EXPECT_FALSE(request(regular, search_request, quick).has_value());
}

TEST(BridgeRequest, SocketPathLimits) {
    TempFolder folder;
    const std::string longest = folder.path_of_length(max_socket_path_bytes);
    {
        SocketPeer peer(longest, answer("{}\n"));
        EXPECT_EQ(request(longest, search_request, quick), json::object());
        peer.finish();
        EXPECT_EQ(peer.received(), search_line);
    }

    // 108 bytes fill sun_path without room for the NUL. A listener sits at that exact name and one
    // at its first 107 bytes: neither may be reached.
    const std::string too_long = longest + "s";
    SocketPeer at_full_name(too_long, answer("{}\n"));
    SocketPeer at_prefix(longest, answer("{}\n"));
    EXPECT_FALSE(request(too_long, search_request, quick).has_value());
    at_full_name.finish();
    at_prefix.finish();
    EXPECT_FALSE(at_full_name.connected());
    EXPECT_FALSE(at_prefix.connected());

    // A NUL would cut the path short, at a listener of the shorter name.
    const std::string short_path = folder.path() + "/a";
    SocketPeer at_short(short_path, answer("{}\n"));
    EXPECT_FALSE(request(short_path + std::string("\0b", 2), search_request, quick).has_value());
    EXPECT_FALSE(request("", search_request, quick).has_value());
    at_short.finish();
    EXPECT_FALSE(at_short.connected());
}

} // namespace
} // namespace corvella_mcp::bridge
