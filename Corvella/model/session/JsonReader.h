#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <concepts>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one strict reader for the engine's JSON replies. Keys match exactly; a required key must be
// present, not null and of its JSON type; an optional key may be missing or null; keys a record does
// not list are ignored; an enumerated field accepts only its listed words. Any failure anywhere fails
// the whole reply, and the failure names the path to the value that broke it
// (for example "messages[3].to[0].name").
//
// A reply is parsed once into a flat list of nodes that point into the reply's bytes (nothing is
// copied or converted until a record asks for a field), so a snapshot of many thousand messages is
// read in one pass with few allocations.
namespace corvella::app {

struct DecodeError {
    QString path;    // "" for the reply as a whole
    QString message; // what was wrong there

    QString describe() const { return path.isEmpty() ? message : path + QStringLiteral(": ") + message; }
};

template <class T> using Decoded = std::expected<T, DecodeError>;

namespace json {

// Thrown inside a decode and caught once at the reply's edge (decodeReply below); it never leaves
// this library.
struct Failure {
    DecodeError error;
};

// FNV-1a: keys are short, and a literal key is hashed at compile time (see Key).
constexpr std::uint32_t keyHash(std::string_view key) {
    std::uint32_t h = 2166136261u;
    for (const char c : key)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The name of a key a record reads; for a string literal its length and hash are known at compile time.
class Key {
public:
    // Implicit, so that records read as o.text("id").
    template <std::size_t N>
    consteval Key(const char (&literal)[N])
        : text_(literal), size_(N - 1), hash_(keyHash({literal, N - 1})) {}
    // A key named at run time; it must outlive the read.
    template <std::same_as<const char*> Text>
    Key(Text text) : text_(text), size_(std::char_traits<char>::length(text)), hash_(keyHash(view())) {}

    const char* text() const { return text_; }
    std::string_view view() const { return {text_, size_}; }
    std::uint32_t hash() const { return hash_; }

private:
    const char* text_;
    std::size_t size_;
    std::uint32_t hash_;
};

// The path from the reply's root to the value being read; kept as a stack of borrowed key literals
// and indices so that a successful decode never builds a text.
class Path {
public:
    void pushKey(const char* key) { push({key, -1}); }
    void pushIndex(qsizetype index) { push({nullptr, index}); }
    void pop() { --depth_; }
    QString text() const;

private:
    struct Step {
        const char* key;
        qsizetype index;
    };
    // Records nest a few levels deep; steps below the deepest kept one are named "…".
    static constexpr std::size_t kept = 32;
    void push(Step step) {
        if (depth_ < kept)
            steps_[depth_] = step;
        ++depth_;
    }
    Step steps_[kept];
    std::size_t depth_ = 0;
};

[[noreturn]] void fail(const Path& path, const QString& message);

// UTF-8 text that is either a span of the reply a document was parsed from (kept alive by `whole`)
// or, for a string with escapes, text of its own.
struct Utf8Span {
    QByteArray whole;
    qsizetype offset = 0;
    qsizetype size = 0;
    QByteArrayView view() const { return QByteArrayView(whole).sliced(offset, size); }
};

// Object texts that a parse may take as read before (see MessageReuse.h). Only the elements of the
// array under the key "messages" of the object at the depth the parse names are looked up (the root
// object is at depth 1): one that begins with a known text becomes a single node, its members
// skipped (Value::known). When too few elements of that array are known, it is parsed whole.
class KnownObjects {
public:
    struct Match {
        std::uint32_t number; // the known text's, for the reader
        std::uint32_t length; // its bytes
    };
    virtual ~KnownObjects() = default;
    // The known text that `rest` begins with; none when none does.
    virtual std::optional<Match> match(std::string_view rest) const = 0;
    // Whether `known` of the array's `all` elements are enough to take; else it is parsed whole.
    virtual bool worthTaking(std::size_t known, std::size_t all) const = 0;
};

// A parsed JSON text. Nodes are stored in document order; a container's members follow it, and
// `end` is the index just past its last descendant. Object members are a key node (a string)
// followed by the value's nodes.
class Document {
public:
    enum class Type : std::uint8_t { null, boolean, number, string, array, object };
    struct Node {
        std::uint32_t begin = 0;  // byte offset: of a string's content, a number's text
        std::uint32_t length = 0; // bytes of that content or text; of a container, its whole text
        std::uint32_t end = 0;    // index past the subtree
        std::uint32_t count = 0;  // members of a container
        Type type = Type::null;
        // A true Boolean; a string with escapes; a number with fraction or exponent; an object taken as
        // known (its `count` is then the known text's number, and it has no members here).
        bool flag = false;
    };

    // Refuses anything but one JSON value (surrounded by white space), containers nested deeper
    // than 512, and texts of 4 GiB or more. The text must outlive the document.
    static Decoded<Document> parse(QByteArrayView text);
    // The same, but the document also keeps the text, so that utf8() can hand out spans of it.
    static Decoded<Document> parseShared(const QByteArray& text);
    // The same, taking the known texts of `known` where its comment says, under the object at `depth`.
    static Decoded<Document> parseShared(const QByteArray& text, const KnownObjects* known, int depth);

    const Node& node(std::uint32_t index) const { return nodes_[index]; }
    const char* bytes(const Node& node) const { return text_.data() + node.begin; }
    QString string(const Node& node) const;
    // A string's UTF-8 with its escapes resolved, as string() would decode it, but not decoded: a
    // span of the text itself where the string has no escapes and the document keeps its text.
    Utf8Span utf8(const Node& node) const;
    // The same, but one shared QString per distinct short text of the document: fields that repeat
    // across thousands of records (account and thread identifiers, sender names) then cost one
    // allocation instead of one per record.
    QString sharedString(const Node& node) const;
    // A container's JSON text, brackets included, as it stands in the text: a span of it when the
    // document keeps its text, else a copy.
    Utf8Span raw(const Node& node) const;
    // The raw bytes of a key without escapes, or its unescaped form (kept for the document's life).
    std::string_view key(const Node& node) const;

private:
    friend class Parser;
    QByteArrayView text_;
    QByteArray kept_; // parseShared only
    std::vector<Node> nodes_;
    mutable std::deque<std::string> unescapedKeys_;
    // Open addressing with linear probing; capacity a power of two, at most half full.
    struct SharedSlot {
        std::uint64_t hash = 0;
        std::string_view bytes;
        QString text;
        bool used = false;
    };
    mutable std::vector<SharedSlot> shared_;
    mutable std::size_t sharedCount_ = 0;
};

// A word table for enumerated fields: the JSON words in case order.
template <class E> struct Word {
    std::string_view text;
    E value;
};

class Object;

// Reads one JSON value at the current path.
class Value {
public:
    Value(Path& path, const Document& doc, std::uint32_t index) : path_(path), doc_(doc), index_(index) {}

    QString text() const;
    QString sharedText() const; // see Document::sharedString
    Utf8Span utf8() const;      // see Document::utf8
    // An object's or array's JSON text (see Document::raw); nothing for any other value.
    Utf8Span raw() const;
    bool boolean() const;
    qint64 integer() const;
    // A whole number from 0 to 2^64 - 1, read from its exact digits.
    quint64 unsignedInteger() const;
    double number() const;
    Object object() const;
    template <class T, class F> std::vector<T> list(F&& element) const;
    template <class T, class F> QList<T> sharedList(F&& element) const;
    template <class E, std::size_t N> E word(const Word<E> (&words)[N]) const;
    std::vector<QString> texts() const {
        return list<QString>([](const Value& v) { return v.text(); });
    }

    bool isNull() const { return node().type == Document::Type::null; }
    // The number of the known text this object was taken as (see KnownObjects); none when it was parsed.
    std::optional<std::uint32_t> known() const {
        const Document::Node& n = node();
        if (n.type == Document::Type::object && n.flag)
            return n.count;
        return std::nullopt;
    }
    Path& path() const { return path_; }

private:
    friend class Object;
    const Document::Node& node() const { return doc_.node(index_); }
    [[noreturn]] void wrongType(const char* expected) const;
    template <class F> void forEach(F&& element) const;

    Path& path_;
    const Document& doc_;
    std::uint32_t index_;
};

// Reads the keys of one JSON object. Every accessor pushes its key on the path while it reads.
class Object {
public:
    Object(Path& path, const Document& doc, std::uint32_t index);

    // Calls read(Value) for a required key; a missing key or null fails.
    template <class F> auto required(Key key, F&& read) const {
        const std::uint32_t found = find(key);
        path_.pushKey(key.text());
        if (found == missing)
            fail(path_, QStringLiteral("required key is missing"));
        const Value value(path_, doc_, found);
        if (value.isNull())
            fail(path_, QStringLiteral("required key is null"));
        auto result = read(value);
        path_.pop();
        return result;
    }
    // Calls read(Value) for an optional key; missing or null gives none.
    template <class F>
    auto optional(Key key, F&& read) const -> std::optional<decltype(read(std::declval<const Value&>()))> {
        const std::uint32_t found = find(key);
        if (found == missing || doc_.node(found).type == Document::Type::null)
            return std::nullopt;
        path_.pushKey(key.text());
        auto result = read(Value(path_, doc_, found));
        path_.pop();
        return result;
    }

    QString text(Key key) const {
        return required(key, [](const Value& v) { return v.text(); });
    }
    Utf8Span utf8(Key key) const {
        return required(key, [](const Value& v) { return v.utf8(); });
    }
    bool boolean(Key key) const {
        return required(key, [](const Value& v) { return v.boolean(); });
    }
    qint64 integer(Key key) const {
        return required(key, [](const Value& v) { return v.integer(); });
    }
    quint64 unsignedInteger(Key key) const {
        return required(key, [](const Value& v) { return v.unsignedInteger(); });
    }
    double number(Key key) const {
        return required(key, [](const Value& v) { return v.number(); });
    }
    QString sharedText(Key key) const {
        return required(key, [](const Value& v) { return v.sharedText(); });
    }
    std::optional<QString> optSharedText(Key key) const {
        return optional(key, [](const Value& v) { return v.sharedText(); });
    }
    std::optional<QString> optText(Key key) const {
        return optional(key, [](const Value& v) { return v.text(); });
    }
    std::optional<bool> optBoolean(Key key) const {
        return optional(key, [](const Value& v) { return v.boolean(); });
    }
    std::optional<qint64> optInteger(Key key) const {
        return optional(key, [](const Value& v) { return v.integer(); });
    }
    std::optional<double> optNumber(Key key) const {
        return optional(key, [](const Value& v) { return v.number(); });
    }
    std::vector<QString> texts(Key key) const {
        return required(key, [](const Value& v) { return v.texts(); });
    }
    template <class T, class F> std::vector<T> list(Key key, F&& element) const {
        return required(key, [&](const Value& v) { return v.list<T>(element); });
    }
    template <class T, class F> QList<T> sharedList(Key key, F&& element) const {
        return required(key, [&](const Value& v) { return v.sharedList<T>(element); });
    }
    template <class E, std::size_t N> E word(Key key, const Word<E> (&words)[N]) const {
        return required(key, [&](const Value& v) { return v.word(words); });
    }

    Object(const Object&) = delete; // it points into itself
    Object& operator=(const Object&) = delete;

private:
    static constexpr std::uint32_t missing = UINT32_MAX;
    struct Member {
        std::string_view key;
        std::uint32_t value;
        std::uint32_t hash;
    };
    std::uint32_t find(Key key) const;

    Path& path_;
    const Document& doc_;
    // The members in an open-addressing table (slot: member index + 1, 0 when empty), at most half
    // full; objects of up to 32 members, every record here, stay on the stack.
    static constexpr std::size_t inlineMembers = 32;
    Member inline_[inlineMembers];
    std::uint32_t inlineSlots_[inlineMembers * 2]; // the first `mask_ + 1` are in use
    std::vector<Member> spilledMembers_;
    std::vector<std::uint32_t> spilledSlots_;
    const Member* members_ = nullptr;
    const std::uint32_t* slots_ = nullptr;
    std::size_t mask_ = 0;
};

template <class F> void Value::forEach(F&& element) const {
    const Document::Node& array = node();
    if (array.type != Document::Type::array)
        wrongType("array");
    std::uint32_t child = index_ + 1;
    for (std::uint32_t i = 0; i < array.count; ++i) {
        path_.pushIndex(i);
        if (doc_.node(child).type == Document::Type::null)
            fail(path_, QStringLiteral("list element is null"));
        element(Value(path_, doc_, child));
        path_.pop();
        child = doc_.node(child).end;
    }
}

template <class T, class F> std::vector<T> Value::list(F&& element) const {
    std::vector<T> out;
    if (node().type == Document::Type::array)
        out.reserve(node().count);
    forEach([&](const Value& v) { out.push_back(element(v)); });
    return out;
}

template <class T, class F> QList<T> Value::sharedList(F&& element) const {
    QList<T> out;
    if (node().type == Document::Type::array)
        out.reserve(node().count);
    forEach([&](const Value& v) { out.push_back(element(v)); });
    return out;
}

template <class E, std::size_t N> E Value::word(const Word<E> (&words)[N]) const {
    const Document::Node& n = node();
    if (n.type != Document::Type::string)
        wrongType("text");
    if (!n.flag) {
        const std::string_view raw(doc_.bytes(n), n.length);
        for (const auto& w : words)
            if (raw == w.text)
                return w.value;
    } else {
        const QString decoded = text();
        for (const auto& w : words)
            if (decoded == QLatin1StringView(w.text.data(), static_cast<qsizetype>(w.text.size())))
                return w.value;
    }
    fail(path_, QStringLiteral("unknown word \"%1\"").arg(text()));
}

template <class F>
auto decodeDocument(Decoded<Document> doc, F&& read)
    -> Decoded<decltype(read(std::declval<const Value&>()))> {
    if (!doc)
        return std::unexpected(doc.error());
    Path path;
    try {
        return read(Value(path, *doc, 0));
    } catch (const Failure& f) {
        return std::unexpected(f.error);
    }
}

// Parses the reply text and runs read(Value) on its root, turning every failure into a DecodeError.
template <class F>
auto decodeReply(QByteArrayView text, F&& read) -> Decoded<decltype(read(std::declval<const Value&>()))> {
    return decodeDocument(Document::parse(text), std::forward<F>(read));
}
// The same over a document that keeps the text (see Document::utf8).
template <class F>
auto decodeSharedReply(const QByteArray& text, F&& read)
    -> Decoded<decltype(read(std::declval<const Value&>()))> {
    return decodeDocument(Document::parseShared(text), std::forward<F>(read));
}

} // namespace json
} // namespace corvella::app
