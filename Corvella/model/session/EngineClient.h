#pragma once

#include "bindings/Objects.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

// The one entry through which every feature sends an engine command. Arguments are one JSON object
// (an absent optional is a member with the value null, a record a nested object); the engine works
// away from the main thread, and the reply (the JSON text, or the failure) comes back on the main
// thread, where the given context object lives, never after that object is gone. No thread waits meanwhile.
namespace corvella::app {

struct CallError {
    ffi::CallFailure failure;

    // The snake_case code when the failure is the engine's Command error.
    std::optional<QString> commandCode() const;
    bool isCommand(QStringView code) const { return commandCode() == code; }
    // Command(code: "too_late") and the like.
    QString shortForm() const;
};

using CallResult = std::expected<QByteArray, CallError>;

// A value for an optional argument: null when absent.
inline QJsonValue optionalArgument(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

class EngineClient {
public:
    explicit EngineClient(std::shared_ptr<ffi::Engine> engine) : engine_(std::move(engine)) {}

    // The compact JSON text of the arguments ({} for none).
    static QByteArray encodeArguments(const QJsonObject& arguments);

    void call(const QString& command, const QJsonObject& arguments, QObject* context,
              std::function<void(CallResult)> done) const;

    // The same, with the reply decoded on the background thread before the context's thread takes
    // it (large replies such as snapshots).
    template <class T>
    void call(const QString& command, const QJsonObject& arguments, QObject* context,
              std::function<T(const CallResult&)> decode, std::function<void(T)> done) const {
        callRaw(command, arguments, context,
                [decode = std::move(decode), done = std::move(done)](CallResult r) {
                    auto decoded = std::make_shared<T>(decode(r));
                    return std::function<void()>([done, decoded] { done(std::move(*decoded)); });
                });
    }

    // The same, with the reply first taken on the context's thread the moment it comes: `taken`
    // sees it there and answers its decoding, which then runs on the background thread before
    // `done` takes the result on the context's thread. For a caller whose next command waits only
    // for the reply to come, not for what it says, and whose decoding reads the state of that
    // moment. Replies taken this way are decoded one at a time, in the order they were taken, so
    // their `done`s run in that order too.
    template <class T>
    void callTakingFirst(const QString& command, const QJsonObject& arguments, QObject* context,
                         std::function<std::function<T(const CallResult&)>(const CallResult&)> taken,
                         std::function<void(T)> done) const {
        callTaken(command, arguments, context,
                  [taken = std::move(taken), done = std::move(done)](const CallResult& r) -> Prepare {
                      return [decode = taken(r), done](CallResult reply) {
                          auto decoded = std::make_shared<T>(decode(reply));
                          return std::function<void()>([done, decoded] { done(std::move(*decoded)); });
                      };
                  });
    }

    // The same with the arguments already written as one JSON object's text: for values that a
    // QJsonValue cannot hold exactly, such as unsigned 64-bit numbers.
    void callWithText(const QString& command, const QByteArray& argumentsText, QObject* context,
                      std::function<void(CallResult)> done) const;

    const std::shared_ptr<ffi::Engine>& engine() const { return engine_; }
    bool operator==(const EngineClient& other) const { return engine_ == other.engine_; }

private:
    using Prepare = std::function<std::function<void()>(CallResult)>;
    // `prepare` runs on the background thread; what it answers runs on the context's thread.
    void callRaw(const QString& command, const QJsonObject& arguments, QObject* context,
                 std::function<std::function<void()>(CallResult)> prepare) const;
    // `taken` runs on the context's thread as the reply comes; the `Prepare` it answers runs on
    // the background thread, in the order of the replies taken.
    void callTaken(const QString& command, const QJsonObject& arguments, QObject* context,
                   std::function<Prepare(const CallResult&)> taken) const;
    void callEncoded(const QString& command, std::function<QByteArray()> encode, QObject* context,
                     std::function<std::function<void()>(CallResult)> prepare) const;

    std::shared_ptr<ffi::Engine> engine_;
};

// Runs `work` on the main thread, where every context lives, unless the context is gone by then.
// Callable from any thread.
void runOn(QObject* context, std::function<void()> work);

} // namespace corvella::app
