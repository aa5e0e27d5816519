#include "domain/invite_json.h"
#include "examples.h"
#include "fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace corvella::wire::examples {
namespace {

std::string case_name(const testing::TestParamInfo<Example>& info) {
    std::string name = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class WireExample : public testing::TestWithParam<Example> {};

// Only white space is normalised: the file is pretty-printed, the writer compact. Key order, key
// spelling, number forms and escapes must match exactly.
TEST_P(WireExample, WriterProducesTheExampleByteForByte) {
    const Example& example = GetParam();
    const std::string written = example.written();
    const std::string expected = load(example.file, example.name).dump();
    if (written == expected)
        return;
    // The texts run to kilobytes: show where they part.
    const auto at = static_cast<std::size_t>(std::ranges::mismatch(written, expected).in1 - written.begin());
    const std::size_t from = at < 80 ? 0 : at - 80;
    ADD_FAILURE() << "the writer parts from the example at byte " << at << "\n  written: …"
                  << written.substr(from, 160) << "\n  example: …" << expected.substr(from, 160);
}

INSTANTIATE_TEST_SUITE_P(Mailbox, WireExample, testing::ValuesIn(mailbox_examples()), case_name);
INSTANTIATE_TEST_SUITE_P(Results, WireExample, testing::ValuesIn(result_examples()), case_name);

// An example without a writer case would be read by the application's tests while pinning nothing
// on this side; a case without an example fails above.
TEST(WireExamples, EveryExampleOfTheFolderHasAWriterCase) {
    std::map<std::string, std::set<std::string>> cases;
    for (const auto& list : {mailbox_examples(), result_examples()})
        for (const Example& e : list)
            cases[e.file].insert(e.name);
    std::map<std::string, std::set<std::string>> files;
    for (const auto& [file, names] : catalogue())
        files[file].insert(names.begin(), names.end());
    // The code notice is no command answer: the host bridge writes it, and its test holds the case.
    files.erase("code_notice.json");
    EXPECT_EQ(files, cases);
}

// The invitation has two writers, the stored column's and the message view's; both must give one form.
TEST(WireExamples, MessageCarriesTheStoredInvitationForm) {
    EXPECT_EQ(load("message.json", "meeting")["invite"].dump(), load("invite.json", "meeting").dump());
}

TEST(WireExamples, StoredInvitationReaderReadsEveryExample) {
    const std::pair<const char*, domain::invite::Invite> cases[] = {
        {"meeting", invite_meeting()}, {"all_day", invite_all_day()}, {"bare", invite_bare()}};
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        auto read = domain::invite::json::from_text(load("invite.json", name).dump());
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, expected);
    }
}

} // namespace
} // namespace corvella::wire::examples
