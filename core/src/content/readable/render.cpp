/*
 * Lays out an HTML tree as lines of text pieces; strip_tags is a cruder way that works on the raw
 * characters. annotated walks the nodes in document order and drives one Renderer: enter before an
 * element's children, text for each text node, leave after them and finish once at the end. The
 * Renderer keeps the open line in current_ and the surrounding quotes, lists, links and pre
 * elements in counters and stacks, so enter and leave must come in matching pairs. A blank line is
 * only noted at a block's edge and written when the next line opens.
 */
#include "content/readable/render.h"

#include "content/rich/document.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvella::content::readable::render {
namespace {

// The no-break space is not in this set, so text() neither collapses nor drops it.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// How an element's tag shapes the text: left out with its content, a line of its own, or a
// paragraph (a blank line around it).
enum class Kind : std::uint8_t { inline_, skipped, line_block, paragraph_block };

constexpr std::array<std::string_view, 13> skipped_tags{
    "script",   "style",  "head",   "title",    "template", "svg",   "math",
    "noscript", "iframe", "object", "textarea", "select",   "button"};
constexpr std::array<std::string_view, 20> line_block_tags{
    "div",    "tr",     "li",   "dt",  "dd",   "section", "article",  "header",     "footer",  "address",
    "center", "figure", "main", "nav", "form", "aside",   "fieldset", "figcaption", "caption", "dl"};
constexpr std::array<std::string_view, 13> paragraph_block_tags{
    "p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table", "blockquote", "pre", "hr"};

// A name on none of the lists is inline, so the text of a span or td continues the open line.
Kind kind_by_name(std::string_view tag) {
    auto listed = [&](const auto& names) {
        return std::find(names.begin(), names.end(), tag) != names.end();
    };
    return listed(skipped_tags)           ? Kind::skipped
           : listed(line_block_tags)      ? Kind::line_block
           : listed(paragraph_block_tags) ? Kind::paragraph_block
                                          : Kind::inline_;
}

Kind kind_of(const GumboNode& node) {
    static const content::rich::document::ByTag<Kind> by_tag(&kind_by_name);
    return by_tag(node);
}

class Renderer {
public:
    // Inside pre, text is cut at line feeds and keeps its spaces; elsewhere a run of white space
    // becomes one space. last_space_ carries over between calls, so "one " followed by " two" from
    // the next node gives "one two".
    void text(std::string_view value) {
        if (pre_depth_ > 0) {
            std::size_t start = 0;
            // Runs one step past the end to emit the piece after the last line feed. An empty
            // piece emits nothing, but the hard break after it still writes a line: "a\n\nb" gives
            // "a", an empty line and "b".
            for (std::size_t i = 0; i <= value.size(); ++i) {
                if (i == value.size() || value[i] == '\n') {
                    std::string_view piece = value.substr(start, i - start);
                    if (!piece.empty() && piece.back() == '\r') {
                        piece.remove_suffix(1);
                    }
                    emit(std::string(piece));
                    if (i < value.size()) {
                        hard_break();
                    }
                    start = i + 1;
                }
            }
            return;
        }
        std::string collapsed;
        for (char c : value) {
            if (is_space(c)) {
                // Every break sets last_space_, so white space at the start of a line is dropped,
                // such as the indentation between two blocks.
                if (!last_space_ && !(current_.empty() && collapsed.empty())) {
                    collapsed.push_back(' ');
                }
                last_space_ = true;
            } else {
                collapsed.push_back(c);
                last_space_ = false;
            }
        }
        emit(std::move(collapsed));
    }

    // Tags are told apart by gumbo's number: every name gumbo knows has one, so an unknown element
    // is none of these.
    void enter(GumboTag tag, Kind kind, const GumboElement& element) {
        // The old line is closed before a marker or depth changes, so both take effect from the
        // next line on.
        if (kind == Kind::line_block) {
            soft_break();
        } else if (kind == Kind::paragraph_block) {
            blank();
        }
        if (tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6) {
            // gumbo numbers h1 to h6 in a row, so h3 gives 2 + 1 = 3 signs.
            prefix_ = std::string(static_cast<std::size_t>(tag - GUMBO_TAG_H1 + 1), '#') + " ";
        } else if (tag == GUMBO_TAG_LI) {
            // The innermost list decides, and each has its own counter: a nested ol starts at 1
            // and the outer one then goes on from its own number.
            if (!lists_.empty() && lists_.back().ordered) {
                prefix_ = std::to_string(++lists_.back().counter) + ". ";
            } else {
                prefix_ = "* ";
            }
        } else if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) {
            lists_.push_back({tag == GUMBO_TAG_OL, 0});
        } else if (tag == GUMBO_TAG_BLOCKQUOTE) {
            ++quote_depth_;
        } else if (tag == GUMBO_TAG_PRE) {
            ++pre_depth_;
        } else if (tag == GUMBO_TAG_A) {
            const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
            // An a without href is pushed too, so that leave can pop one entry for each a.
            links_.push_back(href != nullptr ? std::optional<std::string>(href->value) : std::nullopt);
        } else if (tag == GUMBO_TAG_BR) {
            hard_break();
        } else if ((tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) && !current_.empty() && !last_space_) {
            // Cells of a row share a line: "a" and "b" give "a b". emit leaves last_space_ alone,
            // so it is set here to keep white space in the next cell from adding a second space.
            emit(" ");
            last_space_ = true;
        }
    }

    void leave(GumboTag tag, Kind kind) {
        if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) {
            if (!lists_.empty()) {
                lists_.pop_back();
            }
        } else if (tag == GUMBO_TAG_BLOCKQUOTE) {
            soft_break();
            // The depth drops before blank() runs below, so a blank line first asked for there
            // belongs to the text around the quote.
            if (quote_depth_ > 0) {
                --quote_depth_;
            }
        } else if (tag == GUMBO_TAG_PRE) {
            if (pre_depth_ > 0) {
                --pre_depth_;
            }
        } else if (tag == GUMBO_TAG_A) {
            if (!links_.empty()) {
                links_.pop_back();
            }
        }
        if (kind == Kind::line_block) {
            soft_break();
        } else if (kind == Kind::paragraph_block) {
            blank();
        }
    }

    // Moves the lines out, so the renderer is spent afterwards. A blank line still pending is
    // dropped.
    std::vector<Line> finish() {
        soft_break();
        return std::move(lines_);
    }

private:
    struct List {
        bool ordered;
        int counter;
    };

    // The innermost a that has an href wins; one without it falls through to the a around it.
    std::optional<std::string> link() const {
        for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
            if (*it) {
                return *it;
            }
        }
        return std::nullopt;
    }

    // Opens a line with what was saved up for it: the pending blank line, the quote marks, then
    // the marker. The blank is left out at the top of the text and after a line without pieces, so
    // blanks do not pile up.
    void start_line() {
        if (pending_blank_ && !lines_.empty() && !lines_.back().empty()) {
            lines_.push_back(quote_prefix(blank_depth_, true));
        }
        pending_blank_ = false;
        current_ = quote_prefix(quote_depth_, false);
        if (!prefix_.empty()) {
            // The marker is an unlinked piece of its own, used once. It waits through breaks until
            // a line opens, so a p inside an li still starts with "* ".
            current_.push_back({prefix_, std::nullopt});
            prefix_.clear();
        }
        started_ = true;
    }

    // Depth 2 gives "> > " before text and "> >" on an empty line; depth 0 gives a line without
    // pieces.
    static Line quote_prefix(int depth, bool empty_line) {
        Line line;
        if (depth > 0) {
            std::string marks;
            for (int i = 0; i < depth; ++i) {
                marks += empty_line && i + 1 == depth ? ">" : "> ";
            }
            line.push_back({marks, std::nullopt});
        }
        return line;
    }

    void emit(std::string value) {
        if (value.empty()) {
            return;
        }
        if (!started_) {
            if (pre_depth_ == 0 && value == " ") {
                return;
            }
            start_line();
        }
        current_.push_back({std::move(value), link()});
    }

    // Does not write a line when none is open, so nested blocks that end together make one break.
    void soft_break() {
        if (started_) {
            lines_.push_back(std::move(current_));
            current_.clear();
            started_ = false;
        }
        last_space_ = true;
    }

    // Writes a line even when none is open: "a" and two br elements give "a" and an empty line.
    void hard_break() {
        if (!started_) {
            start_line();
        }
        lines_.push_back(std::move(current_));
        current_.clear();
        started_ = false;
        last_space_ = true;
    }

    // When several blocks ask in a row, the first sets the depth: a p that ends inside a quote of
    // depth 1 makes the blank line ">", even if the quote ends right after it.
    void blank() {
        soft_break();
        if (!pending_blank_) {
            blank_depth_ = quote_depth_;
        }
        pending_blank_ = true;
    }

    std::vector<Line> lines_;
    Line current_;
    bool started_ = false;
    bool last_space_ = true;
    bool pending_blank_ = false;
    std::string prefix_;
    int quote_depth_ = 0;
    int blank_depth_ = 0; // quote depth where the pending blank line belongs
    int pre_depth_ = 0;
    std::vector<List> lists_;
    std::vector<std::optional<std::string>> links_;
};

} // namespace

std::optional<std::vector<Line>> annotated(std::string_view html) {
    return annotated(*content::rich::document::parse(html));
}

std::optional<std::vector<Line>> annotated(const content::rich::document::Document& parsed) {
    const GumboNode* root = parsed.root();
    if (root == nullptr) {
        return std::nullopt;
    }
    Renderer renderer;
    struct Frame {
        const GumboNode* node;
        unsigned next;
        GumboTag tag;
        Kind kind;
    };
    // An explicit stack keeps deeply nested HTML from using up the call stack. The root is never
    // entered, so it gets no leave below.
    std::vector<Frame> stack{{root, 0, GUMBO_TAG_UNKNOWN, Kind::inline_}};
    while (!stack.empty()) {
        // The push below may move the frames and invalidate this reference, so next is advanced
        // before it and frame is not used after it.
        Frame& frame = stack.back();
        const GumboVector& children = frame.node->v.element.children;
        if (frame.next >= children.length) {
            if (stack.size() > 1) {
                renderer.leave(frame.tag, frame.kind);
            }
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[frame.next++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            renderer.text(child->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const Kind kind = kind_of(*child);
            // Nothing is pushed, so the whole subtree is passed over and needs no leave.
            if (kind == Kind::skipped) {
                break;
            }
            const GumboTag tag = child->v.element.tag;
            renderer.enter(tag, kind, child->v.element);
            stack.push_back({child, 0, tag, kind});
            break;
        }
        default:
            break;
        }
    }
    return renderer.finish();
}

std::string strip_tags(std::string_view html) {
    std::string out;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            const std::size_t close = html.find('>', i);
            if (close == std::string_view::npos) {
                // A "<" with no ">" after it ends the output, and the rest is dropped.
                break;
            }
            std::string_view tag = html.substr(i + 1, close - i - 1);
            auto starts = [&](std::string_view name) {
                if (tag.size() < name.size()) {
                    return false;
                }
                for (std::size_t k = 0; k < name.size(); ++k) {
                    // Bit 0x20 lower-cases ASCII letters and is already set in "/" (0x2F), so "/P"
                    // matches "/p".
                    if ((tag[k] | 0x20) != name[k]) {
                        return false;
                    }
                }
                // The name must end here: "br/" and "p class" match, but "pre" does not match "p".
                return tag.size() == name.size() ||
                       !std::isalnum(static_cast<unsigned char>(tag[name.size()]));
            };
            if (starts("br") || starts("p") || starts("/p") || starts("div") || starts("/div") ||
                starts("tr") || starts("li")) {
                out.push_back('\n');
            }
            i = close + 1;
            continue;
        }
        if (html[i] == '&') {
            // Decoded text is not read again, so "&amp;lt;" gives "&lt;" and not "<". A reference
            // not listed is copied as it stands.
            static const std::pair<std::string_view, std::string_view> entities[] = {
                {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            bool matched = false;
            for (const auto& [name, value] : entities) {
                if (html.substr(i, name.size()) == name) {
                    out.append(value);
                    i += name.size();
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
        }
        out.push_back(html[i++]);
    }
    return out;
}

} // namespace corvella::content::readable::render
