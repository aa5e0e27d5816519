// Which attachments a forward carries.
#include "outbox/forward.h"

#include <gtest/gtest.h>

namespace corvella::outbox::forward {
namespace {

// The MIME type is the same for every file, so a risky file can only be told by its name.
domain::MailAttachment attachment(std::string section, std::string name, std::uint64_t size,
                                  bool is_inline = false) {
    domain::MailAttachment a;
    a.section = std::move(section);
    a.name = std::move(name);
    a.mime = "application/octet-stream";
    a.size = size;
    a.is_inline = is_inline;
    return a;
}

std::vector<std::string> sections(const std::vector<domain::MailAttachment>& list) {
    std::vector<std::string> out;
    for (const auto& a : list)
        out.push_back(a.section);
    return out;
}

TEST(Forward, Selected) {
    const std::vector<domain::MailAttachment> message = {
        attachment("2", "a.pdf", 1), attachment("3", "logo.png", 1, true), attachment("4", "b.pdf", 1)};
    // Without a choice the inline image is kept too; leaving it out is the work of pick.
    EXPECT_EQ(sections(selected(message, std::nullopt).value()), (std::vector<std::string>{"2", "3", "4"}));
    // Asked for as 4 then 2, the files still come back in message order.
    EXPECT_EQ(sections(selected(message, std::vector<std::string>{"4", "2"}).value()),
              (std::vector<std::string>{"2", "4"}));
    EXPECT_TRUE(selected(message, std::vector<std::string>{})->empty());
    // One unknown section fails the whole choice, even though section 2 exists.
    EXPECT_EQ(selected(message, std::vector<std::string>{"2", "9"}).error(), "attachment_missing");
    EXPECT_EQ(selected(message, std::vector<std::string>{"3"}).error(), "attachment_missing"); // inline
}

TEST(Forward, PickKeepsWithinTheLimitAndSkipsRiskyNames) {
    constexpr std::uint64_t mib = 1024 * 1024;
    // a.dat takes 10 MiB and b.dat would make 20, over the limit, so it is skipped. c.dat is still
    // tried after that and fits, at 15. The inline logo.png lands in neither list.
    auto picked = pick({attachment("2", "a.dat", 10 * mib), attachment("3", "b.dat", 10 * mib),
                        attachment("4", "c.dat", 5 * mib), attachment("5", "logo.png", 1, true),
                        attachment("6", "run.exe", 1)});
    EXPECT_EQ(sections(picked.picked), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(picked.skipped, (std::vector<std::string>{"b.dat", "run.exe"}));
}

} // namespace
} // namespace corvella::outbox::forward
