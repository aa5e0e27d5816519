#include "connectors/gmail/content.h"

#include <gtest/gtest.h>

namespace corvella::connectors::gmail::content {
namespace {

TEST(LooksLikeHtml, Smoke) {
    EXPECT_TRUE(looks_like_html("<P>a<BR>"));
}

} // namespace
} // namespace corvella::connectors::gmail::content
