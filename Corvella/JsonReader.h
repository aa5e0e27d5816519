#pragma once

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The one strict reader for the engine's JSON replies. Keys match exactly; a required key must be
// present, not null and of its JSON type; an optional key may be missing or null; keys a record does
// not list are ignored; an enumerated field accepts only its listed words. Any failure anywhere fails
// the whole reply, and the failure names the path to the value that broke it
// (for example "messages[3].to[0].name").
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

// The path from the reply's root to the value being read; kept as a stack of borrowed key literals
// and indices so that a successful decode never builds a text.
class Path {
public:
    void pushKey(const char* key) { steps_.push_back({key, -1}); }
    void pushIndex(qsizetype index) { steps_.push_back({nullptr, index}); }
    void pop() { steps_.pop_back(); }
    QString text() const;

private:
    struct Step {
        const char* key;
        qsizetype index;
    };
    std::vector<Step> steps_;
};

[[noreturn]] void fail(const Path& path, const QString& message);

// The root value of a JSON text (any JSON value, scalars and null included).
Decoded<QJsonValue> parseJson(QByteArrayView text);

// A word table for enumerated fields: the JSON words in case order.
template <class E> struct Word {
    std::string_view text;
    E value;
};

class Object;

// Reads one JSON value at the current path.
class Value {
public:
    Value(Path& path, QJsonValue value) : path_(path), value_(std::move(value)) {}

    QString text() const;
    bool boolean() const;
    qint64 integer() const;
    double number() const;
    Object object() const;
    template <class T, class F> std::vector<T> list(F&& element) const;
    template <class E, std::size_t N> E word(const Word<E> (&words)[N]) const;
    std::vector<QString> texts() const {
        return list<QString>([](const Value& v) { return v.text(); });
    }

    bool isNull() const { return value_.isNull() || value_.isUndefined(); }
    Path& path() const { return path_; }

private:
    [[noreturn]] void wrongType(const char* expected) const;

    Path& path_;
    QJsonValue value_;
};

// Reads the keys of one JSON object. Every accessor pushes its key on the path while it reads.
class Object {
public:
    Object(Path& path, QJsonObject object) : path_(path), object_(std::move(object)) {}

    // Calls read(Value) for a required key; a missing key or null fails.
    template <class F> auto required(const char* key, F&& read) const {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        path_.pushKey(key);
        if (v.isUndefined())
            fail(path_, QStringLiteral("required key is missing"));
        if (v.isNull())
            fail(path_, QStringLiteral("required key is null"));
        auto result = read(Value(path_, v));
        path_.pop();
        return result;
    }
    // Calls read(Value) for an optional key; missing or null gives none.
    template <class F>
    auto optional(const char* key, F&& read) const -> std::optional<decltype(read(std::declval<Value>()))> {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        path_.pushKey(key);
        auto result = read(Value(path_, v));
        path_.pop();
        return result;
    }

    QString text(const char* key) const {
        return required(key, [](const Value& v) { return v.text(); });
    }
    bool boolean(const char* key) const {
        return required(key, [](const Value& v) { return v.boolean(); });
    }
    qint64 integer(const char* key) const {
        return required(key, [](const Value& v) { return v.integer(); });
    }
    double number(const char* key) const {
        return required(key, [](const Value& v) { return v.number(); });
    }
    std::optional<QString> optText(const char* key) const {
        return optional(key, [](const Value& v) { return v.text(); });
    }
    std::optional<bool> optBoolean(const char* key) const {
        return optional(key, [](const Value& v) { return v.boolean(); });
    }
    std::optional<qint64> optInteger(const char* key) const {
        return optional(key, [](const Value& v) { return v.integer(); });
    }
    std::optional<double> optNumber(const char* key) const {
        return optional(key, [](const Value& v) { return v.number(); });
    }
    std::vector<QString> texts(const char* key) const {
        return required(key, [](const Value& v) { return v.texts(); });
    }
    template <class T, class F> std::vector<T> list(const char* key, F&& element) const {
        return required(key, [&](const Value& v) { return v.list<T>(element); });
    }
    template <class E, std::size_t N> E word(const char* key, const Word<E> (&words)[N]) const {
        return required(key, [&](const Value& v) { return v.word(words); });
    }

private:
    Path& path_;
    QJsonObject object_;
};

template <class T, class F> std::vector<T> Value::list(F&& element) const {
    if (!value_.isArray())
        wrongType("array");
    const QJsonArray array = value_.toArray();
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        path_.pushIndex(i);
        const QJsonValue item = array.at(i);
        if (item.isNull())
            fail(path_, QStringLiteral("list element is null"));
        out.push_back(element(Value(path_, item)));
        path_.pop();
    }
    return out;
}

template <class E, std::size_t N> E Value::word(const Word<E> (&words)[N]) const {
    const QString t = text();
    for (const auto& w : words)
        if (t == QLatin1StringView(w.text.data(), static_cast<qsizetype>(w.text.size())))
            return w.value;
    fail(path_, QStringLiteral("unknown word \"%1\"").arg(t));
}

// Parses the reply text and runs read(Value) on its root, turning every failure into a DecodeError.
template <class F>
auto decodeReply(QByteArrayView text, F&& read) -> Decoded<decltype(read(std::declval<const Value&>()))> {
    QJsonValue root;
    if (auto parsed = parseJson(text))
        root = *parsed;
    else
        return std::unexpected(parsed.error());
    Path path;
    try {
        return read(Value(path, root));
    } catch (const Failure& f) {
        return std::unexpected(f.error);
    }
}

} // namespace json
} // namespace corvella::app
