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

std::vector<Tag> find(std::string_view html, std::string_view name) {
    std::vector<Tag> found;
    const std::string lower = text::ascii_lower(html);
    std::string needle(1, '<');
    needle.append(name);
    std::size_t from = 0;
    while (true) {
        const std::size_t at = lower.find(needle, from);
        if (at == std::string::npos) {
            return found;
        }
        std::size_t pos = at + needle.size();
        if (pos >= html.size() || !(is_tag_space(html[pos]) || html[pos] == '/' || html[pos] == '>')) {
            from = at + 1;
            continue;
        }
        Tag tag;
        tag.start = at;
        bool closed = false;
        while (pos < html.size()) {
            while (pos < html.size() && (is_tag_space(html[pos]) || html[pos] == '/')) {
                ++pos;
            }
            if (pos >= html.size()) {
                break;
            }
            if (html[pos] == '>') {
                tag.end = pos + 1;
                closed = true;
                break;
            }
            const std::size_t name_start = pos;
            while (pos < html.size() && !is_tag_space(html[pos]) && html[pos] != '/' && html[pos] != '=' &&
                   html[pos] != '>') {
                ++pos;
            }
            std::string attribute = text::ascii_lower(html.substr(name_start, pos - name_start));
            while (pos < html.size() && is_tag_space(html[pos])) {
                ++pos;
            }
            std::string value;
            if (pos < html.size() && html[pos] == '=') {
                ++pos;
                while (pos < html.size() && is_tag_space(html[pos])) {
                    ++pos;
                }
                if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                    const std::size_t close = html.find(html[pos], pos + 1);
                    if (close == std::string_view::npos) {
                        return found; // an unclosed quotation mark ends the scan
                    }
                    value = unescape_amp(html.substr(pos + 1, close - pos - 1));
                    pos = close + 1;
                } else {
                    const std::size_t value_start = pos;
                    while (pos < html.size() && !is_tag_space(html[pos]) && html[pos] != '>') {
                        ++pos;
                    }
                    value = unescape_amp(html.substr(value_start, pos - value_start));
                }
            }
            tag.attributes.emplace_back(std::move(attribute), std::move(value));
        }
        if (!closed) {
            return found; // the text ended inside the tag
        }
        from = tag.end;
        found.push_back(std::move(tag));
    }
}

} // namespace corvella::content::rich::tags
