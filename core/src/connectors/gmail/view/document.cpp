#include "connectors/gmail/view/document.h"

#include <atomic>
#include <cstring>

namespace corvella::connectors::gmail::view::document {
namespace {

std::atomic<std::uint64_t> entries{0};

constexpr std::size_t block_size = 256 * 1024;
constexpr std::size_t alignment = alignof(std::max_align_t);

} // namespace

void* Document::allocate(void* arena, std::size_t size) {
    auto& self = *static_cast<Document*>(arena);
    size = (size + alignment - 1) / alignment * alignment;
    if (size > block_size / 4) {
        // Large buffers get a block of their own so the shared block is not wasted.
        auto& block = self.blocks_.emplace_back(new std::byte[size]);
        std::byte* big = block.get();
        // Keep the current bump block last.
        if (self.blocks_.size() > 1) {
            std::swap(self.blocks_[self.blocks_.size() - 1], self.blocks_[self.blocks_.size() - 2]);
        }
        return big;
    }
    if (self.blocks_.empty() || self.used_ + size > self.capacity_) {
        self.blocks_.emplace_back(new std::byte[block_size]);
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

Document::~Document() = default;

const GumboNode* Document::root() const {
    return output_ != nullptr ? output_->root : nullptr;
}

std::unique_ptr<Document> parse(std::string_view html) {
    entries.fetch_add(1, std::memory_order_relaxed);
    return std::make_unique<Document>(html);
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

} // namespace corvella::connectors::gmail::view::document
