#include "content_entry.h"

#include "connectors/gmail/content.h"
#include "connectors/gmail/parse.h"
#include "connectors/gmail/view.h"
#include "connectors/gmail/view/sanitize.h"
#include "connectors/gmail/view/styles.h"

#include <string_view>

namespace corvella::fuzz {

void content_one_input(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace connectors::gmail;

    parse::FetchedMessage fetched;
    fetched.raw = std::string(bytes);
    fetched.uid = 1;
    (void)parse::record(fetched, "me@corvella.test");

    // The same bytes as the HTML of a bulk message, so that they reach the sanitiser even when
    // they do not read as a designed MIME message.
    parse::Message message;
    message.headers.emplace_back("List-Id", "<fuzz.example>");
    message.parts.push_back(
        {.has_content_type = true, .type = "text", .subtype = "html", .body = fetched.raw});
    message.html_body = {0};
    message.text_body = {0};
    (void)view::present(message, false, false);

    view::sanitize::FilterContext context;
    (void)view::sanitize::clean(bytes, context);
    (void)content::html_lines(bytes);
    (void)view::styles::sanitize_css(view::styles::remove_dark_blocks(view::styles::collect_styles(bytes)));
}

} // namespace corvella::fuzz
