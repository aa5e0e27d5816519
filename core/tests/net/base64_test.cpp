// RFC 4648 Base64 both ways: the section 10 vectors, every byte value, and the strict decoder's
// refusals.

#include "net/transport.h"

#include <gtest/gtest.h>
#include <string>

namespace corvella::net {
namespace {

TEST(Base64, TheRfcVectorsGoBothWays) {
    // The last two rows reach the + and / of the alphabet. The explicit lengths matter: without
    // its 3, the string starting with a zero byte would be empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
        {std::string("\xFB\xEF", 2), "++8="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encode_base64(bytes), text);
        EXPECT_EQ(decode_base64(text), bytes) << text;
    }
}

TEST(Base64, EveryByteValueComesBack) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // The lengths 0, 85, 170 and 255 leave remainders 0, 1, 2 and 0 when divided by 3, which
    // covers each padding form.
    for (std::size_t length = 0; length <= bytes.size(); length += 85)
        EXPECT_EQ(decode_base64(encode_base64(bytes.substr(0, length))), bytes.substr(0, length)) << length;
    EXPECT_EQ(decode_base64(encode_base64(bytes)), bytes);
}

TEST(Base64, StrictDecodingRefuses) {
    // Refused are missing or misplaced padding, text after the padding, spaces and foreign
    // characters, and the URL alphabet's - and _.
    for (const char* text :
         {"Zg=", "Zm9vY", "Zm9v!mFy", "Zm9v YmE", "Z===", "Zg=a", "Zg==Zg==", "=Zg=", "Zm-_"})
        EXPECT_EQ(decode_base64(text), std::nullopt) << text;
}

} // namespace
} // namespace corvella::net
