#include "content/rich/tags.h"

#include "base/text/unicode.h"

namespace corvella::content::rich::tags {
namespace {

bool is_tag_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string unescape_amp(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        out.push_back(value[i]);
        if (value.substr(i, 5) == "&amp;") {
            i += 4;
        }
    }
    return out;
}

} // namespace

const std::string* Tag::attribute(std::string_view name) const {
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Elements whose content is text up to their own end tag (HTML's raw text and RCDATA elements):
// a "<style" or a comment opener inside a <script> or <title> is not markup.
bool is_raw_text(std::string_view lower_name) {
    for (std::string_view raw :
         {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}) {
        if (lower_name == raw) {
            return true;
        }
    }
    return false;
}

// Where the "</name" that ends a raw text element starts, or the end of `lower`.
std::size_t raw_text_end(std::string_view lower, std::size_t from, std::string_view name) {
    std::string closer = "</";
    closer.append(name);
    while (true) {
        const std::size_t at = lower.find(closer, from);
        if (at == std::string_view::npos) {
            return lower.size();
        }
        const std::size_t after = at + closer.size();
        if (after >= lower.size() || is_tag_space(lower[after]) || lower[after] == '/' ||
            lower[after] == '>') {
            return at;
        }
        from = at + 1;
    }
}

// Reads the attributes of the tag whose name ends at `pos`, keeping them only when `keep` is set
// (most tags are only stepped over). False when the text ends inside the tag or inside a quoted
// value.
bool read_attributes(std::string_view html, std::size_t& pos, Tag& tag, bool keep) {
    while (pos < html.size()) {
        while (pos < html.size() && (is_tag_space(html[pos]) || html[pos] == '/')) {
            ++pos;
        }
        if (pos >= html.size()) {
            break;
        }
        if (html[pos] == '>') {
            tag.end = pos + 1;
            return true;
        }
        const std::size_t name_start = pos;
        ++pos; // a first "=" belongs to the name
        while (pos < html.size() && !is_tag_space(html[pos]) && html[pos] != '/' && html[pos] != '=' &&
               html[pos] != '>') {
            ++pos;
        }
        const std::string_view attribute = html.substr(name_start, pos - name_start);
        while (pos < html.size() && is_tag_space(html[pos])) {
            ++pos;
        }
        std::string_view value;
        if (pos < html.size() && html[pos] == '=') {
            ++pos;
            while (pos < html.size() && is_tag_space(html[pos])) {
                ++pos;
            }
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                const std::size_t close = html.find(html[pos], pos + 1);
                if (close == std::string_view::npos) {
                    return false;
                }
                value = html.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            } else {
                const std::size_t value_start = pos;
                while (pos < html.size() && !is_tag_space(html[pos]) && html[pos] != '>') {
                    ++pos;
                }
                value = html.substr(value_start, pos - value_start);
            }
        }
        if (keep) {
            tag.attributes.emplace_back(text::ascii_lower(attribute), unescape_amp(value));
        }
    }
    return false;
}

} // namespace

// Walks the markup the way an HTML tokenizer does, in one pass: comments, declarations and the
// content of raw text elements are skipped, and every tag is read whole, so a "<style" inside an
// attribute value, a comment or a script is never taken for a tag.
std::vector<Tag> find(std::string_view html, std::string_view name) {
    std::vector<Tag> found;
    const std::string lower = text::ascii_lower(html);
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = lower.find('<', pos);
        if (at == std::string::npos || at + 1 >= lower.size()) {
            return found;
        }
        const char next = lower[at + 1];
        if (lower.compare(at, 4, "<!--") == 0) {
            // "<!-->" and "<!--->" are whole (empty) comments.
            std::size_t close = lower.find("-->", at + 2);
            if (close == std::string::npos) {
                return found;
            }
            pos = close + 3;
            continue;
        }
        if (next == '!' || next == '?') {
            const std::size_t close = lower.find('>', at + 2);
            if (close == std::string::npos) {
                return found;
            }
            pos = close + 1;
            continue;
        }
        const bool end_tag = next == '/';
        const std::size_t name_start = at + (end_tag ? 2 : 1);
        if (name_start >= lower.size() || !is_ascii_letter(lower[name_start])) {
            pos = at + 1; // a "<" that opens no tag is text
            continue;
        }
        std::size_t name_end = name_start;
        while (name_end < lower.size() && !is_tag_space(lower[name_end]) && lower[name_end] != '/' &&
               lower[name_end] != '>') {
            ++name_end;
        }
        const std::string_view tag_name = std::string_view(lower).substr(name_start, name_end - name_start);
        Tag tag;
        tag.start = at;
        pos = name_end;
        if (!read_attributes(html, pos, tag, !end_tag && tag_name == name)) {
            return found; // the text ended inside the tag
        }
        pos = tag.end;
        if (end_tag) {
            continue;
        }
        if (is_raw_text(tag_name)) {
            pos = raw_text_end(lower, pos, tag_name);
        }
        if (tag_name == name) {
            found.push_back(std::move(tag));
        }
    }
}

} // namespace corvella::content::rich::tags
