#include "content/compose/markup.h"

#include <gtest/gtest.h>
#include <string>

namespace markup = corvella::content::compose::markup;

TEST(HasFormatting, DecisionTable) {
    const std::string image = "![](cid:corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png)";
    struct Case {
        std::string text;
        bool formatted;
    };
    const Case cases[] = {
        {"", false},
        {"Hello there.\n\nSee you.", false},
        {"- item", true},
        {" - item", false},
        {"-item", false},
        {"# Title", true},
        {"## Title", true},
        {"### Title", false},
        {"text\n1. one", true},
        {"12) twelve", true},
        {"123. x", true},
        {"1234. x", false},
        {"\xE2\x80\xA2 item", true},
        {"see [the site](https://example.com)", false},
        {"a **bold** word", true},
        {"a ~~gone~~ word", true},
        {"an _it_ word", true},
        {"snake_case_only", false},
        {"2 * 3 * 4", false},
        // A pasted image needs the HTML part: without it the image would never be sent.
        {"look:\n" + image, true},
        {image, true},
        {"![](https://example.com/p.png)", false},
        // The carriage return of a CR LF break is not part of the line.
        {"plain\r\n- item\r\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markup::has_formatting(c.text), c.formatted) << c.text;
}
