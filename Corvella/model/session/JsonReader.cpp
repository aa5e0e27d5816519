/*
 * Turns JSON text into a flat list of nodes in one pass, then reads typed values from those nodes
 * on demand. Parser appends nodes in text order, a key directly before its value, and each holds
 * offsets into the text, so strings and numbers are converted only when Document or Value is asked
 * for them. Value checks a node's type before reading it, and Object builds a hash table over an
 * object's members. Parse errors come back inside the result as a DecodeError, while reading
 * errors are thrown as Failure with the path of the value.
 */
#include "model/session/JsonReader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace corvella::app::json {

// ---- parsing (RFC 8259) ----

class Parser {
public:
    // knownDepth is the nesting level of the object whose "messages" array may hold known texts,
    // with the outermost container counted as 1. With the default null `known`, holdsKnown()
    // answers false and everything is parsed whole.
    explicit Parser(QByteArrayView text, const KnownObjects* known = nullptr, int knownDepth = 0)
        : s_(text.data()), size_(static_cast<std::size_t>(text.size())), known_(known),
          knownDepth_(knownDepth) {}

    // One Parser serves one run: pos_ is not reset, and nodes_ points into the local document,
    // which is gone after the return. The text must be the one given to the constructor, because
    // the offsets are counted there.
    Decoded<Document> run(QByteArrayView text) {
        Document doc;
        doc.text_ = text;
        // Node offsets and indexes are 32 bits wide, so a text of 4,294,967,295 bytes or more is
        // refused before a node is written.
        if (static_cast<std::uint64_t>(text.size()) >= UINT32_MAX)
            return refuse("reply too large");
        nodes_ = &doc.nodes_;
        // A rough guess that saves most reallocations: one node per dozen bytes.
        nodes_->reserve(std::min<std::size_t>(size_ / 12 + 16, 1 << 24));
        skipSpace();
        if (!value(0))
            return std::unexpected(error_);
        skipSpace();
        if (pos_ != size_)
            return refuse("unexpected text after the value");
        return doc;
    }

private:
    // Bounds the recursion through value(), object() and array(), and with it the stack a nested
    // reply can use: the 513th container open at once is refused.
    static constexpr int maxDepth = 512;

    // The message names pos_, so this has to be called while pos_ still stands where the problem
    // was found. fault() is the form for the bool methods: the error stays in error_ and their
    // false travels up to run(), which hands it out.
    std::unexpected<DecodeError> refuse(const char* what) {
        error_ = DecodeError{
            QString(), QStringLiteral("not JSON: %1 at offset %2").arg(QLatin1StringView(what)).arg(pos_)};
        return std::unexpected(error_);
    }
    bool fault(const char* what) {
        refuse(what);
        return false;
    }

    void skipSpace() {
        while (pos_ < size_) {
            const char c = s_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++pos_;
        }
    }

    // The node begins at the current pos_, so string() steps over the quote before pushing, while
    // object() and array() push on the bracket itself. An index is returned, not a reference,
    // because later pushes may move the vector. The flag depends on the type: the value of a
    // Boolean, escapes in a string, a fraction or exponent in a number, taken as known for an
    // object.
    std::uint32_t push(Document::Type type) {
        nodes_->push_back({static_cast<std::uint32_t>(pos_), 0, 0, 0, type, false});
        return static_cast<std::uint32_t>(nodes_->size() - 1);
    }
    // `end` is the index just past the node's last descendant, so a reader can step over a whole
    // value. In {"a":[1,2]} the nodes are object 0, key 1, array 2 and numbers 3 and 4; the object
    // and the array both end at 5.
    void close(std::uint32_t index) { (*nodes_)[index].end = static_cast<std::uint32_t>(nodes_->size()); }

    bool literal(const char* word, std::size_t length) {
        if (size_ - pos_ < length || std::memcmp(s_ + pos_, word, length) != 0)
            return fault("invalid literal");
        pos_ += length;
        return true;
    }

    // Needs pos_ on the first byte of the value, white space already skipped, and on success
    // leaves it just past the value. A byte that opens nothing else goes to number(), which
    // reports it as an invalid value.
    bool value(int depth) {
        if (pos_ >= size_)
            return fault("unexpected end");
        switch (s_[pos_]) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string();
        case 't': {
            const std::uint32_t i = push(Document::Type::boolean);
            (*nodes_)[i].flag = true;
            close(i);
            return literal("true", 4);
        }
        case 'f':
            close(push(Document::Type::boolean));
            return literal("false", 5);
        case 'n':
            close(push(Document::Type::null));
            return literal("null", 4);
        default:
            return number();
        }
    }

    bool object(int depth) {
        if (depth > maxDepth)
            return fault("nested too deeply");
        const std::uint32_t index = push(Document::Type::object);
        ++pos_;
        skipSpace();
        std::uint32_t count = 0;
        if (pos_ < size_ && s_[pos_] == '}') {
            ++pos_;
        } else {
            for (;;) {
                // A key is also required after each comma, so {"a":1,} fails here.
                if (pos_ >= size_ || s_[pos_] != '"')
                    return fault("expected a key");
                if (!string())
                    return false;
                skipSpace();
                if (pos_ >= size_ || s_[pos_] != ':')
                    return fault("expected ':'");
                ++pos_;
                skipSpace();
                if (holdsKnown(depth)) {
                    if (!array(depth + 1, true))
                        return false;
                } else if (!value(depth)) {
                    return false;
                }
                ++count;
                skipSpace();
                if (pos_ < size_ && s_[pos_] == ',') {
                    ++pos_;
                    skipSpace();
                    continue;
                }
                if (pos_ < size_ && s_[pos_] == '}') {
                    ++pos_;
                    break;
                }
                return fault("expected ',' or '}'");
            }
        }
        (*nodes_)[index].count = count;
        (*nodes_)[index].length = static_cast<std::uint32_t>(pos_) - (*nodes_)[index].begin;
        close(index);
        return true;
    }

    // Whether the value after the key just read is the array of known texts: the key is "messages",
    // in the object at the depth named, and the value is an array.
    bool holdsKnown(int depth) const {
        if (!known_ || depth != knownDepth_ || pos_ >= size_ || s_[pos_] != '[')
            return false;
        // string() adds exactly one node, so the last node is the key just read. A key written
        // with escapes does not count, and its array is then parsed whole.
        const Document::Node& key = (*nodes_)[nodes_->size() - 1];
        return !key.flag && std::string_view(s_ + key.begin, key.length) == "messages";
    }

    // An element taken as known: one node, and the parse goes on after its text. A known text was
    // parsed whole once, within the depth limit with room to spare (a message nests a few levels).
    bool takeKnown() {
        if (s_[pos_] != '{')
            return false;
        const auto found = known_->match({s_ + pos_, size_ - pos_});
        if (!found)
            return false;
        const std::uint32_t index = push(Document::Type::object);
        Document::Node& n = (*nodes_)[index];
        // In a node taken as known, `count` carries the number match() gave for the text, not a
        // count of members, and the flag tells the two apart. No member nodes follow it.
        n.length = found->length;
        n.count = found->number;
        n.flag = true;
        close(index);
        pos_ += found->length;
        return true;
    }

    bool array(int depth, bool knownElements = false) {
        if (depth > maxDepth)
            return fault("nested too deeply");
        // Both marks are taken before the array's own node is pushed, so that the array can be
        // undone completely further down.
        const std::size_t start = pos_;
        const std::size_t firstNode = nodes_->size();
        const std::uint32_t index = push(Document::Type::array);
        ++pos_;
        skipSpace();
        std::uint32_t count = 0;
        std::size_t knownCount = 0;
        if (pos_ < size_ && s_[pos_] == ']') {
            ++pos_;
        } else {
            for (;;) {
                if (knownElements && takeKnown())
                    ++knownCount;
                else if (!value(depth))
                    return false;
                ++count;
                skipSpace();
                if (pos_ < size_ && s_[pos_] == ',') {
                    ++pos_;
                    skipSpace();
                    continue;
                }
                if (pos_ < size_ && s_[pos_] == ']') {
                    ++pos_;
                    break;
                }
                return fault("expected ',' or ']'");
            }
        }
        // The share of known elements can be judged only once the array has been read to its end.
        // The second pass looks for no known elements, so it cannot come back here for the same
        // array. known_ is not null at this point: knownCount rises only when holdsKnown() has
        // tested it.
        if (knownCount > 0 && !known_->worthTaking(knownCount, count)) {
            // Too few to take: the array is parsed again, whole.
            nodes_->resize(firstNode);
            pos_ = start;
            return array(depth, false);
        }
        (*nodes_)[index].count = count;
        (*nodes_)[index].length = static_cast<std::uint32_t>(pos_) - (*nodes_)[index].begin;
        close(index);
        return true;
    }

    // Skips string bytes that need no attention (not '"', '\\' or a control character), sixteen
    // (SSE2) or eight at a time while it can.
    void skipPlainBytes() {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i lastControl = _mm_set1_epi8(0x1f);
        while (pos_ + 16 <= size_) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + pos_));
            // A byte is a control character when the unsigned maximum with 0x1f leaves 0x1f.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                             _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl));
            // Bit i of the mask stands for byte i, so the number of trailing zeros is the distance
            // to the first special byte: with a quote at byte 2, pos_ moves on by 2. Bytes of
            // multi-byte UTF-8 characters are 0x80 or more as unsigned numbers and pass as plain.
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            if (mask != 0) {
                pos_ += static_cast<std::size_t>(std::countr_zero(mask));
                return;
            }
            pos_ += 16;
        }
#endif
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        // The xor turns each byte equal to `byte` into zero. Taking 1 from a zero byte borrows and
        // sets its high bit, and ~x drops bytes whose high bit was set before.
        auto hasByte = [](std::uint64_t v, std::uint64_t byte) {
            const std::uint64_t x = v ^ (ones * byte);
            return (x - ones) & ~x & highs;
        };
        while (pos_ + 8 <= size_) {
            std::uint64_t v;
            std::memcpy(&v, s_ + pos_, 8);
            // A byte such as 0x0A less 0x20 wraps to 0xEA, whose high bit marks it. Without ~v,
            // most bytes of UTF-8 characters would be marked too.
            const std::uint64_t control = (v - ones * 0x20) & ~v & highs; // some byte below 0x20
            const std::uint64_t special = hasByte(v, '"') | hasByte(v, '\\') | control;
            if (special == 0) {
                pos_ += 8;
                continue;
            }
            // Borrows only carry towards higher bytes, so the lowest marked byte is a true match: on a
            // little-endian machine it is the first byte that needs attention.
            if constexpr (std::endian::native == std::endian::little)
                pos_ += static_cast<std::size_t>(std::countr_zero(special)) / 8;
            break;
        }
        // Takes the last bytes, too few for a whole word. On a big-endian machine it also finds
        // the special byte within the word that stopped the loop above.
        while (pos_ < size_) {
            const unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20)
                return;
            ++pos_;
        }
    }

    static bool isHex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // Needs pos_ on the opening quote. The node covers the bytes between the quotes with escapes
    // left as written; whether the bytes are valid UTF-8 is not tested here.
    bool string() {
        ++pos_; // opening quote
        const std::uint32_t index = push(Document::Type::string);
        bool escaped = false;
        for (;;) {
            skipPlainBytes();
            if (pos_ >= size_)
                return fault("unterminated string");
            const unsigned char c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"')
                break;
            if (c < 0x20)
                return fault("control character in string");
            if (c == '\\') {
                escaped = true;
                if (pos_ + 1 >= size_)
                    return fault("unterminated string");
                const char e = s_[pos_ + 1];
                if (e == 'u') {
                    // pos_ is on the backslash, so the whole escape takes six bytes. unescape()
                    // later reads the four digits without testing them, and relies on this check.
                    // Surrogate pairs are matched there, not here.
                    if (pos_ + 6 > size_ || !isHex(s_[pos_ + 2]) || !isHex(s_[pos_ + 3]) ||
                        !isHex(s_[pos_ + 4]) || !isHex(s_[pos_ + 5]))
                        return fault("invalid \\u escape");
                    pos_ += 6;
                    continue;
                }
                // strchr also finds the zero that ends its list, so a zero byte after the
                // backslash needs a test of its own.
                if (!std::strchr("\"\\/bfnrt", e) || e == '\0')
                    return fault("invalid escape");
                // Both bytes are passed at once; otherwise the quote of an escaped quote would end
                // the string on the next turn.
                pos_ += 2;
                continue;
            }
            ++pos_;
        }
        Document::Node& n = (*nodes_)[index];
        n.length = static_cast<std::uint32_t>(pos_ - n.begin);
        n.flag = escaped;
        n.end = index + 1;
        ++pos_; // closing quote
        return true;
    }

    bool number() {
        const std::uint32_t index = push(Document::Type::number);
        const std::size_t start = pos_;
        auto digit = [&] {
            return pos_ < size_ && s_[pos_] >= '0' && s_[pos_] <= '9';
        };
        if (pos_ < size_ && s_[pos_] == '-')
            ++pos_;
        if (!digit())
            return fault("invalid value");
        // A leading zero stands alone. In 012 the number ends after the 0, and the caller then
        // refuses the 1, where it expects a separator, a closing bracket or the end of the text.
        if (s_[pos_] == '0') {
            ++pos_;
        } else {
            while (digit())
                ++pos_;
        }
        bool real = false;
        if (pos_ < size_ && s_[pos_] == '.') {
            real = true;
            ++pos_;
            if (!digit())
                return fault("invalid number");
            while (digit())
                ++pos_;
        }
        if (pos_ < size_ && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            real = true;
            ++pos_;
            if (pos_ < size_ && (s_[pos_] == '+' || s_[pos_] == '-'))
                ++pos_;
            if (!digit())
                return fault("invalid number");
            while (digit())
                ++pos_;
        }
        Document::Node& n = (*nodes_)[index];
        n.length = static_cast<std::uint32_t>(pos_ - start);
        // Only the form is noted here. The digits stay in the text, and a number too large for its
        // reader is refused when it is read, not while parsing.
        n.flag = real;
        n.end = index + 1;
        return true;
    }

    const char* s_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::vector<Document::Node>* nodes_ = nullptr;
    DecodeError error_;
    const KnownObjects* known_;
    int knownDepth_;
};

// kept_ stays null on this way, so utf8() and raw() copy the bytes they return.
Decoded<Document> Document::parse(QByteArrayView text) {
    return Parser(text).run(text);
}

Decoded<Document> Document::parseShared(const QByteArray& text) {
    return parseShared(text, nullptr, 0);
}

Decoded<Document> Document::parseShared(const QByteArray& text, const KnownObjects* known, int depth) {
    auto doc = Parser(text, known, depth).run(text);
    // Raw data (QByteArray::fromRawData) belongs to someone else: nothing of it is handed out.
    if (doc) {
        // Assigning a QByteArray shares its buffer, so the node offsets hold for kept_ as well and
        // spans can be cut from it without copying. When the buffer is not owned, kept_ goes back
        // to null and the readers fall back to copies.
        doc->kept_ = text;
        if (!doc->kept_.data_ptr().isMutable())
            doc->kept_ = QByteArray();
    }
    return doc;
}

namespace {

// Expects a digit that isHex() accepted; whatever is not 0-9 or a-f is taken for A-F.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Writes one code point in one to four bytes: U+00E9 gives 0xC3 0xA9. The caller has already
// replaced lone surrogates, and a pair yields at most U+10FFFF, so four bytes are enough.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The string's escapes resolved, as UTF-8. The parser has already checked every escape; a lone
// surrogate becomes U+FFFD.
std::string unescape(const char* s, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        const char e = s[++i];
        switch (e) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            auto quad = [&](std::size_t at) {
                return static_cast<char32_t>((hexValue(s[at]) << 12) | (hexValue(s[at + 1]) << 8) |
                                             (hexValue(s[at + 2]) << 4) | hexValue(s[at + 3]));
            };
            char32_t cp = quad(i + 1);
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < length && s[i + 1] == '\\' && s[i + 2] == 'u') {
                const char32_t low = quad(i + 3);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = 0xFFFD;
            appendUtf8(out, cp);
            break;
        }
        default: // '"', '\\', '/'
            out += e;
            break;
        }
    }
    return out;
}

} // namespace

QString Document::string(const Node& n) const {
    // Invalid UTF-8 from the engine becomes replacement characters.
    if (!n.flag)
        return QString::fromUtf8(bytes(n), static_cast<qsizetype>(n.length));
    const std::string plain = unescape(bytes(n), n.length);
    return QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size()));
}

// A string without escapes is a slice of kept_ when there is one. Otherwise a fresh array is made,
// and the span starts at 0 in it, not at the node's offset.
Utf8Span Document::utf8(const Node& n) const {
    if (!n.flag && !kept_.isNull())
        return {kept_, static_cast<qsizetype>(n.begin), static_cast<qsizetype>(n.length)};
    if (!n.flag)
        return {QByteArray(bytes(n), static_cast<qsizetype>(n.length)), 0, static_cast<qsizetype>(n.length)};
    const std::string plain = unescape(bytes(n), n.length);
    const auto size = static_cast<qsizetype>(plain.size());
    return {QByteArray(plain.data(), size), 0, size};
}

// Gives equal short texts the same QString data, through an open-addressing table held by the
// document. The method is const but writes to that table without a lock, so one document must not
// be read this way from two threads at once.
QString Document::sharedString(const Node& n) const {
    constexpr std::uint32_t longest = 64; // longer texts rarely repeat
    if (n.flag || n.length > longest)
        return string(n);
    const std::string_view raw(bytes(n), n.length);
    // Eight bytes at a time, each word mixed by a multiplication (the texts are a few dozen bytes: a
    // byte-wise hash spent more than the rest of the lookup).
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ raw.size();
    std::size_t at = 0;
    for (; at + 8 <= raw.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, raw.data() + at, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    }
    if (at < raw.size()) {
        // The last one to seven bytes are padded with zeros to a full word. The length is already
        // part of the starting hash, and the bytes themselves are compared on a match.
        std::uint64_t word = 0;
        std::memcpy(&word, raw.data() + at, raw.size() - at);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
    }
    // Keeps at least half of the slots empty, so the probing below always meets a free one and
    // ends. Sizes go 1024, 2048 and so on; they must stay powers of two, because `size - 1` serves
    // as the mask.
    if ((sharedCount_ + 1) * 2 > shared_.size()) {
        std::vector<SharedSlot> grown(std::max<std::size_t>(1024, shared_.size() * 2));
        for (SharedSlot& slot : shared_) {
            if (!slot.used)
                continue;
            std::size_t i = slot.hash & (grown.size() - 1);
            while (grown[i].used)
                i = (i + 1) & (grown.size() - 1);
            grown[i] = std::move(slot);
        }
        shared_.swap(grown);
    }
    const std::size_t mask = shared_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        SharedSlot& slot = shared_[i];
        if (!slot.used) {
            slot = {hash, raw, QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())), true};
            ++sharedCount_;
            return slot.text;
        }
        // Equal hashes alone prove nothing, so the bytes decide. The slot's view points into the
        // reply's text, not into the QString.
        if (slot.hash == hash && slot.bytes == raw)
            return slot.text;
    }
}

Utf8Span Document::raw(const Node& n) const {
    if (!kept_.isNull())
        return {kept_, static_cast<qsizetype>(n.begin), static_cast<qsizetype>(n.length)};
    return {QByteArray(bytes(n), static_cast<qsizetype>(n.length)), 0, static_cast<qsizetype>(n.length)};
}

// A key with escapes needs storage of its own, since the result is only a view. Object keeps such
// views, so unescapedKeys_ must not move its elements when more are added. Each call for an
// escaped key adds another entry.
std::string_view Document::key(const Node& n) const {
    if (!n.flag)
        return {bytes(n), n.length};
    return unescapedKeys_.emplace_back(unescape(bytes(n), n.length));
}

// ---- reading ----

QString Path::text() const {
    // Steps for keys and indexes join into a text such as messages[3].subject. Only the first
    // `kept` steps are written out; a deeper path ends with the ellipsis.
    QString out;
    for (std::size_t i = 0; i < std::min(depth_, kept); ++i) {
        const Step& step = steps_[i];
        if (step.key) {
            if (!out.isEmpty())
                out += u'.';
            out += QLatin1StringView(step.key);
        } else {
            out += u'[' + QString::number(step.index) + u']';
        }
    }
    if (depth_ > kept)
        out += QStringLiteral("…");
    return out;
}

void fail(const Path& path, const QString& message) {
    // Throws, so the readers below can end in fail() or wrongType() without returning a value.
    throw Failure{DecodeError{path.text(), message}};
}

void Value::wrongType(const char* expected) const {
    // Indexed by the number of the node's type, so the order must follow the enumerators of
    // Document::Type.
    static const char* const names[] = {"null", "Boolean", "number", "text", "array", "object"};
    fail(path_,
         QStringLiteral("expected %1, found %2")
             .arg(QLatin1StringView(expected), QLatin1StringView(names[static_cast<int>(node().type)])));
}

QString Value::text() const {
    if (node().type != Document::Type::string)
        wrongType("text");
    return doc_.string(node());
}

Utf8Span Value::utf8() const {
    if (node().type != Document::Type::string)
        wrongType("text");
    return doc_.utf8(node());
}

Utf8Span Value::raw() const {
    const Document::Node& n = node();
    // Other types give an empty span here instead of a failure. An object taken as known is
    // allowed, since its node has the full length of its text.
    if (n.type != Document::Type::object && n.type != Document::Type::array)
        return {};
    return doc_.raw(n);
}

QString Value::sharedText() const {
    if (node().type != Document::Type::string)
        wrongType("text");
    return doc_.sharedString(node());
}

bool Value::boolean() const {
    if (node().type != Document::Type::boolean)
        wrongType("Boolean");
    return node().flag;
}

qint64 Value::integer() const {
    const Document::Node& n = node();
    if (n.type != Document::Type::number)
        wrongType("integer");
    const char* first = doc_.bytes(n);
    const char* last = first + n.length;
    if (!n.flag) {
        qint64 v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        // from_chars reports a number beyond 64 bits as an error, which then ends in the failure
        // below, not in a wrapped value.
        if (ec == std::errc() && end == last)
            return v;
    } else {
        // 120.0 or 1.2e2 name a whole number too.
        double d = 0;
        const auto [end, ec] = std::from_chars(first, last, d);
        // The lower bound, -2^63, is included because qint64 holds it; the upper bound, 2^63, is
        // not, and casting it would be undefined. 1.5 fails the trunc() test.
        if (ec == std::errc() && end == last && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18)
            return static_cast<qint64>(d);
    }
    fail(path_, QStringLiteral("expected a whole number within 64 bits"));
}

quint64 Value::unsignedInteger() const {
    const Document::Node& n = node();
    if (n.type != Document::Type::number)
        wrongType("unsigned integer");
    const char* first = doc_.bytes(n);
    const char* last = first + n.length;
    // Only plain digits: a fraction or exponent cannot name every 64-bit value exactly.
    if (!n.flag && first != last && *first != '-') {
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && end == last)
            return v;
    }
    fail(path_, QStringLiteral("expected a whole number from 0 to 2^64 - 1"));
}

double Value::number() const {
    const Document::Node& n = node();
    if (n.type != Document::Type::number)
        wrongType("number");
    const char* first = doc_.bytes(n);
    double d = 0;
    const auto [end, ec] = std::from_chars(first, first + n.length, d);
    // Whole numbers are accepted as well as fractions. A text such as 1e400, which no double can
    // hold, ends here.
    if (ec != std::errc() || !std::isfinite(d))
        fail(path_, QStringLiteral("number out of range"));
    return d;
}

Object Value::object() const {
    if (node().type != Document::Type::object)
        wrongType("object");
    // Its members were never parsed: only the reader that asked for known texts reads it, by known().
    if (node().flag)
        fail(path_, QStringLiteral("object taken as known is read as an object"));
    return Object(path_, doc_, index_);
}

// Walks the member nodes once and enters each in a hash table, so that find() need not search them
// in turn. The object must have been parsed whole, because `count` is used here as the number of
// key and value pairs.
Object::Object(Path& path, const Document& doc, std::uint32_t index) : path_(path), doc_(doc) {
    const Document::Node& object = doc.node(index);
    const std::size_t count = object.count;
    // The table is sized to the object: most objects read here (addresses, body runs) have one or
    // two members, and clearing a table for 32 would cost more than reading them.
    std::size_t size = 4;
    // The size is a power of two, for the mask, and at least twice the count, so free slots remain
    // to stop a search: 2 members get 4 slots, 3 get 8 and 5 get 16. inlineSlots_ must have room
    // for the size reached at inlineMembers.
    while (size < count * 2)
        size *= 2;
    Member* members = inline_;
    std::uint32_t* table = inlineSlots_;
    if (count > inlineMembers) {
        spilledMembers_.resize(count);
        spilledSlots_.assign(size, 0);
        members = spilledMembers_.data();
        table = spilledSlots_.data();
    } else {
        std::fill_n(table, size, 0u);
    }
    mask_ = size - 1;
    std::uint32_t child = index + 1;
    for (std::size_t i = 0; i < count; ++i) {
        // A key is a single node, so its value is the next one. The value's `end` then leads to
        // the following key, past whatever is nested inside.
        const std::uint32_t value = child + 1;
        const std::string_view key = doc.key(doc.node(child));
        members[i] = {key, value, keyHash(key)};
        child = doc.node(value).end;
        // Of two equal keys the later one wins, as in most readers.
        for (std::size_t slot = members[i].hash & mask_;; slot = (slot + 1) & mask_) {
            if (table[slot] == 0) {
                // Slots hold the member's position plus one, because 0 means empty.
                table[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
            const Member& other = members[table[slot] - 1];
            if (other.hash == members[i].hash && other.key == key) {
                // The slot now leads to the later member. The earlier one stays in the member
                // array, but find() no longer reaches it: {"a":1,"a":2} gives 2.
                table[slot] = static_cast<std::uint32_t>(i + 1);
                break;
            }
        }
    }
    // For small objects these point into the Object's own inline arrays, so a plain
    // member-by-member copy would still refer to the original.
    members_ = members;
    slots_ = table;
}

// Gives the node index of the value, or `missing` when the object lacks the key. Key::hash() must
// agree with the keyHash() used when the table was filled, or members that are present would not
// be found.
std::uint32_t Object::find(Key key) const {
    const std::uint32_t hash = key.hash();
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
        const std::uint32_t entry = slots_[slot];
        if (entry == 0)
            return missing;
        const Member& m = members_[entry - 1];
        if (m.hash == hash && m.key == key.view())
            return m.value;
    }
}

} // namespace corvella::app::json
