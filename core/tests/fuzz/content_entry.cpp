#include "content_entry.h"

#include "content/readable/text.h"
#include "content/rich/document.h"
#include "content/rich/sanitize.h"
#include "content/rich/styles.h"
#include "content/rich/view.h"
#include "ingest/record.h"

#include <string_view>

namespace corvella::fuzz {

void content_one_input(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ingest::FetchedMessage fetched;
    fetched.raw = std::string(bytes);
    fetched.uid = 1;
    (void)ingest::record(fetched, "me@corvella.test");

    // The same bytes as the HTML of a bulk message, so that they reach the sanitiser even when
    // they do not read as a designed MIME message.
    message::Message message;
    message.headers.emplace_back("List-Id", "<fuzz.example>");
    message.parts.push_back(
        {.has_content_type = true, .type = "text", .subtype = "html", .body = fetched.raw});
    message.html_body = {0};
    message.text_body = {0};
    (void)content::rich::present(message, false, false);

    content::rich::sanitize::FilterContext context;
    (void)content::rich::sanitize::clean(bytes, context);
    (void)content::readable::html_lines(bytes);
    (void)content::rich::styles::sanitize_css(content::rich::styles::remove_dark_blocks(
        content::rich::styles::collect_styles(*content::rich::document::parse(bytes))));
}

} // namespace corvella::fuzz
