#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <gumbo.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one entry into the HTML5 parser (gumbo). Everything that reads message HTML as a tree goes
// through `parse`, which lets tests count how often mail reaches the parser at all.
namespace corvella::content::rich::document {

// A parsed HTML fragment (parsed as if inside <body>). Gumbo's nodes live in an arena owned by the
// document and are released all at once: gumbo_destroy_output walks the tree recursively, which a
// hostile document nested a few hundred thousand levels deep would turn into a stack overflow.
class Document {
public:
    explicit Document(std::string_view html);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The element whose children are the fragment's top-level nodes; null when parsing failed.
    const GumboNode* root() const;
    // The text that was parsed (after `limit_nesting`).
    std::string_view source() const { return source_; }

    // Takes these nodes (of this document) out of their parents' children, with what they hold,
    // before the tree is shared: every reader after that, the sanitiser included, sees the tree
    // without them. Linear in the nodes and their parents' children, however many there are.
    void detach(const std::vector<const GumboNode*>& nodes);

private:
    static void* allocate(void* arena, std::size_t size);
    static void deallocate(void* arena, void* pointer);

    std::string source_;                                   // gumbo keeps pointers into the text
    std::vector<std::unique_ptr<std::byte[]>> blocks_;     // of the standard size; the last one is in use
    std::vector<std::unique_ptr<std::byte[]>> big_blocks_; // one per large buffer
    std::size_t used_ = 0;                                 // bytes used in the last block
    std::size_t capacity_ = 0;                             // size of the last block
    GumboOutput* output_ = nullptr;
};

// Parses `html` as a fragment. Markup nested deeper than `max_nesting` open elements is flattened
// first (see `limit_nesting`).
std::unique_ptr<Document> parse(std::string_view html);

// HTML5 tree building checks the stack of open elements for every start tag, so a document nested
// a hundred thousand levels deep costs quadratic time. Browsers cap the depth as well; mail never
// comes near it.
inline constexpr std::size_t max_nesting = 256;

// `html` with the start tags (and their end tags) that would open more than `limit` elements at
// once left out; their text stays. A lexical pass that models only what can keep elements open.
// Answers nothing when the document stays within the limit.
std::optional<std::string> limit_nesting(std::string_view html, std::size_t limit = max_nesting);

// How many times `parse` has been entered in this process (a test hook).
std::uint64_t parse_count();

// Calls `visit` with every element and template of the tree under `root` (itself included) in
// document order, without recursion: the nesting of outside markup is only bounded by
// `max_nesting`, and a stack of frames costs less than the call stack.
template <class Visit> void for_each_element(const GumboNode* root, Visit&& visit) {
    if (root == nullptr || (root->type != GUMBO_NODE_ELEMENT && root->type != GUMBO_NODE_TEMPLATE)) {
        return;
    }
    visit(*root);
    std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        const GumboVector& children = node->v.element.children;
        if (next >= children.length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[next++]);
        if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) {
            visit(*child);
            stack.emplace_back(child, 0);
        }
    }
}

// The lower-case tag name of an element, also for tags gumbo does not know ("" for none).
std::string tag_name(const GumboNode& node);

// What a function of a tag's name gives for an element, worked out once for every tag gumbo knows
// and read by the tag's number: a designed message has thousands of elements. Unknown tags are
// looked up by name.
template <class Value> class ByTag {
public:
    explicit ByTag(Value (*by_name)(std::string_view)) : by_name_(by_name) {
        for (int t = 0; t < GUMBO_TAG_LAST; ++t) {
            values_[static_cast<std::size_t>(t)] =
                by_name(gumbo_normalized_tagname(static_cast<GumboTag>(t)));
        }
    }

    Value operator()(const GumboNode& node) const {
        const GumboTag known = node.v.element.tag;
        return known != GUMBO_TAG_UNKNOWN && known < GUMBO_TAG_LAST ? values_[static_cast<std::size_t>(known)]
                                                                    : by_name_(tag_name(node));
    }

private:
    std::array<Value, GUMBO_TAG_LAST + 1> values_{};
    Value (*by_name_)(std::string_view);
};

} // namespace corvella::content::rich::document
