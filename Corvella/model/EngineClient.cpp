/*
 * Sends commands to the engine from a thread pool and brings the answers back to the main thread.
 * The three public ways to call differ in how arguments and reply are handled and all meet in
 * callEncoded. There the reply passes through prepare, which returns the closure to be queued for
 * the main thread. That closure is dropped if the context is null or destroyed by then.
 */
#include "model/EngineClient.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

namespace corvella::app {

namespace {

// Lives on the main thread for the life of the process: queued work is posted to it, and it checks
// there (where the context lives) whether the context still exists.
QObject* mainThreadRelay() {
    // A static is initialised once even when threads race for it. The first caller may be a pool
    // thread, hence the move to the application's thread; the application object must exist by
    // then.
    static QObject* relay = [] {
        auto* object = new QObject();
        object->moveToThread(QCoreApplication::instance()->thread());
        return object;
    }();
    return relay;
}

} // namespace

// Always queued: called on the main thread, it returns before the work starts. The context should
// live on the main thread, because that is where the guard is tested.
void runOn(QObject* context, std::function<void()> work) {
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        mainThreadRelay(),
        [guard, work = std::move(work)] {
            if (guard)
                work();
        },
        Qt::QueuedConnection);
}

// Only a Command failure has a code; other kinds give nullopt.
std::optional<QString> CallError::commandCode() const {
    if (const auto* e = std::get_if<ffi::EngineError>(&failure);
        e && e->kind == ffi::EngineError::Case::Command)
        return QString::fromStdString(e->field);
    return std::nullopt;
}

QString CallError::shortForm() const {
    return QString::fromStdString(ffi::shortForm(failure));
}

QByteArray EngineClient::encodeArguments(const QJsonObject& arguments) {
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}

void EngineClient::call(const QString& command, const QJsonObject& arguments, QObject* context,
                        std::function<void(CallResult)> done) const {
    // Nothing to prepare here: the closure just carries the reply over to done.
    callRaw(command, arguments, context, [done = std::move(done)](CallResult r) {
        return std::function<void()>([done, r = std::move(r)]() mutable { done(std::move(r)); });
    });
}

void EngineClient::callWithText(const QString& command, const QByteArray& argumentsText, QObject* context,
                                std::function<void(CallResult)> done) const {
    // The text goes to the engine as given, without being parsed or encoded again.
    callEncoded(
        command, [argumentsText] { return argumentsText; }, context,
        [done = std::move(done)](CallResult r) {
            return std::function<void()>([done, r = std::move(r)]() mutable { done(std::move(r)); });
        });
}

// Heavy decoding belongs in prepare, which runs before the hop to the main thread. It runs even if
// the context is gone, so it must not touch the context; the function it returns may.
void EngineClient::callRaw(const QString& command, const QJsonObject& arguments, QObject* context,
                           std::function<std::function<void()>(CallResult)> prepare) const {
    callEncoded(
        command, [arguments] { return encodeArguments(arguments); }, context, std::move(prepare));
}

void EngineClient::callEncoded(const QString& command, std::function<QByteArray()> encode, QObject* context,
                               std::function<std::function<void()>(CallResult)> prepare) const {
    QPointer<QObject> guard(context);
    ffi::postToPool([engine = engine_, command = command.toStdString(), encode = std::move(encode), guard,
                     prepare = std::move(prepare)]() mutable {
        // Encoded on the pool, so large arguments do not hold up the caller.
        const QByteArray text = encode();
        engine->call(command, std::string_view(text.constData(), size_t(text.size())),
                     [guard, prepare = std::move(prepare)](ffi::Engine::Reply reply) {
                         // Success and failure become one CallResult, so prepare runs for both.
                         CallResult result = reply ? CallResult(QByteArray::fromStdString(*reply))
                                                   : CallResult(std::unexpected(CallError{reply.error()}));
                         auto finish = prepare(std::move(result));
                         QMetaObject::invokeMethod(
                             mainThreadRelay(),
                             [guard, finish = std::move(finish)] {
                                 if (guard)
                                     finish();
                             },
                             Qt::QueuedConnection);
                     });
    });
}

} // namespace corvella::app
