#include "content/rich/view.h"

#include "base/text/unicode.h"
#include "content/readable/text.h"
#include "content/rich/document.h"
#include "content/rich/sanitize.h"
#include "content/rich/styles.h"

#include <array>
#include <charconv>
#include <curl/curl.h>
#include <glib.h>
#include <memory>

namespace corvella::content::rich {
namespace {

using text::ascii_lower;

struct Platform {
    std::string_view domain;
    std::string_view name;
};

// Sending and tracking platforms whose open-tracking pixels we recognise by host.
constexpr std::array<Platform, 22> tracker_platforms{{
    {"list-manage.com", "Mailchimp"},
    {"mailchimp.com", "Mailchimp"},
    {"mcusercontent.com", "Mailchimp"},
    {"hubspot.com", "HubSpot"},
    {"hubspotemail.net", "HubSpot"},
    {"hubspotlinks.com", "HubSpot"},
    {"klaviyo.com", "Klaviyo"},
    {"klaviyomail.com", "Klaviyo"},
    {"rdstation.com.br", "RD Station"},
    {"rdstation.com", "RD Station"},
    {"sendgrid.net", "SendGrid"},
    {"mandrillapp.com", "Mandrill"},
    {"mailgun.org", "Mailgun"},
    {"exacttarget.com", "Salesforce"},
    {"sparkpostmail.com", "SparkPost"},
    {"mailerlite.com", "MailerLite"},
    {"activehosted.com", "ActiveCampaign"},
    {"substack.com", "Substack"},
    {"mailtrack.io", "Mailtrack"},
    {"superhuman.com", "Superhuman"},
    {"streak.com", "Streak"},
    {"customer.io", "Customer.io"},
}};

bool host_matches(std::string_view host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (auto needle : needles) {
        if (contains(text, needle)) {
            return true;
        }
    }
    return false;
}

std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t found = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++found;
    }
    return found;
}

bool is_bulk(const message::Message& message) {
    if (message.header("List-Unsubscribe") || message.header("List-Id")) {
        return true;
    }
    if (auto precedence = message.header("Precedence")) {
        const std::string value = ascii_lower(text::trim(*precedence));
        if (value == "bulk" || value == "list" || value == "junk") {
            return true;
        }
    }
    if (auto submitted = message.header("Auto-Submitted")) {
        const std::string value = ascii_lower(text::trim(*submitted));
        if (value != "no") {
            return true;
        }
    }
    return message.header("Feedback-ID").has_value();
}

bool is_designed(std::string_view lower, bool bulk) {
    const std::size_t tables = count(lower, "<table");
    const std::size_t images = count(lower, "<img");
    const bool styled = contains(lower, "<style") || contains(lower, "bgcolor");
    const bool background = contains(lower, "background-color");
    if (styled && bulk) {
        return true;
    }
    if (styled) {
        return tables >= 1 || images >= 2;
    }
    if (bulk) {
        return tables >= 1 || images >= 1 || background;
    }
    return tables >= 2 || images >= 2 || (tables == 1 && (images == 1 || background));
}

// A size as e-mail HTML writes it: "1", "1px", " 2.0 px". Plain decimal only.
std::optional<float> read_size(std::string_view text) {
    std::string_view value = text::trim(text);
    while (value.ends_with("px")) {
        value.remove_suffix(2);
    }
    value = text::trim(value);
    if (value.starts_with('+')) {
        value.remove_prefix(1);
        if (value.starts_with('-') || value.starts_with('+')) {
            return std::nullopt;
        }
    }
    if (value.empty()) {
        return std::nullopt;
    }
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' && c != '-' &&
            c != '+') {
            return std::nullopt; // no "inf", "nan" or hexadecimal
        }
    }
    float number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

// An attribute's value as the parser read it (character references decoded), or null.
const char* attribute(const GumboNode& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.v.element.attributes, name);
    return found != nullptr ? found->value : nullptr;
}

std::string compact_style(const GumboNode& element) {
    const char* style = attribute(element, "style");
    if (style == nullptr) {
        return {};
    }
    const std::string lower = ascii_lower(style);
    std::string out;
    for (std::size_t pos = 0; pos < lower.size();) {
        std::size_t next = pos;
        const char32_t c = text::next_char(lower, next);
        const std::size_t length = next - pos;
        if (!text::is_white_space(c)) {
            out.append(lower, pos, length);
        }
        pos += length;
    }
    return out;
}

std::optional<float> declaration(std::string_view compact, std::string_view name) {
    std::size_t start = 0;
    while (start <= compact.size()) {
        std::size_t end = compact.find(';', start);
        if (end == std::string_view::npos) {
            end = compact.size();
        }
        const std::string_view piece = compact.substr(start, end - start);
        if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == ':') {
            return read_size(piece.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<float> dimension(const GumboNode& element, const char* name, std::string_view compact) {
    if (const char* value = attribute(element, name)) {
        if (auto size = read_size(value)) {
            return size;
        }
    }
    return declaration(compact, name);
}

// The lower-case host of an absolute http(s) URL, or nothing.
std::optional<std::string> web_host(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::string lower_scheme = ascii_lower(scheme);
    curl_free(scheme);
    if (lower_scheme != "http" && lower_scheme != "https") {
        return std::nullopt;
    }
    char* host = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) {
        return std::nullopt;
    }
    std::string result = ascii_lower(host);
    curl_free(host);
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

struct Tracker {
    const GumboNode* element;
    std::string name;
};

// The name to show for an image that is a tracking pixel (its platform or its host), or nothing.
std::optional<std::string> tracker_name(const GumboNode& image) {
    const char* src_value = attribute(image, "src");
    if (src_value == nullptr) {
        return std::nullopt;
    }
    const std::string_view src = text::trim(src_value);
    const auto host = web_host(src);
    if (!host) {
        return std::nullopt;
    }
    const std::string compact = compact_style(image);
    const auto width = dimension(image, "width", compact);
    const auto height = dimension(image, "height", compact);
    const bool tiny = width && height && *width <= 2.0f && *height <= 2.0f;
    const bool hidden = contains_any(compact, {"display:none", "visibility:hidden", "opacity:0;",
                                               "max-height:0", "max-width:0"}) ||
                        compact.ends_with("opacity:0");
    bool by_address = false;
    if (!tiny && !hidden) {
        const bool platform = tracker_platform(*host).has_value();
        const std::string lower_src = ascii_lower(src);
        const std::size_t at = lower_src.find(*host);
        const std::string_view path = at == std::string::npos
                                          ? std::string_view(lower_src)
                                          : std::string_view(lower_src).substr(at + host->size());
        const bool suspicious = contains_any(path, {"/track/open", "/wf/open", "/open.php", "/e/o/",
                                                    "/trk/open", "/pixel", "/beacon", "/open.aspx"});
        by_address = (suspicious && (platform || contains(path, "open"))) ||
                     host->starts_with("mailtrack.") || host->starts_with("mailstat.") ||
                     host->starts_with("pixel.");
    }
    if (!tiny && !hidden && !by_address) {
        return std::nullopt;
    }
    std::string name;
    if (auto platform = tracker_platform(*host)) {
        name = *platform;
    } else {
        std::string_view bare = *host;
        while (bare.starts_with("www.")) {
            bare.remove_prefix(4);
        }
        name = bare;
    }
    return name;
}

// The tracking pixels among the images of the parsed tree. Reading the tree rather than the markup
// means that the images found are the ones the sanitiser and the web view will see, whatever
// comment forms, bogus comments, CDATA or raw text elements surround them.
std::vector<Tracker> find_trackers(const document::Document& parsed) {
    std::vector<Tracker> trackers;
    document::for_each_element(parsed.root(), [&](const GumboNode& element) {
        if (element.v.element.tag != GUMBO_TAG_IMG) {
            return;
        }
        if (auto name = tracker_name(element)) {
            trackers.push_back({&element, std::move(*name)});
        }
    });
    return trackers;
}

std::map<std::string, std::string> inline_images(const message::Message& message) {
    std::map<std::string, std::string> images;
    for (const auto& part : message.parts) {
        if (!part.content_id || !part.has_content_type || part.type != "image" || !part.binary ||
            part.body.size() > 1'048'576) {
            continue;
        }
        const std::string subtype = ascii_lower(part.subtype);
        if (subtype != "png" && subtype != "jpg" && subtype != "gif" && subtype != "jpeg" &&
            subtype != "webp") {
            continue;
        }
        std::string_view key = text::trim(*part.content_id);
        while (key.starts_with('<')) {
            key.remove_prefix(1);
        }
        while (key.ends_with('>')) {
            key.remove_suffix(1);
        }
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(part.body.data()), part.body.size());
        images[std::string(key)] = "data:image/" + subtype + ";base64," + encoded;
        g_free(encoded);
    }
    return images;
}

// The HTML of the first body followed by the inline text parts after it, each after a rule;
// plain text is escaped and keeps its line breaks.
std::string with_later_parts(const message::Message& message, const message::Part& first) {
    std::string html = first.body;
    const auto& shown = first.is_html() ? message.html_body : message.text_body;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        const message::Part& part = message.parts[shown[i]];
        if (text::trim(part.body).empty()) {
            continue;
        }
        html.append("<hr>");
        if (part.is_html()) {
            html.append(part.body);
            continue;
        }
        html.append("<div style=\"white-space: pre-wrap\">");
        for (char c : part.body) {
            switch (c) {
            case '&':
                html.append("&amp;");
                break;
            case '<':
                html.append("&lt;");
                break;
            case '>':
                html.append("&gt;");
                break;
            default:
                html.push_back(c);
            }
        }
        html.append("</div>");
    }
    return html;
}

} // namespace

std::optional<std::string_view> tracker_platform(std::string_view host) {
    for (const auto& platform : tracker_platforms) {
        if (host_matches(host, platform.domain)) {
            return platform.name;
        }
    }
    return std::nullopt;
}

Presentation present(const message::Message& message, bool from_self, bool large) {
    const message::Part* source = nullptr;
    if (const auto* html = message.first_html(); html != nullptr && html->is_html()) {
        source = html;
    } else if (const auto* text = message.first_text();
               text != nullptr && text->is_plain() && content::readable::looks_like_html(text->body)) {
        source = text;
    }
    if (source == nullptr || from_self) {
        return {};
    }
    const std::string joined = with_later_parts(message, *source);
    const std::string_view html = joined;
    const std::string lower = ascii_lower(html);
    const bool bulk = is_bulk(message);
    if (!bulk && contains_any(lower, {"gmail_quote", "gmail_signature", "divrplyfwdmsg", "type=\"cite\"",
                                      "appendonsend", "moz-cite-prefix", "yahoo_quoted"})) {
        return {};
    }
    if (!is_designed(lower, bulk)) {
        return {};
    }

    domain::MailRich rich;
    std::unique_ptr<document::Document> tree = document::parse(html);
    std::vector<const GumboNode*> pixels;
    for (auto& tracker : find_trackers(*tree)) {
        pixels.push_back(tracker.element);
        rich.trackers.push_back(std::move(tracker.name));
    }
    tree->detach(pixels);

    sanitize::FilterContext context;
    if (!large) {
        context.inline_images = inline_images(message);
    }
    const std::string sheet(
        text::trim(styles::sanitize_css(styles::remove_dark_blocks(styles::collect_styles(*tree)))));
    std::shared_ptr<const document::Document> parsed = std::move(tree);
    const std::string body = sanitize::clean(*parsed, context);
    rich.html = sheet.empty() ? body : "<style>" + sheet + "</style>" + body;
    rich.cleaned_links = context.cleaned_links.load();
    return {std::move(rich), source, std::move(parsed)};
}

} // namespace corvella::content::rich
