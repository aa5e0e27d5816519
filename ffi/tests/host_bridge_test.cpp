/*
 * Checks the bridge between the engine and the application's host by putting a recording host
 * behind it, and checks the text form of code notices in both directions. The bridge tests make
 * calls through AppHostBridge or HostTextModel, then compare what the host received or what came
 * back. The notice tests need no host: they compare written text byte for byte, read it back, and
 * run a table of accepted and refused inputs.
 */
#include "code_notice.h"
#include "host_bridge.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace corvella;
using namespace corvella::engine;

namespace {

// Turns each recorded call into one string, so a single vector shows arguments, order and count
// together. The two text model methods return fixed or echoed values and leave no record.
class RecordingHost : public AppHost {
public:
    void emit(std::string event, std::string payload) override {
        calls.push_back("emit " + event + " " + payload);
    }
    bool notify(std::string title, std::string body) override {
        calls.push_back("notify " + title + " " + body);
        return answer;
    }
    bool notify_code(std::string locale, std::string title, std::string body, std::string notice) override {
        calls.push_back("notify_code " + locale + " " + title + " " + body + " " + notice);
        return answer;
    }
    bool open_url(std::string url) override {
        calls.push_back("open_url " + url);
        return answer;
    }
    bool open_path(std::string path) override {
        calls.push_back("open_path " + path);
        return answer;
    }
    bool reveal_path(std::string path) override {
        calls.push_back("reveal_path " + path);
        return answer;
    }
    void focus() override { calls.push_back("focus"); }
    std::string text_availability() override { return "notReady"; }
    corvella::host::TextReply text_generate(std::string instructions, std::string prompt) override {
        // The "|" keeps the two arguments apart, so swapped or altered texts would show in the
        // reply.
        return {"available", instructions + "|" + prompt, std::nullopt};
    }
    bool copy_text(std::string text) override {
        calls.push_back("copy_text " + text);
        return answer;
    }

    // Read at the time of each call, so a test can change it between calls.
    bool answer = true;
    std::vector<std::string> calls;
};

} // namespace

TEST(AppHostBridge, ForwardsEachCallWithPlainTexts) {
    // The test keeps its own pointer because it changes the answer and reads the calls after the
    // bridge has been given the host.
    auto app = std::make_shared<RecordingHost>();
    AppHostBridge bridge(app);
    // The keys go in as changed, accountId and are expected in sorted order, in compact form.
    bridge.emit("gmail:sync", {{"changed", 2}, {"accountId", "x"}});
    EXPECT_TRUE(bridge.open_url("https://example.com/"));
    // The literal is split because "b" is a hex digit and would otherwise extend the \xff escape.
    // The byte 0xff cannot occur in UTF-8, and the host is expected to get U+FFFD (ef bf bd) in
    // its place.
    EXPECT_TRUE(bridge.open_path("/tmp/a\xff"
                                 "b.pdf"));
    EXPECT_TRUE(bridge.reveal_path("/tmp/ok.eml"));
    bridge.focus();
    // From here the host refuses, which shows that the bridge returns the host's answer and not a
    // constant true.
    app->answer = false;
    EXPECT_FALSE(bridge.notify("Título", "Corpo"));
    // The empty sender and account must leave no keys in the recorded notice.
    EXPECT_FALSE(bridge.notify_code("pt-BR", "T", "B", host::CodeNotice{"acc", "m1", "t1", "123", "", ""}));
    EXPECT_FALSE(bridge.copy_text("482913"));
    EXPECT_EQ(app->calls, (std::vector<std::string>{
                              "emit gmail:sync {\"accountId\":\"x\",\"changed\":2}",
                              "open_url https://example.com/",
                              "open_path /tmp/a\xef\xbf\xbd"
                              "b.pdf",
                              "reveal_path /tmp/ok.eml",
                              "focus",
                              "notify Título Corpo",
                              "notify_code pt-BR T B {\"a\":\"acc\",\"m\":\"m1\",\"t\":\"t1\",\"c\":\"123\"}",
                              "copy_text 482913",
                          }));
}

TEST(HostTextModel, PassesTheHostsAnswersUnchanged) {
    HostTextModel model(std::make_shared<RecordingHost>());
    EXPECT_EQ(model.availability(), "notReady");
    EXPECT_EQ(model.generate("inst", "prompt"),
              (corvella::host::TextReply{"available", "inst|prompt", std::nullopt}));
}

TEST(CodeNotice, WritesOnlyTheKeysItHasAndReadsBackEscapedTexts) {
    host::CodeNotice full{"acc", "m1", "t1", "12\"3\\4", "Banco <no-reply@banco.com>", "eu@example.com"};
    auto text = write_code_notice(full);
    EXPECT_EQ(text, "{\"a\":\"acc\",\"m\":\"m1\",\"t\":\"t1\",\"c\":\"12\\\"3\\\\4\",\"sender\":\"Banco "
                    "<no-reply@banco.com>\",\"account\":\"eu@example.com\"}");
    auto back = read_code_notice(text);
    // Stops the test here on a failed read, since the lines below dereference the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code, "12\"3\\4");
    EXPECT_EQ(back->sender, full.sender);
    EXPECT_EQ(back->account, full.account);
}

// The shared example the application's decoder reads: the writer gives its compact form exactly.
TEST(CodeNotice, WritesTheWireExamples) {
    std::ifstream in(std::string(CORVELLA_WIRE_EXAMPLES) + "/code_notice.json");
    // ordered_json keeps the key order of the file, so dump() can be compared with the writer's
    // output; plain json would sort the keys and put "account" before "c".
    const auto examples = nlohmann::ordered_json::parse(in);
    const std::pair<const char*, host::CodeNotice> cases[] = {
        {"full", {"acc1", "m3", "t3", "482913", "Banco Exemplo <no-reply@banco.com>", "eu@exemplo.com.br"}},
        {"bare", {"acc1", "m3", "t3", "482913", "", ""}}};
    for (const auto& [name, notice] : cases)
        EXPECT_EQ(write_code_notice(notice), examples.at(name).dump()) << name;
    // An example added to the file without a case here fails the test.
    EXPECT_EQ(examples.size(), std::size(cases));
}

TEST(CodeNotice, ReaderRules) {
    struct Case {
        const char* text;
        bool reads;
    };
    // Key order, surrounding spaces and unknown keys do not matter in an object, and an array of
    // four or six strings reads too. A known key given twice is refused even with equal values,
    // while a repeated unknown key passes. An absent sender is fine, but a null one is not.
    const Case cases[] = {
        {"{\"a\":\"1\",\"m\":\"2\",\"t\":\"3\",\"c\":\"4\"}", true},
        {" {\"c\":\"4\",\"t\":\"3\",\"m\":\"2\",\"a\":\"1\",\"extra\":[1]} ", true},
        {"[\"1\",\"2\",\"3\",\"4\"]", true},
        {"[\"1\",\"2\",\"3\",\"4\",\"s\",\"acc\"]", true},
        {"[\"1\",\"2\",\"3\"]", false},
        {"{\"a\":\"1\",\"m\":\"2\",\"t\":\"3\"}", false},
        {"{\"a\":1,\"m\":\"2\",\"t\":\"3\",\"c\":\"4\"}", false},
        {"{\"a\":\"1\",\"a\":\"1\",\"m\":\"2\",\"t\":\"3\",\"c\":\"4\"}", false},
        {"{\"a\":\"1\",\"m\":\"2\",\"t\":\"3\",\"c\":\"4\",\"sender\":\"s\",\"sender\":\"s\"}", false},
        {"{\"a\":\"1\",\"m\":\"2\",\"t\":\"3\",\"c\":\"4\",\"x\":1,\"x\":{\"k\":1,\"k\":2}}", true},
        {"{\"a\":\"1\",\"m\":\"2\",\"t\":\"3\",\"c\":\"4\",\"sender\":null}", false},
        {"{\"a\":\"1\",\"m\":\"2\",\"t\":\"3\",\"c\":\"4\"} x", false},
        {"", false},
        {"not json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_code_notice(c.text).has_value(), c.reads) << c.text;
}
