#include "JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace corvella::app::json {

QString Path::text() const {
    QString out;
    for (const Step& step : steps_) {
        if (step.key) {
            if (!out.isEmpty())
                out += u'.';
            out += QLatin1StringView(step.key);
        } else {
            out += u'[' + QString::number(step.index) + u']';
        }
    }
    return out;
}

void fail(const Path& path, const QString& message) {
    throw Failure{DecodeError{path.text(), message}};
}

Decoded<QJsonValue> parseJson(QByteArrayView text) {
    // QJsonDocument only takes an object or an array at the top; a bare null, string or number
    // (a thread reply of null, an answer that is one text) is read inside a one-element array.
    qsizetype first = 0;
    while (first < text.size() && QChar::isSpace(static_cast<uchar>(text[first])))
        ++first;
    const bool container = first < text.size() && (text[first] == '{' || text[first] == '[');
    QJsonParseError error{};
    QJsonDocument doc;
    if (container) {
        doc = QJsonDocument::fromJson(text.toByteArray(), &error);
    } else {
        QByteArray wrapped;
        wrapped.reserve(text.size() + 2);
        wrapped.append('[').append(text.data(), text.size()).append(']');
        doc = QJsonDocument::fromJson(wrapped, &error);
    }
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(DecodeError{
            QString(),
            QStringLiteral("not JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset)});
    if (container)
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    return doc.array().at(0);
}

void Value::wrongType(const char* expected) const {
    const char* actual = "null";
    switch (value_.type()) {
    case QJsonValue::Bool:
        actual = "Boolean";
        break;
    case QJsonValue::Double:
        actual = "number";
        break;
    case QJsonValue::String:
        actual = "text";
        break;
    case QJsonValue::Array:
        actual = "array";
        break;
    case QJsonValue::Object:
        actual = "object";
        break;
    default:
        break;
    }
    fail(path_,
         QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), QLatin1StringView(actual)));
}

QString Value::text() const {
    if (!value_.isString())
        wrongType("text");
    return value_.toString();
}

bool Value::boolean() const {
    if (!value_.isBool())
        wrongType("Boolean");
    return value_.toBool();
}

qint64 Value::integer() const {
    if (!value_.isDouble())
        wrongType("integer");
    // toInteger answers the fallback for a number with a fraction or outside the 64-bit range;
    // probe with two fallbacks so that a real value equal to one of them still reads.
    const qint64 a = value_.toInteger(0);
    const qint64 b = value_.toInteger(1);
    if (a != b)
        fail(path_, QStringLiteral("expected a whole number within 64 bits"));
    return a;
}

double Value::number() const {
    if (!value_.isDouble())
        wrongType("number");
    return value_.toDouble();
}

Object Value::object() const {
    if (!value_.isObject())
        wrongType("object");
    return Object(path_, value_.toObject());
}

} // namespace corvella::app::json
