#include "content/rich/view.h"

#include "base/text/unicode.h"
#include "content/readable/text.h"
#include "content/rich/cascade.h"
#include "content/rich/document.h"
#include "content/rich/sanitize.h"
#include "content/rich/styles.h"

#include <array>
#include <curl/curl.h>
#include <glib.h>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace corvella::content::rich {
namespace {

using cascade::read_length;
using cascade::read_size;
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

// An attribute's value as the parser read it (character references decoded), or null.
const char* attribute(const GumboNode& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.v.element.attributes, name);
    return found != nullptr ? found->value : nullptr;
}

// Lower-cased, with every white-space character removed: "Display: None" reads "display:none".
std::string compact(std::string_view style) {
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

std::string compact_style(const GumboNode& element) {
    const char* style = attribute(element, "style");
    return style == nullptr ? std::string() : compact(style);
}

// The value the browser uses for one property of a compact declaration list: the last
// declaration of that name, unless an earlier one is marked "!important".
std::optional<std::string_view> declared(std::string_view compact, std::string_view name) {
    std::optional<std::string_view> normal;
    std::optional<std::string_view> important;
    std::size_t start = 0;
    while (start < compact.size()) {
        std::size_t end = compact.find(';', start);
        if (end == std::string_view::npos) {
            end = compact.size();
        }
        std::string_view piece = compact.substr(start, end - start);
        start = end + 1;
        if (piece.size() <= name.size() || !piece.starts_with(name) || piece[name.size()] != ':') {
            continue;
        }
        piece.remove_prefix(name.size() + 1);
        if (piece.ends_with("!important")) {
            piece.remove_suffix(std::string_view("!important").size());
            important = piece;
        } else {
            normal = piece;
        }
    }
    return important ? important : normal;
}

std::optional<float> declared_length(std::string_view compact, std::string_view name) {
    const auto value = declared(compact, name);
    return value ? read_length(*value) : std::nullopt;
}

// The size the view gives the element along one axis: its CSS size, else its attribute, capped
// by a CSS maximum. Unknown (auto, a percentage) stays unknown.
std::optional<float> shown_size(const GumboNode* element, const char* name, std::string_view compact) {
    std::optional<float> size;
    if (const auto css = declared(compact, name)) {
        size = read_length(*css);
    } else if (const char* value = element != nullptr ? attribute(*element, name) : nullptr) {
        size = read_size(value);
    }
    const auto maximum = declared_length(compact, std::string("max-") + name);
    if (maximum && (!size || *maximum < *size)) {
        size = maximum;
    }
    return size;
}

// A table cell that holds text or elements grows to them: its declared sizes are only its least.
bool grows_to_content(const GumboNode* element) {
    if (element == nullptr ||
        (element->v.element.tag != GUMBO_TAG_TD && element->v.element.tag != GUMBO_TAG_TH)) {
        return false;
    }
    const GumboVector& children = element->v.element.children;
    for (unsigned c = 0; c < children.length; ++c) {
        const auto type = static_cast<const GumboNode*>(children.data[c])->type;
        if (type == GUMBO_NODE_TEXT || type == GUMBO_NODE_ELEMENT) {
            return true;
        }
    }
    return false;
}

// Whether the view would show nothing a reader can see of what this style (and, for an element,
// its size attributes) holds: at most 2 by 2 pixels, no more than 2 pixels along either maximum,
// hidden, fully transparent or placed off screen.
bool shows_nothing(const GumboNode* element, std::string_view compact) {
    const auto width = shown_size(element, "width", compact);
    const auto height = shown_size(element, "height", compact);
    if (width && height && *width <= 2.0f && *height <= 2.0f && !grows_to_content(element)) {
        return true;
    }
    for (const char* maximum : {"max-width", "max-height"}) {
        if (const auto size = declared_length(compact, maximum); size && *size <= 2.0f) {
            return true;
        }
    }
    if (declared(compact, "display") == "none") {
        return true;
    }
    if (const auto visibility = declared(compact, "visibility");
        visibility == "hidden" || visibility == "collapse") {
        return true;
    }
    if (auto opacity = declared(compact, "opacity")) {
        const bool percent = opacity->ends_with('%');
        if (percent) {
            opacity->remove_suffix(1);
        }
        if (const auto value = read_size(*opacity); value && *value <= (percent ? 1.0f : 0.01f)) {
            return true;
        }
    }
    for (const char* offset : {"left", "top", "right", "margin-left", "margin-top", "text-indent"}) {
        if (const auto value = declared_length(compact, offset); value && *value <= -100.0f) {
            return true;
        }
    }
    return false;
}

// The address as the web view resolves it against a page of its own: tabs and line breaks go
// anywhere and controls and spaces at the start (WHATWG URL), and an address that begins with two
// slashes, or names the web scheme without any, reaches a host all the same: it reads as https.
std::string web_address(std::string_view url) {
    std::string address;
    for (char c : url) {
        if (c == '\t' || c == '\n' || c == '\r' ||
            (address.empty() && static_cast<unsigned char>(c) <= 0x20)) {
            continue;
        }
        address.push_back(c == '\\' ? '/' : c);
    }
    if (address.starts_with("//")) {
        return "https:" + address;
    }
    const std::string lower = ascii_lower(std::string_view(address).substr(0, 6));
    for (std::string_view scheme : {"http:", "https:"}) {
        if (lower.starts_with(scheme)) {
            std::string_view rest = std::string_view(address).substr(scheme.size());
            while (rest.starts_with('/')) {
                rest.remove_prefix(1);
            }
            return std::string(scheme) + "//" + std::string(rest);
        }
    }
    return address;
}

// The lower-case host of an http(s) URL, absolute or scheme-relative, or nothing.
std::optional<std::string> web_host(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, web_address(url).c_str(), 0) != CURLUE_OK) {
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

// An open-tracking address, whatever the size of what loads it.
bool tracking_address(std::string_view address, const std::string& host) {
    const bool platform = tracker_platform(host).has_value();
    const std::string lower_src = ascii_lower(address);
    const std::size_t at = lower_src.find(host);
    const std::string_view path = at == std::string::npos
                                      ? std::string_view(lower_src)
                                      : std::string_view(lower_src).substr(at + host.size());
    const bool suspicious = contains_any(path, {"/track/open", "/wf/open", "/open.php", "/e/o/", "/trk/open",
                                                "/pixel", "/beacon", "/open.aspx"});
    return (suspicious && (platform || contains(path, "open"))) || host.starts_with("mailtrack.") ||
           host.starts_with("mailstat.") || host.starts_with("pixel.");
}

// The name the privacy row shows for a tracker served from `host`.
std::string tracker_display_name(const std::string& host) {
    if (auto platform = tracker_platform(host)) {
        return std::string(*platform);
    }
    std::string_view bare = host;
    while (bare.starts_with("www.")) {
        bare.remove_prefix(4);
    }
    return std::string(bare);
}

// The name to show for an image that is a tracking pixel (its platform or its host), or nothing.
// `surrounded`: the sheet or the image's ancestors leave nothing of it to see.
std::optional<std::string> tracker_name(const GumboNode& image, bool surrounded) {
    const char* src_value = attribute(image, "src");
    if (src_value == nullptr) {
        return std::nullopt;
    }
    const std::string_view src = text::trim(src_value);
    const auto host = web_host(src);
    if (!host) {
        return std::nullopt;
    }
    if (!surrounded && !shows_nothing(&image, compact_style(image)) && !tracking_address(src, *host)) {
        return std::nullopt;
    }
    return tracker_display_name(*host);
}

// Cuts the remote references of style text that track the reader, naming each in `trackers`: a
// beacon behind an attribute selector (it reports what the message holds or where the reader
// points) or behind a pseudo-class the reader's pointer, focus or history turns on (it reports
// what the reader does, when it does it), one whose declarations show nothing, or an open-tracking
// address. `carrier` is the element whose style attribute this is, if any: its size attributes
// count too.
// `arming` holds what those rules reach elsewhere: a custom property or an animation that carries
// the address to them.
// `hidden` holds the backgrounds the cascade judged as hidden images: the sheet's blocks that give
// them, and whether this style attribute gives one.
std::string cut_style_trackers(std::string_view css, const GumboNode* carrier, const styles::Arming& arming,
                               const cascade::Hidden& hidden, std::vector<std::string>& trackers) {
    return styles::cut_references(css, arming, [&](const styles::Reference& reference) {
        const auto host = web_host(reference.address);
        if (!host) {
            return false;
        }
        const std::string property = ascii_lower(reference.property);
        const bool background = property == "background" || property == "background-image";
        const bool hidden_background =
            background && (carrier != nullptr ? hidden.styles.contains(carrier)
                                              : hidden.sheet_backgrounds.contains(reference.block));
        if (!reference.attribute_rule && !reference.interaction_rule && !reference.armed &&
            !hidden_background && !shows_nothing(carrier, compact(reference.declarations)) &&
            !tracking_address(reference.address, *host)) {
            return false;
        }
        trackers.push_back(tracker_display_name(*host));
        return true;
    });
}

struct Trackers {
    std::vector<Tracker> images;                              // tracking images, to cut whole
    std::vector<std::string> names;                           // every tracker, in document order
    std::unordered_map<const GumboNode*, std::string> styles; // style attributes with trackers cut
};

// The trackers among the images and style attributes of the parsed tree. Reading the tree rather
// than the markup means that the elements found are the ones the sanitiser and the web view will
// see, whatever comment forms, bogus comments, CDATA or raw text elements surround them.
// `hidden` holds what the sheet or their ancestors hide (see cascade::hidden_media).
Trackers find_trackers(const document::Document& parsed, const cascade::Hidden& hidden,
                       const styles::Arming& arming) {
    const std::unordered_set<const GumboNode*>& surrounded = hidden.images;
    Trackers found;
    document::for_each_element(parsed.root(), [&](const GumboNode& element) {
        if (element.v.element.tag == GUMBO_TAG_IMG) {
            if (auto name = tracker_name(element, surrounded.contains(&element))) {
                found.images.push_back({&element, *name});
                found.names.push_back(std::move(*name));
                return;
            }
        }
        if (const char* style = attribute(element, "style")) {
            const std::string css = styles::sanitize_css(style);
            const std::size_t before = found.names.size();
            std::string cut = cut_style_trackers(css, &element, arming, hidden, found.names);
            if (found.names.size() != before) {
                found.styles.emplace(&element, std::move(cut));
            }
        }
    });
    return found;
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
    // The sheet as the view will read it: the size and visibility it gives an image count as much
    // as the image's own.
    const std::string sheet_text =
        styles::sanitize_css(styles::remove_dark_blocks(styles::collect_styles(*tree)));
    const cascade::Hidden hidden = cascade::hidden_media(*tree, sheet_text, [](const GumboNode& image) {
        const char* src = attribute(image, "src");
        const std::string scheme = src == nullptr ? std::string() : ascii_lower(text::trim(src).substr(0, 8));
        return scheme.starts_with("http://") || scheme.starts_with("https://");
    });
    std::vector<std::string> inline_styles;
    document::for_each_element(tree->root(), [&](const GumboNode& element) {
        if (const char* style = attribute(element, "style")) {
            inline_styles.push_back(styles::sanitize_css(style));
        }
    });
    const styles::Arming arming = styles::read_arming(
        sheet_text, std::vector<std::string_view>(inline_styles.begin(), inline_styles.end()));
    Trackers trackers = find_trackers(*tree, hidden, arming);
    std::vector<const GumboNode*> pixels;
    for (const auto& tracker : trackers.images) {
        pixels.push_back(tracker.element);
    }
    rich.trackers = std::move(trackers.names);
    tree->detach(pixels);

    sanitize::FilterContext context;
    if (!large) {
        context.inline_images = inline_images(message);
    }
    context.styles = std::move(trackers.styles);
    const std::string sheet(
        text::trim(cut_style_trackers(sheet_text, nullptr, arming, hidden, rich.trackers)));
    std::shared_ptr<const document::Document> parsed = std::move(tree);
    const std::string body = sanitize::clean(*parsed, context);
    rich.html = sheet.empty() ? body : "<style>" + sheet + "</style>" + body;
    rich.cleaned_links = context.cleaned_links.load();
    return {std::move(rich), source, std::move(parsed)};
}

} // namespace corvella::content::rich
