/*
 * Turns message HTML into a gumbo tree whose memory comes from an arena owned by the document.
 * `parse` first runs `limit_nesting` over the text, then builds a `Document` from the flattened
 * copy or, when nothing had to go, from the text as given. The constructor hands gumbo `allocate`
 * and `deallocate`, so node pointers stay good as long as the document and end with it. `detach`
 * edits the finished tree in place. Blocks of a destroyed document pass through a per-thread list
 * to a later one, while the count of parses is shared by all threads.
 */
#include "content/rich/document.h"

#include "base/text/unicode.h"

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace corvella::content::rich::document {
namespace {

// Relaxed order is enough for this counter because no other data is published through it.
std::atomic<std::uint64_t> entries{0};

constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t alignment = alignof(std::max_align_t);

// Blocks of finished documents wait for the next parse on the same thread: fresh memory costs a
// page fault every 4 KiB, which for a long message is a tenth of its parse. At most 4 MiB wait.
constexpr std::size_t spare_limit = 64;
thread_local std::vector<std::unique_ptr<std::byte[]>> spare_blocks;

} // namespace

void* Document::allocate(void* arena, std::size_t size) {
    auto& self = *static_cast<Document*>(arena);
    // With an alignment of 16, a request for 20 bytes takes 32, so the next pointer handed out
    // from the block is aligned too.
    size = (size + alignment - 1) / alignment * alignment;
    if (size > block_size / 4) {
        // Large buffers get a block of their own so the shared block is not wasted.
        return self.big_blocks_.emplace_back(new std::byte[size]).get();
    }
    // A request that gets here is at most 16 KiB, so it fits a fresh block. The unused tail of the
    // previous block is given up, since `used_` and `capacity_` describe the last block alone.
    if (self.blocks_.empty() || self.used_ + size > self.capacity_) {
        if (spare_blocks.empty()) {
            self.blocks_.emplace_back(new std::byte[block_size]);
        } else {
            // A reused block still holds bytes of an earlier document, and a new one is
            // uninitialised, so memory must be written before it is read.
            self.blocks_.push_back(std::move(spare_blocks.back()));
            spare_blocks.pop_back();
        }
        self.used_ = 0;
        self.capacity_ = block_size;
    }
    void* pointer = self.blocks_.back().get() + self.used_;
    self.used_ += size;
    return pointer;
}

// Memory goes back with the whole arena; gumbo's growing buffers leave at most their earlier
// copies behind, so the arena stays within a small multiple of the input.
void Document::deallocate(void*, void*) {}

// Gumbo's pointers go into `source_`, a copy, so the caller's buffer need not outlive the
// constructor. The arena members are initialised before the body runs, which matters because gumbo
// calls `allocate` from inside it.
Document::Document(std::string_view html) : source_(html) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Document::allocate;
    options.deallocator = &Document::deallocate;
    options.userdata = this;
    options.max_errors = 0; // the parse errors are never read
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    output_ = gumbo_parse_with_options(&options, source_.data(), source_.size());
}

Document::~Document() {
    // Standard blocks that find the list full, and the big ones, are freed with the members. The
    // list is that of the thread destroying the document.
    while (!blocks_.empty() && spare_blocks.size() < spare_limit) {
        spare_blocks.push_back(std::move(blocks_.back()));
        blocks_.pop_back();
    }
}

const GumboNode* Document::root() const {
    return output_ != nullptr ? output_->root : nullptr;
}

void Document::detach(const std::vector<const GumboNode*>& nodes) {
    const std::unordered_set<const GumboNode*> gone(nodes.begin(), nodes.end());
    // Parents are gathered in a set so that each list of children is compacted once, even when
    // several of its nodes go.
    std::unordered_set<GumboNode*> parents;
    for (const GumboNode* node : nodes) {
        // `v.element` is the union member in use for these two types, so a parent of the document
        // type is passed over.
        if (node->parent != nullptr &&
            (node->parent->type == GUMBO_NODE_ELEMENT || node->parent->type == GUMBO_NODE_TEMPLATE)) {
            parents.insert(node->parent);
        }
    }
    // The nodes live in this document's arena, so changing them through the parent is ours to do.
    for (GumboNode* parent : parents) {
        GumboVector& children = parent->v.element.children;
        unsigned kept = 0;
        for (unsigned i = 0; i < children.length; ++i) {
            auto* child = static_cast<GumboNode*>(children.data[i]);
            if (gone.contains(child)) {
                child->parent = nullptr;
                continue;
            }
            // Taking b out of a, b, c leaves a at 0 and moves c to 1 with a length of 2; the
            // stored index has to follow the node to its new place.
            child->index_within_parent = kept;
            children.data[kept++] = child;
        }
        children.length = kept;
    }
}

std::unique_ptr<Document> parse(std::string_view html) {
    entries.fetch_add(1, std::memory_order_relaxed);
    if (auto flattened = limit_nesting(html)) {
        return std::make_unique<Document>(*flattened);
    }
    return std::make_unique<Document>(html);
}

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_tag_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// These never hold an element open, so `limit_nesting` must not count them: 300 br tags in a row
// are no nesting at all.
bool is_void(std::string_view name) {
    static constexpr std::string_view names[] = {
        "area",  "base",   "br",    "col", "embed",  "hr",       "img",     "input", "link", "meta",
        "param", "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"};
    for (auto n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

bool is_raw_text(std::string_view name) {
    static constexpr std::string_view names[] = {"script", "style",  "textarea", "title",
                                                 "xmp",    "iframe", "noembed",  "noframes"};
    for (auto n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

// Start tags that close an open element of the same name (an unclosed <p>, <li>, <td> ...).
bool closes_itself(std::string_view name) {
    static constexpr std::string_view names[] = {"p", "li", "dt", "dd", "tr", "td", "th", "option", "a"};
    for (auto n : names) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

// Index just past the ">" that ends a tag starting at `pos`, skipping quoted attribute values;
// npos when the text ends first.
std::size_t tag_end(std::string_view html, std::size_t pos) {
    char quote = 0;
    for (; pos < html.size(); ++pos) {
        const char c = html[pos];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            // Only a quote right after "=" (and blanks) opens a value.
            std::size_t back = pos;
            while (back > 0 && is_tag_space(html[back - 1])) {
                --back;
            }
            if (back > 0 && html[back - 1] == '=') {
                quote = c;
            }
        } else if (c == '>') {
            return pos + 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

// `open` holds the names of the elements still open, and `dropped` counts the start tags left out
// whose end tags have yet to come. Until the first drop `out` stays empty, so a document within
// the limit costs no copy.
std::optional<std::string> limit_nesting(std::string_view html, std::size_t limit) {
    std::vector<std::string> open;
    std::unordered_map<std::string, std::size_t> dropped; // name -> start tags left out
    std::string out;
    std::size_t copied = 0; // html[copied, pos) still to be copied
    bool changed = false;
    auto drop = [&](std::size_t from, std::size_t to) {
        if (!changed) {
            out.reserve(html.size());
            changed = true;
        }
        // Drops arrive in text order: after drop(3, 6) and drop(9, 13), `out` has the ranges 0 to
        // 3 and 6 to 9, and copying resumes at 13.
        out.append(html.substr(copied, from - copied));
        copied = to;
    };
    auto dropped_count = [&](const std::string& name) -> std::size_t* {
        if (dropped.empty()) {
            return nullptr; // the common case: nothing was ever left out
        }
        const auto it = dropped.find(name);
        return it == dropped.end() ? nullptr : &it->second;
    };

    std::size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string_view::npos) {
        if (html.substr(pos, 4) == "<!--") {
            const std::size_t end = html.find("-->", pos + 4);
            if (end == std::string_view::npos) {
                break;
            }
            pos = end + 3;
            continue;
        }
        if (pos + 1 < html.size() && (html[pos + 1] == '!' || html[pos + 1] == '?')) {
            const std::size_t end = html.find('>', pos);
            if (end == std::string_view::npos) {
                break;
            }
            pos = end + 1;
            continue;
        }
        const bool closing = pos + 1 < html.size() && html[pos + 1] == '/';
        const std::size_t name_start = pos + (closing ? 2 : 1);
        if (name_start >= html.size() || !is_letter(html[name_start])) {
            ++pos;
            continue;
        }
        std::size_t name_end = name_start;
        while (name_end < html.size() && !is_tag_space(html[name_end]) && html[name_end] != '/' &&
               html[name_end] != '>') {
            ++name_end;
        }
        const std::string name = text::ascii_lower(html.substr(name_start, name_end - name_start));
        const std::size_t end = tag_end(html, name_end);
        if (end == std::string_view::npos) {
            break;
        }
        if (closing) {
            // With a limit of 2 and three nested divs, the third start tag is dropped; the first
            // end tag met is then dropped to match it, and the other two close the divs that were
            // kept.
            if (std::size_t* count = dropped_count(name); count != nullptr && *count > 0) {
                --*count;
                drop(pos, end);
            } else {
                // An end tag closes the nearest open element of its name and whatever was opened
                // inside it. One that matches nothing leaves the stack alone and stays in the
                // text.
                for (std::size_t i = open.size(); i > 0; --i) {
                    if (open[i - 1] == name) {
                        open.resize(i - 1);
                        break;
                    }
                }
            }
            pos = end;
            continue;
        }
        if (is_raw_text(name)) {
            // Its content is text up to the matching end tag; tags inside do not count.
            const std::string close = "</" + name;
            std::size_t search = end;
            std::size_t found = std::string_view::npos;
            while (search < html.size()) {
                const std::size_t at = html.find("</", search);
                if (at == std::string_view::npos) {
                    break;
                }
                if (text::ascii_lower(html.substr(at, close.size())) == close) {
                    found = at;
                    break;
                }
                search = at + 2;
            }
            pos = found == std::string_view::npos ? html.size() : found;
            continue;
        }
        if (!is_void(name)) {
            // 300 unclosed li tags in one ul thus count as a depth of 2. An li in a nested ul
            // closes nothing, because that ul is on top of the stack.
            if (closes_itself(name) && !open.empty() && open.back() == name) {
                open.pop_back();
            }
            if (open.size() >= limit) {
                drop(pos, end);
                ++dropped[name];
            } else {
                open.push_back(name);
            }
        }
        pos = end;
    }
    if (!changed) {
        return std::nullopt;
    }
    out.append(html.substr(copied));
    return out;
}

std::uint64_t parse_count() {
    return entries.load(std::memory_order_relaxed);
}

std::string tag_name(const GumboNode& node) {
    if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE) {
        return {};
    }
    const GumboElement& element = node.v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        return gumbo_normalized_tagname(element.tag);
    }
    // For an unknown tag the name is cut from the source text, which keeps the sender's capitals,
    // hence the lowering below. An element without source text of its own has a null piece and
    // yields an empty name.
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data != nullptr ? piece.data : "", piece.data != nullptr ? piece.length : 0);
    for (auto& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

} // namespace corvella::content::rich::document
